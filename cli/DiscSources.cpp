// Disc images as sources of packs: the image is opened and its file system listed once;
// the workers then read their packs straight from it, side by side.
#include "PackSources.h"

#include "DiscImage.h"

#include <set>

namespace mivo::cli {

namespace {

class ImageSource final : public DiscSource {
public:
    explicit ImageSource(std::unique_ptr<DiscImage> image) : m_image(std::move(image)) {}
    std::unique_ptr<PackFile> OpenFile(size_t index, std::string& error) const override
    {
        std::unique_ptr<PackFile> file = m_image->OpenFile(m_image->Files()[index]);
        if (!file)
            error = "cannot be read from the disc image";
        return file;
    }
    const DiscImage& Image() const { return *m_image; }

private:
    std::unique_ptr<DiscImage> m_image;
};

// "disc1996.iso" and "disc1996.cue" are mirrored as "disc1996"; ".iso", "..iso" and
// "...iso", which would name no folder of their own or the one above, under their whole
// names.
std::string MirrorName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string title = file.substr(0, file.rfind('.'));
    return IsPlainRelativePath(title) ? title : file;
}

// The first extension folder on the way to a file, or npos.
size_t ExtensionFolderEnd(const std::string& inside)
{
    for (size_t start = 0, slash; (slash = inside.find('/', start)) != std::string::npos; start = slash + 1)
        if (IsExtensionFolder(std::string_view(inside).substr(start, slash - start)))
            return slash;
    return std::string::npos;
}

} // namespace

void GatherDisc(const std::string& path, Gathered& gathered, Console& console)
{
    std::string error;
    std::unique_ptr<DiscImage> image = DiscImage::Open(path, error);
    if (!image) {
        gathered.Fail({path, error, "", ""}, console);
        return;
    }
    const auto source = std::make_shared<ImageSource>(std::move(image));
    const std::vector<DiscFile>& files = source->Image().Files();
    const std::string mirror = MirrorName(path);
    const int disc = static_cast<int>(gathered.discs.size());
    gathered.discs.push_back(source);
    gathered.discPaths.push_back(path);
    std::set<std::string> skippedFolders;
    // A disc is taken whole, whatever -r says: it is one thing to convert.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& inside = files[i].path;
        const size_t slash = inside.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : inside.substr(0, slash);
        const std::string name = slash == std::string::npos ? inside : inside.substr(slash + 1);
        const std::string shown = path + "/" + inside;
        // A name inside the image becomes a path under the destination.
        if (!IsPlainRelativePath(inside)) {
            gathered.Fail({shown, "a name the disc should not hold; not converted", path, inside}, console);
            continue;
        }
        if (const size_t end = ExtensionFolderEnd(inside); end != std::string::npos) {
            if (skippedFolders.insert(inside.substr(0, end)).second)
                console.Notice(path + "/" + inside.substr(0, end) + ": extension folder, not searched");
            continue;
        }
        if (!IsPackName(name))
            continue;
        if (IsOverviewPack(name)) {
            console.Notice(shown + ": the overview pack, not converted");
            continue;
        }
        gathered.items.push_back(
            {shown, "", name, folder.empty() ? mirror : mirror + "/" + folder, disc, i, path, inside});
    }
}

std::string DiscImageOf(const Gathered& gathered, const PackItem& item)
{
    return item.disc < 0 ? std::string() : gathered.discPaths[static_cast<size_t>(item.disc)];
}

std::string InnerPathOf(const Gathered& gathered, const PackItem& item)
{
    // Its name is the image's path, a slash and the path inside.
    const size_t image = DiscImageOf(gathered, item).size();
    return item.disc < 0 || item.name.size() <= image ? std::string() : item.name.substr(image + 1);
}

} // namespace mivo::cli
