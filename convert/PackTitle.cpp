// The title rule of the batch run.
#include "PackTitle.h"

#include "TextCase.h"

namespace mivo {

namespace {
// Derives an output's title from a pack's path by cutting the folder, then a pack extension or a
// bare trailing dot.
constexpr std::string_view kPackExtension = ".pcd";
} // namespace

std::string PackTitle(std::string_view packPath)
{
    const size_t slash = packPath.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? packPath : packPath.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(file);
    const std::string_view name = file.substr(0, dot);
    // Keeps the dot, so "frame." has the extension "."; for "a.b.pcd" only ".pcd" is compared.
    const std::string_view extension = file.substr(dot);
    if (extension == "." || EqualsIgnoringCase(extension, kPackExtension))
        return std::string(name);
    return std::string(file);
}

} // namespace mivo
