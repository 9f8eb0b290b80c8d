// What the arguments of a run stand for: packs given one by one, folders of packs, and
// disc images, each pack with the folder its output goes to.
#pragma once

#include "Console.h"
#include "PackFile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::cli {

// A disc image a run reads packs from, shared by the workers.
class DiscSource {
public:
    virtual ~DiscSource() = default;
    // The pack at index of the files listed when the image was gathered; null, with
    // error set, when it cannot be read. Safe on any thread.
    virtual std::unique_ptr<PackFile> OpenFile(size_t index, std::string& error) const = 0;
};

struct PackItem {
    std::string name;         // in lines: the path, or IMAGE/PATH/ON/DISC
    std::string path;         // on disk; empty for a pack inside a disc image
    std::string fileName;     // the pack's own file name, which its output is named after
    std::string outputFolder; // under the destination: "" or "disc1996/PHOTO_CD/IMAGES"
    int disc = -1;            // index into Gathered::discs, for a pack inside an image
    size_t discFile = 0;      // index into that image's files
    std::string image;        // for a pack inside a disc image: the image, as given
    std::string inner;        // and the pack's path inside it
};

// An argument or folder that could not be read or gave nothing, or a name inside a disc
// image that cannot be converted.
struct FailedSource {
    std::string name;  // as in lines
    std::string error; // what its line says after the name
    std::string image; // for a name inside a disc image: the image and the name in it
    std::string inner;
};

struct Gathered {
    std::vector<PackItem> items; // in the order of the arguments, each folder sorted
    std::vector<std::shared_ptr<const DiscSource>> discs;
    std::vector<std::string> discPaths; // the image each of discs was read from, as given
    std::vector<FailedSource> failed;

    // Prints the source's line and keeps it.
    void Fail(FailedSource source, Console& console);
};

// For a pack inside a disc image: the image's path as given, and the pack's path inside
// it (empty for a pack on disk).
std::string DiscImageOf(const Gathered& gathered, const PackItem& item);
std::string InnerPathOf(const Gathered& gathered, const PackItem& item);

// Whether path is names only, joined by single slashes: not absolute, and no part empty,
// "." or "..". Such a path, joined to a folder, cannot lead out of it.
bool IsPlainRelativePath(std::string_view path);

// Whether an argument names a disc image: ".iso", or ".cue" with its ".bin".
bool IsDiscImageName(const std::string& path);

// Names that are image packs (".pcd", any letter case), the overview pack and the
// extension folders, which hold no image packs.
bool IsPackName(std::string_view name);
bool IsOverviewPack(std::string_view name);
bool IsExtensionFolder(std::string_view name);

// Adds the packs of the disc image at path, mirrored under its name, or reports why it
// cannot be read.
void GatherDisc(const std::string& path, Gathered& gathered, Console& console);

// Folders are searched (their sub-folders too with recursive); overview packs and
// extension folders are skipped with a notice; unreadable folders are reported. A folder
// or image that gives no pack at all is reported and counted as failed.
Gathered GatherPacks(const std::vector<std::string>& arguments, bool recursive, Console& console);

} // namespace mivo::cli
