// What the Auto Conversion dialog browses: a desktop of folders at the root, the
// directories below them, and the one replaceable source that says what the desktop
// holds, so that tests browse a namespace made in a temporary folder.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace mivo {

enum class ItemKind { Folder, Drive, OpticalDisc, File };

// An item inside its parent folder.
struct ShellItem {
    QByteArray id; // relative identifier: the entry's name as stored, for a directory's child
    ItemKind kind = ItemKind::File;
    bool IsFolder() const { return kind != ItemKind::File; }
};

enum class NameKind {
    Normal,     // the label shown to the user
    ForParsing, // the absolute path
};

class ShellFolder {
public:
    virtual ~ShellFolder() = default;
    // Folders and regular files, hidden ones included, in no particular order; false when
    // the folder cannot be read. Pipes, sockets and devices are left out.
    [[nodiscard]] virtual bool EnumObjects(std::vector<ShellItem>& items) const = 0;
    // Whether the child folder holds at least one sub-folder.
    [[nodiscard]] virtual bool HasSubFolders(const ShellItem& item) const = 0;
    // The child folder; null when it is none or cannot be opened.
    [[nodiscard]] virtual std::shared_ptr<ShellFolder> BindToObject(const QByteArray& id) const = 0;
    // The child's path as the system takes it; empty for an item outside the file system.
    [[nodiscard]] virtual QByteArray PathOf(const QByteArray& id) const = 0;
    // Empty when the folder does not know the child.
    [[nodiscard]] virtual QString GetDisplayNameOf(const QByteArray& id, NameKind kind) const = 0;
};

// A directory of the file system.
std::shared_ptr<ShellFolder> MakeDirectoryFolder(const QByteArray& path);

// A folder of fixed entries, each a directory or a folder of its own, kept in the given
// order: the desktop, and the computer with its volumes.
struct VirtualEntry {
    QString displayName;
    ItemKind kind = ItemKind::Folder;
    QByteArray path;                     // a directory, when folder is null
    std::shared_ptr<ShellFolder> folder; // a folder outside the file system
};
std::shared_ptr<ShellFolder> MakeVirtualFolder(std::vector<VirtualEntry> entries);

// The desktop of this system: the home folder, then "Computer" with the mounted volumes.
std::shared_ptr<ShellFolder> SystemDesktop();

// A mount as the system lists it.
struct MountEntry {
    QByteArray mountPoint;
    QByteArray fsRoot; // the folder of the file system that is mounted; empty or "/" for all of it
    QByteArray type;
    QByteArray device;
};
// The mounts of this process, in the order they were made.
std::vector<MountEntry> SystemMounts();

// A mounted volume a user converts from; false for pseudo file systems and other mounts
// that hold no user's files.
struct MountedVolume {
    QString label;
    QByteArray path;
    ItemKind kind = ItemKind::Drive;
};
bool VolumeOfMount(const MountEntry& mount, MountedVolume& volume);
// The volumes of the mounts in their order, a later mount on a point replacing the earlier;
// the file system's root always among them.
std::vector<MountedVolume> ListVolumes(const std::vector<MountEntry>& mounts);

using DesktopSource = std::function<std::shared_ptr<ShellFolder>()>;
// The desktop the dialog fills its trees from. Until one is set, SystemDesktop.
std::shared_ptr<ShellFolder> GetDesktopFolder();
// Returns the source before; an empty one puts SystemDesktop back.
DesktopSource SetDesktopSource(DesktopSource source);

} // namespace mivo
