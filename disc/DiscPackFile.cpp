#include "DiscPackFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>

namespace mivo::disc {

int64_t DiscPackFile::Read(uint8_t* dest, int64_t count)
{
    const int64_t size = Length();
    if (count <= 0 || m_pos >= size)
        return 0;
    const int64_t n = std::min(count, size - m_pos);
    const bool ok = m_layout.frameBytes == kUserBytes ? ReadAt(m_fd, dest, n, CookedOffset(m_pos))
                                                      : ReadFramed(dest, n);
    if (!ok)
        return -1;
    m_pos += n;
    return n;
}

// Whole sectors go straight from the frames into dest with one preadv for many
// frames, the header and trailer of each into scratch. The rest is read a run of
// frames at a time, and the last run is kept for the next small read.
bool DiscPackFile::ReadFramed(uint8_t* dest, int64_t n)
{
    int64_t pos = m_pos;
    while (n > 0) {
        const int64_t sector = pos / kUserBytes;
        const int64_t within = pos % kUserBytes;
        const bool cached = sector >= m_runFirst && sector < m_runFirst + m_runCount;
        if (within == 0 && n >= kUserBytes && !cached) {
            const int64_t done = ReadWholeSectors(dest, sector, n / kUserBytes);
            if (done <= 0)
                return false;
            dest += done * kUserBytes;
            pos += done * kUserBytes;
            n -= done * kUserBytes;
            continue;
        }
        if (!cached) {
            const int64_t fileSectors = (Length() + kUserBytes - 1) / kUserBytes;
            const int64_t count = std::min<int64_t>(kRunSectors, fileSectors - sector);
            m_run.resize(static_cast<size_t>(kRunSectors * m_layout.frameBytes));
            const int64_t at = (static_cast<int64_t>(m_file.firstSector) + sector) * m_layout.frameBytes;
            if (!ReadAt(m_fd, m_run.data(), count * m_layout.frameBytes, at)) {
                m_runCount = 0;
                return false;
            }
            m_runFirst = sector;
            m_runCount = count;
        }
        const int64_t take = std::min(n, kUserBytes - within);
        const uint8_t* frame = m_run.data() + (sector - m_runFirst) * m_layout.frameBytes;
        std::memcpy(dest, frame + m_layout.dataOffset + within, static_cast<size_t>(take));
        dest += take;
        pos += take;
        n -= take;
    }
    return true;
}

// Returns how many whole sectors arrived in dest (at least one), or 0 on an error.
int64_t DiscPackFile::ReadWholeSectors(uint8_t* dest, int64_t sector, int64_t count)
{
    count = std::min<int64_t>(count, kIovSectors);
    const size_t trailer = static_cast<size_t>(m_layout.frameBytes - m_layout.dataOffset - kUserBytes);
    std::array<iovec, 3 * kIovSectors> iov{};
    for (int64_t i = 0; i < count; ++i) {
        iov[static_cast<size_t>(3 * i)] = {m_head.data(), static_cast<size_t>(m_layout.dataOffset)};
        iov[static_cast<size_t>(3 * i + 1)] = {dest + i * kUserBytes, static_cast<size_t>(kUserBytes)};
        iov[static_cast<size_t>(3 * i + 2)] = {m_tail.data(), trailer};
    }
    const int64_t at = (static_cast<int64_t>(m_file.firstSector) + sector) * m_layout.frameBytes;
    ssize_t r = 0;
    do {
        r = ::preadv(m_fd, iov.data(), static_cast<int>(3 * count), at);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return 0;
    // A frame counts once its data is in; a short read ends at a frame's trailer at best.
    const int64_t frames = r / m_layout.frameBytes;
    const bool dataOfNext = r % m_layout.frameBytes >= m_layout.dataOffset + kUserBytes;
    const int64_t done = frames + (dataOfNext ? 1 : 0);
    return done;
}

} // namespace mivo::disc
