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
    const int64_t base = from == SeekFrom::Start ? 0 : m_pos;
    if (offset < -base)
        return -1;
    m_pos = base + offset; // past the end is allowed, as for a disk file
    return m_pos;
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

std::unique_ptr<DiskPackFile> DiskPackFile::Open(const std::string& path, std::string* errorText)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (errorText)
            *errorText = std::strerror(EISDIR);
        return nullptr;
    }
    return std::unique_ptr<DiskPackFile>(new DiskPackFile(fd));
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
