// Temporary file, then rename.
#include "OutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo {

namespace {

constexpr size_t kBufferSize = 1 << 16;
// Bytes written between two starts of the file's writeback.
constexpr size_t kWritebackStep = 1 << 20;
constexpr int kCreateAttempts = 100;
constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any new file
constexpr long kMaxNameBytes = 255;
constexpr std::string_view kTempSuffix = ".part";
// Marks our temporaries, so that the cleaner never takes a user's file for one.
constexpr std::string_view kTempMarker = ".mivo-";

std::atomic<unsigned> g_tempCounter{0};
std::atomic<OutputObserverMaker> g_observerMaker{nullptr};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

long NameLimit(const std::string& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::min(limit, kMaxNameBytes) : kMaxNameBytes;
}

// ".NAME.mivo-PID-N.part" beside the output: hidden, and unique among the workers of a run
// and among runs that write into the same folder. NAME is cut, on a character boundary,
// so that the temporary name fits wherever the output name does.
std::string TempPathFor(const std::string& path, long nameLimit, unsigned n)
{
    const std::string folder = FolderOf(path);
    std::string name = path.substr(folder.size());
    char tailText[64];
    std::snprintf(tailText, sizeof tailText, "%s%ld-%u%s", kTempMarker.data(), static_cast<long>(::getpid()), n,
                  kTempSuffix.data());
    const std::string_view tail = tailText;
    const auto limit = static_cast<size_t>(nameLimit);
    if (1 + name.size() + tail.size() > limit) {
        size_t keep = limit > 1 + tail.size() ? limit - 1 - tail.size() : 1;
        while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    std::string temp;
    temp.reserve(folder.size() + 1 + name.size() + tail.size());
    temp.append(folder).append(1, '.').append(name).append(tail);
    return temp;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // some file systems cannot sync a folder; the rename stands either way
        ::close(fd);
    }
}

} // namespace

void ObserveOutputFiles(OutputObserverMaker maker)
{
    g_observerMaker.store(maker);
}

void SyncOutputFolder(const std::string& folder)
{
    SyncFolder(folder);
}

bool IsOutputTemporaryName(std::string_view name)
{
    if (name.size() > static_cast<size_t>(kMaxNameBytes) || name.size() < 2 || name[0] != '.' ||
        !name.ends_with(kTempSuffix))
        return false;
    const std::string_view stem = name.substr(1, name.size() - 1 - kTempSuffix.size());
    const size_t marker = stem.rfind(kTempMarker);
    if (marker == std::string_view::npos || marker == 0)
        return false;
    const std::string_view numbers = stem.substr(marker + kTempMarker.size());
    const size_t dash = numbers.find('-');
    return dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) && AllDigits(numbers.substr(dash + 1));
}

int RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds minAge)
{
    const std::string dirPath = folder.empty() ? "." : folder;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!IsOutputTemporaryName(name))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < minAge.count())
            continue;
        const std::string_view numbers = name.substr(name.rfind(kTempMarker) + kTempMarker.size());
        const long pid = std::strtol(std::string(numbers.substr(0, numbers.find('-'))).c_str(), nullptr, 10);
        // A run that is still going keeps its files, however slowly it writes.
        if (pid == ::getpid() || (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) || (pid > 0 && errno == EPERM))
            continue;
        if (::unlinkat(dirFd, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, FileError& error, ExistingOutput existing)
{
    const std::string folder = FolderOf(path);
    const long nameLimit = NameLimit(folder);
    if (static_cast<long>(path.size() - folder.size()) > nameLimit) {
        error = MakeFileError(ENAMETOOLONG, FileAccess::Creating);
        return nullptr;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string temp = TempPathFor(path, nameLimit, g_tempCounter.fetch_add(1));
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            std::unique_ptr<OutputFile> out(new OutputFile(fd, path, std::move(temp), existing));
            if (const OutputObserverMaker maker = g_observerMaker.load())
                out->m_observer = maker();
            return out;
        }
        if (errno != EEXIST) {
            error = MakeFileError(errno, FileAccess::Creating);
            return nullptr;
        }
    }
    error = MakeFileError(EEXIST, FileAccess::Creating);
    return nullptr;
}

std::unique_ptr<OutputFile> OutputFile::InMemory()
{
    std::unique_ptr<OutputFile> out(new OutputFile(-1, std::string(), std::string(), ExistingOutput::Keep));
    out->m_inMemory = true;
    return out;
}

FileError OutputFile::Error() const
{
    return Failed() ? MakeFileError(m_errno, FileAccess::Creating) : FileError{};
}

OutputFile::OutputFile(int fd, std::string path, std::string tempPath, ExistingOutput existing)
    : m_fd(fd), m_path(std::move(path)), m_tempPath(std::move(tempPath)), m_existing(existing)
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
    if (m_errno < 0)
        m_errno = errnoValue;
}

// Bytes that continue what the observer has seen go to it as they go to the file; the
// first write anywhere else leaves the rest to the read-back at the commit.
void OutputFile::Observe(const uint8_t* data, size_t count)
{
    if (!m_observer || m_observerBehind)
        return;
    if (m_position != m_observed) {
        m_observerBehind = true;
        return;
    }
    m_observer->Bytes(data, count);
    m_observed += static_cast<int64_t>(count);
}

void OutputFile::CatchUpObserver()
{
    if (!m_observer || Failed())
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        Fail(errno);
        return;
    }
    if (!m_observerBehind && m_observed == static_cast<int64_t>(st.st_size))
        return;
    m_observer->Restart();
    m_buffer.resize(kBufferSize);
    for (off_t at = 0; at < st.st_size;) {
        const ssize_t n = ::pread(m_fd, m_buffer.data(), m_buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : EIO);
            break;
        }
        m_observer->Bytes(m_buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    m_buffer.clear();
    m_observed = static_cast<int64_t>(st.st_size);
    m_observerBehind = false;
}

bool OutputFile::WriteAll(const uint8_t* data, size_t count)
{
    // A file written in pieces (PNG, TIFF) has the disk writing the pieces before while
    // the next are made, so the sync at the commit waits for little more than the last.
    // What was written last is left to the sync: a file written in one go (BMP) gains
    // nothing from starting it here. Only a hint; the sync still decides.
    if (m_sync && m_unsubmitted >= kWritebackStep) {
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unsubmitted = 0;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, data + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : 0);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    Observe(data, count);
    m_position += static_cast<int64_t>(count);
    m_unsubmitted += count;
    return true;
}

bool OutputFile::Flush()
{
    if (m_inMemory)
        return !Failed();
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
    if (m_inMemory) {
        try {
            m_buffer.insert(m_buffer.end(), data, data + count);
        } catch (const std::bad_alloc&) {
            Fail(ENOMEM);
        }
        return !Failed();
    }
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
    if (m_inMemory)
        Fail(ESPIPE);
    if (!Flush())
        return -1;
    const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (r < 0)
        Fail(errno);
    else
        m_position = static_cast<int64_t>(r);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t OutputFile::Read(uint8_t* data, int64_t size)
{
    if (m_inMemory)
        Fail(ESPIPE);
    if (!Flush())
        return -1;
    const ssize_t n = ::read(m_fd, data, static_cast<size_t>(size));
    if (n > 0)
        m_position += n;
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

int64_t OutputFile::Size()
{
    if (!Flush())
        return -1;
    if (m_inMemory)
        return static_cast<int64_t>(m_buffer.size());
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool OutputFile::MoveIntoPlace()
{
    if (m_existing == ExistingOutput::Replace) {
        if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
            Fail(errno);
        return !Failed();
    }
    if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
        // No such rename on this file system: a hard link is just as exclusive.
        if (::link(m_tempPath.c_str(), m_path.c_str()) == 0) {
            ::unlink(m_tempPath.c_str());
            return true;
        }
        e = errno;
        if (e != EEXIST) {
            // Nor links (FAT): look, then rename. Only another program could slip in between.
            struct stat st {};
            if (::lstat(m_path.c_str(), &st) == 0)
                e = EEXIST;
            else if (::rename(m_tempPath.c_str(), m_path.c_str()) == 0)
                return true;
            else
                e = errno;
        }
    }
    m_nameTaken = e == EEXIST;
    Fail(e);
    return false;
}

bool OutputFile::Commit(FileError& error)
{
    if (m_inMemory) {
        Fail(EINVAL);
        error = Error();
        return false;
    }
    Flush();
    CatchUpObserver();
    // Without the sync a power loss after the rename can leave an empty file in place of
    // the older one.
    if (m_sync && !Failed() && ::fsync(m_fd) != 0)
        Fail(errno);
    if (!Failed() && m_existing == ExistingOutput::Replace) {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(m_fd, st.st_mode & 0777); // best effort: another owner's file may refuse
    }
    if (::close(m_fd) != 0)
        Fail(errno);
    m_fd = -1;
    if (!Failed())
        MoveIntoPlace();
    if (Failed()) {
        ::unlink(m_tempPath.c_str());
        error = MakeFileError(m_errno, FileAccess::Creating);
        return false;
    }
    if (m_sync && m_syncFolder)
        SyncFolder(FolderOf(m_path));
    return true;
}

} // namespace mivo
