#include "Sectors.h"

#include <cerrno>
#include <unistd.h>

namespace mivo::disc {

Layout LayoutOf(SectorFormat format)
{
    switch (format) {
    case SectorFormat::Cooked2048: return {2048, 0, "MODE1/2048"};
    case SectorFormat::RawMode1: return {2352, 16, "MODE1/2352"};
    case SectorFormat::RawMode2Form1: return {2352, 24, "MODE2/2352"};
    }
    return {2048, 0, "MODE1/2048"};
}

bool ReadAt(int fd, uint8_t* dest, int64_t count, int64_t offset)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t r = ::pread(fd, dest + done, static_cast<size_t>(count - done), offset + done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += r;
    }
    return true;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace mivo::disc
