// Temporary file, then rename.
#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo {

namespace {

// Collects written bytes in a buffer, sends them to a temporary file and renames that file over
// the destination at the end. Seek, Read and Size flush first, so that the descriptor's position
// and length include what is still buffered. The first error is kept in m_errno and blocks later
// writes and the rename. An m_fd of -1 means Commit has run and the destructor has nothing left to
// remove.
constexpr size_t kBufferSize = 1 << 16;
constexpr int kCreateAttempts = 100;
constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any new file

// Atomic, so that workers on several threads draw different numbers.
std::atomic<unsigned> g_tempCounter{0};

// ".NAME.PID-N.part" beside the output: hidden, and unique among the workers of a run
// and among runs that write into the same folder.
std::string TempPathFor(const std::string& path, unsigned n)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/out/a.png", process 41 and n 3 this gives "/out/.a.png.41-3.part". Staying in the same
    // folder matters because rename cannot cross file systems.
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, FileError& error)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string temp = TempPathFor(path, g_tempCounter.fetch_add(1));
        // O_EXCL refuses an existing file, such as one left by an earlier process with the same
        // id; the next attempt draws a new number. Read needs O_RDWR.
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0)
            return std::unique_ptr<OutputFile>(new OutputFile(fd, path, std::move(temp)));
        if (errno != EEXIST) {
            error = MakeFileError(errno, FileAccess::Creating);
            return nullptr;
        }
    }
    error = MakeFileError(EEXIST, FileAccess::Creating);
    return nullptr;
}

OutputFile::OutputFile(int fd, std::string path, std::string tempPath)
    : m_fd(fd), m_path(std::move(path)), m_tempPath(std::move(tempPath))
{
    m_buffer.reserve(kBufferSize);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_tempPath.c_str());
    }
}

void OutputFile::Fail(int errnoValue)
{
    // Only the first failure is stored; 0 counts as one, so the test is for a negative value.
    if (m_errno < 0)
        m_errno = errnoValue;
}

bool OutputFile::WriteAll(const uint8_t* data, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // A write may take only part of the data, so the loop goes on from done.
        const ssize_t n = ::write(m_fd, data + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : 0);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::Flush()
{
    if (Failed() || !WriteAll(m_buffer.data(), m_buffer.size()))
        return false;
    m_buffer.clear();
    return true;
}

bool OutputFile::Write(const uint8_t* data, int64_t size)
{
    if (Failed() || size < 0)
        return false;
    const auto count = static_cast<size_t>(size);
    // With 65000 bytes buffered, 536 more still fit, while 537 cause a flush first, which keeps
    // the bytes in order.
    if (m_buffer.size() + count <= kBufferSize) {
        m_buffer.insert(m_buffer.end(), data, data + count);
        return true;
    }
    if (!Flush())
        return false;
    if (count < kBufferSize) {
        m_buffer.insert(m_buffer.end(), data, data + count);
        return true;
    }
    // Large blocks (a whole bitmap) go straight to the file.
    return WriteAll(data, count);
}

int64_t OutputFile::Seek(int64_t offset, int whence)
{
    if (!Flush())
        return -1;
    const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (r < 0)
        Fail(errno);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t OutputFile::Read(uint8_t* data, int64_t size)
{
    if (!Flush())
        return -1;
    const ssize_t n = ::read(m_fd, data, static_cast<size_t>(size));
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

int64_t OutputFile::Size()
{
    if (!Flush())
        return -1;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool OutputFile::Commit(FileError& error)
{
    // The result can be ignored because a failure stays in m_errno and is checked below.
    Flush();
    // Some file systems report a delayed write error only on close, so this must precede the
    // rename.
    if (::close(m_fd) != 0)
        Fail(errno);
    // Set even when close failed, so that the destructor does not close a number that may since
    // belong to another file.
    m_fd = -1;
    if (!Failed() && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        Fail(errno);
    if (Failed()) {
        ::unlink(m_tempPath.c_str());
        error = MakeFileError(m_errno, FileAccess::Creating);
        return false;
    }
    return true;
}

} // namespace mivo
