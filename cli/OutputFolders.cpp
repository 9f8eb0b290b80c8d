// mkdir -p, the case probe and the stale temporaries.
#include "OutputFolders.h"

#include "OutputFile.h"
#include "TextCase.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace mivo::cli {

namespace {

// Temporaries younger than this may belong to a run that is still writing them.
constexpr std::chrono::seconds kStaleAge{60};
constexpr mode_t kNewFolderMode = 0777; // narrowed by the umask

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

bool MakeFolders(const std::string& path, std::string& error)
{
    if (path.empty())
        return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        error = path + ": not a folder";
        return false;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(trimmed.substr(0, slash), error))
        return false;
    if (::mkdir(path.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Inode numbers cannot tell: a FUSE file system may number each lookup anew. A name
// found under its other letter case that the folder does not list is the same file.
bool FoldsLetterCase(const std::string& folder, bool mayWrite)
{
    const std::string dirPath = folder.empty() ? "." : folder;
    const std::string prefix = folder.empty() ? "" : (folder.back() == '/' ? folder : folder + "/");
    if (DIR* dir = ::opendir(dirPath.c_str())) {
        std::set<std::string> names;
        while (const dirent* e = ::readdir(dir))
            names.insert(e->d_name);
        ::closedir(dir);
        for (const std::string& name : names) {
            const std::string swapped = SwappedCase(name);
            if (HasAsciiLetter(name) && names.count(swapped) == 0)
                return Exists(prefix + swapped);
        }
    }
    if (!mayWrite)
        return false;
    const std::string probe = ".mivo-case-probe-" + std::to_string(::getpid());
    const int fd = ::open((prefix + probe).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    const bool folds = Exists(prefix + SwappedCase(probe));
    ::unlink((prefix + probe).c_str());
    return folds;
}

bool OutputFolders::Prepare(const std::string& folder, std::string& error)
{
    std::lock_guard lock(m_mutex);
    if (m_ready.count(folder) != 0)
        return true;
    if (!MakeFolders(folder, error))
        return false;
    RemoveStaleTemporaries(folder, kStaleAge);
    m_ready.insert(folder);
    return true;
}

} // namespace mivo::cli
