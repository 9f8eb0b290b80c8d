// Reads image packs for QImageReader: one image per level the pack offers, each turned as
// displayed. Image 0 is the pack's starting level (Base, or the highest level a smaller
// pack offers); the other levels follow from the smallest up.
#pragma once

#include "DecodeDriver.h"

#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace mivo {

class DevicePackFile;

class CPcdImageHandler final : public QImageIOHandler {
public:
    CPcdImageHandler();
    ~CPcdImageHandler() override;

    // True when the device holds the pack signature at its place; looks without reading.
    static bool CanReadDevice(QIODevice* device);

    bool canRead() const override;
    bool read(QImage* image) override;

    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

    int imageCount() const override;
    int currentImageNumber() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;

    // Why the last load or read failed, in plain words; empty after a success. Also sent
    // to the warning log, since QImageReader keeps only its own generic text.
    const QString& LastError() const { return m_error; }

private:
    bool EnsureLoaded() const;
    // "Key: value" pairs apart by blank lines, as QImageReader parses its text from them.
    QString DescriptionText() const;
    void Fail(const QString& message) const;
    QSize DisplayedSize(ResolutionLevel level) const;
    ResolutionLevel LevelCovering(QSize wanted) const;
    ResolutionLevel LevelOfImage(int imageNumber) const;
    int ImageOfLevel(ResolutionLevel level) const;

    // Loading is a read of the pack's front, done on first use, also from the const
    // queries QImageReader asks before it reads.
    mutable std::unique_ptr<DevicePackFile> m_file;
    mutable PictureState m_state;
    mutable bool m_loadTried = false;
    mutable bool m_loaded = false;
    mutable QString m_error;
    // The information block's fields as image text, in the order shown; empty for a
    // blank block.
    mutable std::vector<std::pair<QString, QString>> m_texts;
    ResolutionLevel m_level = 0; // 0: the pack's starting level
    QSize m_scaledSize;
};

} // namespace mivo
