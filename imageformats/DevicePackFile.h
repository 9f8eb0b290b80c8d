// An image pack read through a QIODevice: random access where the device seeks, the whole
// device read into memory where it does not.
#pragma once

#include "PackFile.h"

#include <QByteArray>

#include <memory>

class QIODevice;

namespace mivo {

// Offsets count from where the device stood when it was handed over, so a pack inside a
// larger stream reads like a file of its own.
class DevicePackFile final : public PackFile {
public:
    // Null when nothing can be read from the device.
    static std::unique_ptr<DevicePackFile> Open(QIODevice* device);

    int64_t Length() override;
    int64_t Seek(int64_t offset, SeekFrom from) override;
    int64_t Read(uint8_t* dest, int64_t count) override;

private:
    DevicePackFile() = default;
    QIODevice* m_device = nullptr; // random access; null when the bytes were read whole
    int64_t m_base = 0;
    QByteArray m_bytes; // the sequential device's whole content
    std::unique_ptr<MemoryPackFile> m_memory;
};

} // namespace mivo
