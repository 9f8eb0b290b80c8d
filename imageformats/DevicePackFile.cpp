// Reading a pack through a QIODevice.
#include "DevicePackFile.h"

#include "PackLayout.h"

#include <QIODevice>

#include <algorithm>

namespace mivo {

namespace {
// Sector numbers in a pack are 16-bit, so no byte past 65536 sectors is ever addressed:
// more of a long file or an endless stream is neither read nor given room.
constexpr qint64 kLongestPack = qint64{65536} * kSectorSize;
} // namespace

std::unique_ptr<DevicePackFile> DevicePackFile::Open(QIODevice* device)
{
    if (!device || !device->isReadable())
        return nullptr;
    std::unique_ptr<DevicePackFile> file(new DevicePackFile);
    if (device->isSequential()) {
        // In pieces: one read of the largest size would allocate all of it up front, and a
        // sequential device may hand out less than it holds on each call.
        constexpr qint64 kPiece = 1 << 16;
        while (file->m_bytes.size() < kLongestPack) {
            const qsizetype before = file->m_bytes.size();
            file->m_bytes.resize(before + kPiece);
            const qint64 got = device->read(file->m_bytes.data() + before, std::min(kPiece, kLongestPack - before));
            file->m_bytes.resize(before + std::max<qint64>(got, 0));
            if (got <= 0)
                break;
        }
        const auto* data = reinterpret_cast<const uint8_t*>(file->m_bytes.constData());
        file->m_memory = std::make_unique<MemoryPackFile>(
            std::span<const uint8_t>(data, static_cast<size_t>(file->m_bytes.size())));
    } else {
        file->m_device = device;
        file->m_base = device->pos();
    }
    return file;
}

int64_t DevicePackFile::Length()
{
    if (m_memory)
        return m_memory->Length();
    const qint64 size = m_device->size();
    return size < m_base ? -1 : std::min(size - m_base, kLongestPack);
}

int64_t DevicePackFile::Seek(int64_t offset, SeekFrom from)
{
    if (m_memory)
        return m_memory->Seek(offset, from);
    const int64_t target = from == SeekFrom::Start ? offset : m_device->pos() - m_base + offset;
    if (target < 0 || !m_device->seek(m_base + target))
        return -1;
    return target;
}

int64_t DevicePackFile::Read(uint8_t* dest, int64_t count)
{
    if (m_memory)
        return m_memory->Read(dest, count);
    // QIODevice::read may stop short of what a file still holds (a pipe-backed buffer, a
    // network reply), so keep going until the end or an error.
    int64_t done = 0;
    while (done < count) {
        const qint64 got = m_device->read(reinterpret_cast<char*>(dest) + done, count - done);
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace mivo
