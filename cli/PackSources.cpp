// Finding the packs of folders and disc images. Folders are read with readdir and the
// types it reports, so that a large tree costs about one system call per folder entry
// only where the type is not known.
#include "PackSources.h"

#include "TextCase.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace mivo::cli {

namespace {

// Sorts the arguments of a run into one Gathered: packs to convert go to items, sources that gave
// nothing or could not be read go to failed. GatherPacks picks the route with stat: a folder is
// walked by FolderScan, a disc image goes to GatherDisc, and anything else is added as a single
// pack without being opened. FolderScan writes to the same Gathered through a reference, so packs
// of nested folders join one list while their output folder grows by one name per level.
constexpr std::string_view kPackExtension = ".pcd";
constexpr std::string_view kOverviewPack = "OVERVIEW.PCD";
constexpr std::string_view kExtensionFolder = "IPE";

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty folder gives the bare name, not "/name", so that the output folder stays relative
    // when the mirror name is empty.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name a folder argument is mirrored under: its last component, also for "disc/",
// "." and "..".
std::string MirrorName(const std::string& folder)
{
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::string base = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
    // These say nothing about the folder, so the real path supplies the name: ".." given in
    // /photos/disc1 resolves to /photos and gives "photos". The root leaves the name empty, which
    // puts its packs straight under the destination.
    if (base == "." || base == ".." || base.empty() || base == "/") {
        char resolved[PATH_MAX];
        if (::realpath(folder.c_str(), resolved) != nullptr) {
            const std::string full = resolved;
            base = full.substr(full.rfind('/') + 1);
        }
    }
    return base == "/" ? "" : base;
}

// Links are already resolved here: a link to a file is File, while FolderLink stays apart from
// Folder so that it can be reported without being entered.
enum class EntryType { Folder, File, FolderLink, Other };

struct Entry {
    std::string name;
    EntryType type;
};

// Takes d_type where the file system fills it in, and calls fstatat only for DT_UNKNOWN and for
// links. Names are looked up relative to dirFd, which must still be open. An entry that cannot be
// examined, such as a dangling link, becomes Other and is passed over silently.
EntryType TypeOf(int dirFd, const dirent& e)
{
    unsigned char t = e.d_type;
    if (t == DT_UNKNOWN) {
        struct stat st {};
        // Does not follow links, so that one reaches the DT_LNK branch below instead of passing
        // for its target.
        if (::fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryType::Other;
        t = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    if (t == DT_DIR)
        return EntryType::Folder;
    if (t == DT_REG)
        return EntryType::File;
    if (t == DT_LNK) {
        // A link to a file counts as the file; a link to a folder is never followed, so
        // that a loop of links cannot trap the search.
        struct stat st {};
        if (::fstatat(dirFd, e.d_name, &st, 0) != 0)
            return EntryType::Other;
        return S_ISDIR(st.st_mode) ? EntryType::FolderLink : S_ISREG(st.st_mode) ? EntryType::File : EntryType::Other;
    }
    return EntryType::Other;
}

class FolderScan {
public:
    FolderScan(bool recursive, Gathered& gathered, Console& console)
        : m_recursive(recursive), m_gathered(gathered), m_console(console)
    {
    }

    // Returns the number of sub-folders left unsearched.
    int Scan(const std::string& path, const std::string& outputFolder)
    {
        std::vector<Entry> entries;
        if (!List(path, entries))
            return 0;
        int unsearched = 0;
        for (const Entry& e : entries) {
            const std::string full = Join(path, e.name);
            switch (e.type) {
            case EntryType::Folder:
                // Tested before m_recursive, so that an extension folder gets its notice either
                // way and is not counted among those -r would search.
                if (IsExtensionFolder(e.name))
                    m_console.Notice(full + ": extension folder, not searched");
                else if (m_recursive)
                    Scan(full, Join(outputFolder, e.name));
                else
                    ++unsearched;
                break;
            case EntryType::FolderLink:
                if (m_recursive)
                    m_console.Notice(full + ": link to a folder, not followed");
                break;
            case EntryType::File:
                if (!IsPackName(e.name))
                    break;
                if (IsOverviewPack(e.name)) {
                    m_console.Notice(full + ": the overview pack, not converted");
                    break;
                }
                // For a pack on disk the name and the path are the same text; the disc index -1
                // marks it as not coming from an image.
                m_gathered.items.push_back({full, full, e.name, outputFolder, -1, 0, "", ""});
                break;
            case EntryType::Other: break;
            }
        }
        return unsearched;
    }

private:
    bool List(const std::string& path, std::vector<Entry>& entries)
    {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            Unreadable(path, errno);
            return false;
        }
        const int fd = ::dirfd(dir);
        for (;;) {
            // readdir returns null both at the end and on an error; only errno, cleared before
            // each call, tells them apart.
            errno = 0;
            const dirent* e = ::readdir(dir);
            if (!e)
                break;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            entries.push_back({e->d_name, TypeOf(fd, *e)});
        }
        // Saved at once, since closedir may change errno.
        const int readError = errno;
        ::closedir(dir);
        if (readError != 0)
            Unreadable(path, readError); // what was read before the error still counts
        // readdir promises no order. Comparing bytes makes the order repeatable, with "IMG10.PCD"
        // before "IMG2.PCD".
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return true;
    }

    void Unreadable(const std::string& path, int error)
    {
        m_gathered.Fail({path, std::string("cannot read the folder: ") + std::strerror(error), "", ""}, m_console);
    }

    bool m_recursive;
    Gathered& m_gathered;
    Console& m_console;
};

} // namespace

void Gathered::Fail(FailedSource source, Console& console)
{
    // Printed before the move below, which may leave the strings of source empty.
    console.Error(source.name + ": " + source.error);
    failed.push_back(std::move(source));
}

bool IsPackName(std::string_view name)
{
    // Strictly longer, so that a file named just ".pcd" is no pack; the test also keeps the
    // subtraction below from wrapping around.
    return name.size() > kPackExtension.size() &&
           EqualsIgnoringCase(name.substr(name.size() - kPackExtension.size()), kPackExtension);
}

bool IsOverviewPack(std::string_view name)
{
    return EqualsIgnoringCase(name, kOverviewPack);
}

bool IsExtensionFolder(std::string_view name)
{
    return EqualsIgnoringCase(name, kExtensionFolder);
}

bool IsPlainRelativePath(std::string_view path)
{
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        // Without a slash the length is a huge number, which substr cuts to what is left. "/a",
        // "a//b", "a/" and the empty path each give an empty part and are refused.
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool IsDiscImageName(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // A slash after the last dot means that the dot belongs to a folder name: "discs.iso/img" has
    // no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const std::string_view ext = std::string_view(path).substr(dot);
    return EqualsIgnoringCase(ext, ".iso") || EqualsIgnoringCase(ext, ".cue");
}

Gathered GatherPacks(const std::vector<std::string>& arguments, bool recursive, Console& console)
{
    Gathered gathered;
    FolderScan scan(recursive, gathered, console);
    for (const std::string& argument : arguments) {
        struct stat st {};
        // stat follows links, so a link to a folder is searched when given as an argument, unlike
        // one met during the scan.
        const bool exists = ::stat(argument.c_str(), &st) == 0;
        // Both sizes are kept so that this argument is judged by what it added itself. A failure
        // already reported for it prevents a second line.
        const size_t itemsBefore = gathered.items.size();
        const size_t failedBefore = gathered.failed.size();
        int unsearched = 0;
        if (exists && S_ISDIR(st.st_mode)) {
            unsearched = scan.Scan(argument, MirrorName(argument));
        } else if (exists && S_ISREG(st.st_mode) && IsDiscImageName(argument)) {
            GatherDisc(argument, gathered, console);
        } else {
            // Packs given one by one are taken whatever their names; one that cannot be
            // opened fails with its own line later.
            const size_t slash = argument.rfind('/');
            gathered.items.push_back({argument, argument,
                                      slash == std::string::npos ? argument : argument.substr(slash + 1), "", -1, 0,
                                      "", ""});
            continue;
        }
        // A folder or an image that gives nothing to convert, and was read without
        // trouble, is a mistake all the same: a wrong folder, or a forgotten -r.
        if (gathered.items.size() == itemsBefore && gathered.failed.size() == failedBefore) {
            gathered.Fail({argument,
                           "no packs here" + (unsearched > 0 ? "; -r searches its " + std::to_string(unsearched) +
                                                                   (unsearched == 1 ? " sub-folder" : " sub-folders")
                                                             : std::string()),
                           "", ""},
                          console);
        }
    }
    return gathered;
}

} // namespace mivo::cli
