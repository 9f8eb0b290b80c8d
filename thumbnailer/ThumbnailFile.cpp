// Open, write, close: the desktop's own file, never a replacement.
#include "ThumbnailFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo {

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any new file
// Non-blocking, so that a FIFO at the path cannot stall the open; a regular file ignores it.
constexpr int kOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

FileError NotARegularFile()
{
    return FileError{kBadPath, "not a regular file"};
}

bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0; // a short write without a cause: the disk is full
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteIntoFile(const std::string& path, std::span<const uint8_t> bytes, FileError& error)
{
    bool created = true;
    int fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), kOpenFlags);
    }
    if (fd < 0) {
        // ELOOP: a symbolic link (O_NOFOLLOW); ENXIO: a FIFO that nobody reads.
        error = errno == ELOOP || errno == ENXIO ? NotARegularFile() : MakeFileError(errno, FileAccess::Creating);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = NotARegularFile();
        ::close(fd);
        return false;
    }
    // Truncating first: what the file held before may be longer than the thumbnail.
    bool ok = (created || ::ftruncate(fd, 0) == 0) && WriteAll(fd, bytes);
    int cause = errno;
    if (!ok && !created)
        ::ftruncate(fd, 0);
    if (::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
        if (!created)
            ::truncate(path.c_str(), 0);
    }
    if (ok)
        return true;
    if (created)
        ::unlink(path.c_str());
    error = MakeFileError(cause, FileAccess::Creating);
    return false;
}

} // namespace mivo
