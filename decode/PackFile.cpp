// Memory and disk implementations of PackFile.
#include "PackFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo {

int64_t MemoryPackFile::Length()
{
    return static_cast<int64_t>(m_bytes.size());
}

int64_t MemoryPackFile::Seek(int64_t offset, SeekFrom from)
{
    return SeekPosition(m_pos, offset, from);
}

int64_t MemoryPackFile::Read(uint8_t* dest, int64_t count)
{
    const int64_t size = Length();
    if (count <= 0 || m_pos >= size)
        return 0;
    const int64_t n = std::min(count, size - m_pos);
    std::memcpy(dest, m_bytes.data() + m_pos, static_cast<size_t>(n));
    m_pos += n;
    return n;
}

namespace {

FileIdentity IdentityOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

} // namespace

std::string NotRegularReason(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "not a regular file (a named pipe)";
    if (S_ISCHR(mode))
        return "not a regular file (a character device)";
    if (S_ISBLK(mode))
        return "not a regular file (a block device)";
    if (S_ISSOCK(mode))
        return "not a regular file (a socket)";
    return "not a regular file";
}

std::unique_ptr<DiskPackFile> DiskPackFile::Open(const std::string& path, std::string* errorText)
{
    auto fail = [&](const std::string& text) {
        if (errorText)
            *errorText = text;
        return nullptr;
    };
    // Looked at before opening, so that no device is opened at all; and again on the
    // open descriptor, in case the name was replaced in between. Non-blocking, so that
    // opening a pipe never waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(std::strerror(errno));
    if (std::string reason = NotRegularReason(st.st_mode); !reason.empty())
        return fail(reason);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(std::strerror(errno));
    // errno stays as the open left it, so that the caller can tell a refused kind of
    // file (no system error) from a failed open.
    const int openErrno = errno;
    const std::string reason = ::fstat(fd, &st) == 0 ? NotRegularReason(st.st_mode) : std::strerror(EIO);
    if (!reason.empty()) {
        ::close(fd);
        errno = openErrno;
        return fail(reason);
    }
    // Regular files never block; the flag is dropped so that reads behave as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<DiskPackFile>(new DiskPackFile(fd, IdentityOf(st)));
}

std::unique_ptr<DiskPackFile> DiskPackFile::OpenSame(const std::string& path, const FileIdentity& expected,
                                                     std::string* errorText)
{
    std::string error;
    std::unique_ptr<DiskPackFile> file = Open(path, &error);
    if (file && file->Identity() == expected)
        return file;
    // A missing file, or anything else now under the name (a pipe too), has changed;
    // the same file that merely cannot be opened any more keeps its own reason.
    struct stat st {};
    const bool changed = file || (::stat(path.c_str(), &st) != 0 ? errno == ENOENT || errno == ENOTDIR
                                                                 : IdentityOf(st) != expected);
    if (errorText)
        *errorText = changed ? std::string(kPackChangedText) : error;
    return nullptr;
}

DiskPackFile::~DiskPackFile()
{
    ::close(m_fd);
}

int64_t DiskPackFile::Length()
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t DiskPackFile::Seek(int64_t offset, SeekFrom from)
{
    const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), from == SeekFrom::Start ? SEEK_SET : SEEK_CUR);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t DiskPackFile::Read(uint8_t* dest, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t r = ::read(m_fd, dest + done, static_cast<size_t>(count - done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

} // namespace mivo
