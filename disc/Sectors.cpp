#include "Sectors.h"

#include "PackFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo::disc {

namespace {

// As packs are refused, but a folder in the words of the other kinds.
std::string KindOf(mode_t mode)
{
    return S_ISDIR(mode) ? "not a regular file (a folder)" : NotRegularReason(mode);
}

} // namespace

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

int OpenRegularFile(const std::string& path, OpenRefusal& refusal)
{
    const auto refuse = [&](mode_t mode) {
        refusal = {KindOf(mode), true};
        return -1;
    };
    // Looked at before opening, so that no device is opened at all; and again on the open
    // descriptor, in case the name was replaced in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        refusal = {std::strerror(errno), false};
        return -1;
    }
    if (!S_ISREG(st.st_mode))
        return refuse(st.st_mode);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        refusal = {std::strerror(errno), false};
        return -1;
    }
    if (!S_ISREG(st.st_mode))
        return refuse(st.st_mode);
    // Regular files never block; the flag goes so that reads behave as usual.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd.release();
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace mivo::disc
