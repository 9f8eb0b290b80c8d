// The Qt image format plugin for image packs: key "pcd", type image/x-photo-cd.
#include "PcdImageHandler.h"

#include <QImageIOPlugin>

namespace mivo {

// Tells Qt whether a format name or an open device can be read, and creates the handler that reads
// it; the name "pcd" is accepted without looking at the device, and without a name the handler
// class probes the device's data.
class CPcdImagePlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pcd.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format == "pcd")
            return CanRead;
        if (!format.isEmpty() || !device || !device->isOpen())
            return {};
        return CPcdImageHandler::CanReadDevice(device) ? Capabilities(CanRead) : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        // Ownership passes to the caller, as Qt's plugin interface expects.
        auto* handler = new CPcdImageHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("pcd") : format);
        return handler;
    }
};

} // namespace mivo

#include "PcdImagePlugin.moc"
