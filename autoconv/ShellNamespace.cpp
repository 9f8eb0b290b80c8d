// Directories, the desktop and the computer's volumes on Linux.
#include "ShellNamespace.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace mivo {

namespace {

// Puts directories and fixed lists behind one folder interface, so that the dialog can walk both
// alike. A caller starts at GetDesktopFolder, enumerates items and hands their ids back to the
// same folder for a name, a path or a child folder. An id has meaning only there: it is the stored
// entry name in a directory, and a position in the list in a virtual folder. Mounts are filtered
// into volumes, which become the entries of the computer folder. The replaceable desktop source is
// the one piece of changeable state shared across calls.
QByteArray JoinPath(const QByteArray& folder, const QByteArray& name)
{
    // Keeps the root from doubling the slash: "/" and "home" give "/home".
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

bool IsDotOrDotDot(const char* name)
{
    // The tests stop at the terminator, so a short name is not read past its end; ".config" counts
    // as an ordinary entry.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Folders and regular files, links to them included; false for everything else (pipes,
// sockets, devices, broken links), which a conversion would block or fail on.
bool EntryKind(int dirFd, const dirent* entry, ItemKind& kind)
{
    switch (entry->d_type) {
    case DT_DIR: kind = ItemKind::Folder; return true;
    case DT_REG: kind = ItemKind::File; return true;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat st {};
        // Flag 0 follows links, so a link to a folder counts as a folder. DT_UNKNOWN comes from
        // file systems that do not report the type.
        if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            kind = ItemKind::Folder;
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            kind = ItemKind::File;
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// Reads the directory at path entry by entry; visit returns false to stop early. False
// when the directory cannot be opened.
template <typename Visit>
bool ForEachEntry(const QByteArray& path, Visit visit)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns fd and closedir closes it; only when fdopendir fails must fd be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        ItemKind kind = ItemKind::File;
        // Entries of other kinds never reach visit and do not end the loop. The name passed on may
        // be overwritten by the next readdir, so a visitor must copy it to keep it.
        if (EntryKind(fd, entry, kind) && !visit(entry->d_name, kind))
            break;
    }
    ::closedir(dir);
    return true;
}

bool DirectoryHasSubFolders(const QByteArray& path)
{
    bool found = false;
    (void)ForEachEntry(path, [&found](const char*, ItemKind kind) {
        // Overwriting is enough because the visit stops at the first folder; a directory that
        // cannot be opened leaves this false.
        found = kind == ItemKind::Folder;
        return !found;
    });
    return found;
}

bool IsDirectory(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DirectoryFolder final : public ShellFolder {
public:
    explicit DirectoryFolder(QByteArray path) : m_path(std::move(path)) {}

    bool EnumObjects(std::vector<ShellItem>& items) const override
    {
        return ForEachEntry(m_path, [&items](const char* name, ItemKind kind) {
            items.push_back({QByteArray(name), kind});
            return true;
        });
    }
    bool HasSubFolders(const ShellItem& item) const override
    {
        return item.IsFolder() && DirectoryHasSubFolders(JoinPath(m_path, item.id));
    }
    std::shared_ptr<ShellFolder> BindToObject(const QByteArray& id) const override
    {
        QByteArray path = JoinPath(m_path, id);
        // The child may have been removed or replaced since it was listed.
        if (!IsDirectory(path))
            return nullptr;
        return std::make_shared<DirectoryFolder>(std::move(path));
    }
    QByteArray PathOf(const QByteArray& id) const override { return JoinPath(m_path, id); }
    QString GetDisplayNameOf(const QByteArray& id, NameKind kind) const override
    {
        // Ids stay in the file system's bytes and only the text is decoded, so a name that does
        // not decode cleanly still leads to its file.
        return QFile::decodeName(kind == NameKind::Normal ? id : PathOf(id));
    }

private:
    QByteArray m_path;
};

class VirtualFolder final : public ShellFolder {
public:
    explicit VirtualFolder(std::vector<VirtualEntry> entries) : m_entries(std::move(entries)) {}

    bool EnumObjects(std::vector<ShellItem>& items) const override
    {
        // The position serves as the id, "0" for the first entry. It stays valid because the list
        // does not change after construction.
        for (size_t i = 0; i < m_entries.size(); ++i)
            items.push_back({QByteArray::number(static_cast<qulonglong>(i)), m_entries[i].kind});
        return true;
    }
    bool HasSubFolders(const ShellItem& item) const override
    {
        const VirtualEntry* entry = Find(item.id);
        if (!entry)
            return false;
        // A folder object takes precedence over the path, here and in the methods below; one
        // sub-folder among its children settles the answer.
        if (entry->folder) {
            std::vector<ShellItem> children;
            if (!entry->folder->EnumObjects(children))
                return false;
            for (const ShellItem& child : children)
                if (child.IsFolder())
                    return true;
            return false;
        }
        return DirectoryHasSubFolders(entry->path);
    }
    std::shared_ptr<ShellFolder> BindToObject(const QByteArray& id) const override
    {
        const VirtualEntry* entry = Find(id);
        if (!entry)
            return nullptr;
        if (entry->folder)
            return entry->folder;
        // A volume may have been unmounted since the list was made.
        if (!IsDirectory(entry->path))
            return nullptr;
        return MakeDirectoryFolder(entry->path);
    }
    QByteArray PathOf(const QByteArray& id) const override
    {
        const VirtualEntry* entry = Find(id);
        return entry && !entry->folder ? entry->path : QByteArray();
    }
    QString GetDisplayNameOf(const QByteArray& id, NameKind kind) const override
    {
        const VirtualEntry* entry = Find(id);
        if (!entry)
            return {};
        if (kind == NameKind::Normal)
            return entry->displayName;
        return entry->folder ? QString() : QFile::decodeName(entry->path);
    }

private:
    const VirtualEntry* Find(const QByteArray& id) const
    {
        bool ok = false;
        // An empty, negative or non-numeric id clears ok, and the bound rejects the rest: with two
        // entries, "1" is found and "2" gives null.
        const qulonglong index = id.toULongLong(&ok);
        return ok && index < m_entries.size() ? &m_entries[index] : nullptr;
    }

    std::vector<VirtualEntry> m_entries;
};

bool IsUnder(const QByteArray& path, std::string_view folder)
{
    const QByteArray prefix(folder.data(), static_cast<qsizetype>(folder.size()));
    // The added slash makes whole components match: "/run/lock" is under "/run", "/runtime" is
    // not.
    return path == prefix || path.startsWith(prefix + '/');
}

std::shared_ptr<ShellFolder> MakeComputer()
{
    std::vector<VirtualEntry> entries;
    // The mounts are read once, here; a volume mounted later appears only in a computer folder
    // made after it.
    for (const MountedVolume& volume : ListVolumes(SystemMounts()))
        entries.push_back({volume.label, volume.kind, volume.path, nullptr});
    return MakeVirtualFolder(std::move(entries));
}

DesktopSource& CurrentSource()
{
    // Built on the first call and returned by reference, so SetDesktopSource assigns to this very
    // object.
    static DesktopSource source;
    return source;
}

} // namespace

std::shared_ptr<ShellFolder> MakeDirectoryFolder(const QByteArray& path)
{
    // The path is not checked here: for a missing directory the folder is still made, and its
    // EnumObjects returns false.
    return std::make_shared<DirectoryFolder>(path);
}

std::shared_ptr<ShellFolder> MakeVirtualFolder(std::vector<VirtualEntry> entries)
{
    return std::make_shared<VirtualFolder>(std::move(entries));
}

std::vector<MountEntry> SystemMounts()
{
    std::vector<MountEntry> mounts;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes())
        mounts.push_back({QFile::encodeName(storage.rootPath()), storage.subvolume(), storage.fileSystemType(),
                          storage.device()});
    return mounts;
}

bool VolumeOfMount(const MountEntry& mount, MountedVolume& volume)
{
    const QByteArray& mountPoint = mount.mountPoint;
    // Qt gives no path for a mount point it cannot decode.
    if (mountPoint.isEmpty())
        return false;
    // The root comes before the device and type tests, so one on "overlay" or tmpfs still counts.
    // It also needs its own label, since the last component of "/" is empty.
    if (mountPoint == "/") {
        volume = {QStringLiteral("File System"), mountPoint, ItemKind::Drive};
        return true;
    }
    // Real volumes sit on a block device; proc, sysfs, cgroup, devpts, tmpfs and their
    // kind have none. A bind mount of a sub-folder is not a volume either.
    if (!mount.device.startsWith("/dev/") || (!mount.fsRoot.isEmpty() && mount.fsRoot != "/"))
        return false;
    static const std::set<QByteArray> kPseudo = {"proc",   "sysfs",     "cgroup",     "cgroup2", "devpts",
                                                 "tmpfs",  "devtmpfs",  "securityfs", "debugfs", "tracefs",
                                                 "ramfs",  "squashfs",  "autofs",     "mqueue",  "hugetlbfs",
                                                 "pstore", "efivarfs",  "bpf",        "configfs", "fusectl",
                                                 "nsfs",   "binfmt_misc"};
    // Some of these types can sit on a block device and pass the test above, as a squashfs image
    // on "/dev/loop0" does.
    if (kPseudo.count(mount.type) != 0)
        return false;
    // Removable media are often mounted below /run/media, so that folder is exempt from the
    // exclusion of /run: "/run/media/user/DISK" passes, "/run/lock" does not.
    const bool media = IsUnder(mountPoint, "/run/media");
    if (!media && (IsUnder(mountPoint, "/proc") || IsUnder(mountPoint, "/sys") || IsUnder(mountPoint, "/dev") ||
                   IsUnder(mountPoint, "/run") || IsUnder(mountPoint, "/snap")))
        return false;
    const ItemKind kind = mount.type == "iso9660" || mount.type == "udf" || mount.device.startsWith("/dev/sr")
                              ? ItemKind::OpticalDisc
                              : ItemKind::Drive;
    // The label is the last component: "/mnt/data" gives "data".
    volume = {QFile::decodeName(mountPoint.mid(mountPoint.lastIndexOf('/') + 1)), mountPoint, kind};
    return true;
}

std::vector<MountedVolume> ListVolumes(const std::vector<MountEntry>& mounts)
{
    std::vector<MountedVolume> volumes;
    for (const MountEntry& mount : mounts) {
        MountedVolume volume;
        if (!VolumeOfMount(mount, volume))
            continue;
        // A later mount on the same point hides the earlier one.
        std::erase_if(volumes, [&volume](const MountedVolume& v) { return v.path == volume.path; });
        // The replacement goes to the end, not to the old position: mounts on /mnt/a, /mnt/b and
        // /mnt/a again list /mnt/b first.
        volumes.push_back(std::move(volume));
    }
    // Qt leaves out a root of the type rootfs, and lists the root alone when it cannot
    // read the mounts.
    if (std::none_of(volumes.begin(), volumes.end(), [](const MountedVolume& v) { return v.path == "/"; }))
        volumes.insert(volumes.begin(), {QStringLiteral("File System"), QByteArrayLiteral("/"), ItemKind::Drive});
    return volumes;
}

std::shared_ptr<ShellFolder> SystemDesktop()
{
    const QByteArray home = QFile::encodeName(QDir::homePath());
    return MakeVirtualFolder({
        {QDir(QDir::homePath()).dirName(), ItemKind::Folder, home, nullptr},
        {QStringLiteral("Computer"), ItemKind::Folder, {}, MakeComputer()},
    });
}

std::shared_ptr<ShellFolder> GetDesktopFolder()
{
    const DesktopSource& source = CurrentSource();
    // The desktop is made anew on every call when no source is set, so each fill of a tree sees
    // the current mounts. A null from a source is passed on to the caller.
    return source ? source() : SystemDesktop();
}

DesktopSource SetDesktopSource(DesktopSource source)
{
    // The old source is moved out before the new one is stored; a caller can hand it back later to
    // restore it.
    DesktopSource before = std::move(CurrentSource());
    CurrentSource() = std::move(source);
    return before;
}

} // namespace mivo
