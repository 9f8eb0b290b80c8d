// What an output file says about its pack: the information block of a loaded pack, as
// the writers take it.
#pragma once

#include "ImageMetadata.h"
#include "ImagePackLoader.h"
#include "PackInfo.h"

#include <string>
#include <vector>

namespace mivo {

// Where a pack was read from, by name only: no absolute path goes into a file.
struct PackOrigin {
    std::string packName;  // the pack's file name
    std::string discName;  // the disc image's file name, for a pack read from one
    std::string discPath;  // the pack's path inside that image
};

// The block as the loader read it: the loaded buffer starts at the file's first byte.
[[nodiscard]] PackInfo LoadedPackInfo(const PackLoaderState& state);

// The fields of info, and for a block that holds any the output's own (software, origin,
// level). notices: one line per field whose bytes held a value that could not be kept.
[[nodiscard]] ImageMetadata MetadataFor(const PackInfo& info, const PackOrigin& origin, ResolutionLevel level,
                                        std::vector<std::string>* notices = nullptr);

// The last part of a path ("IMG0001.PCD" of "/a/b/IMG0001.PCD").
[[nodiscard]] std::string FileNameOf(const std::string& path);

} // namespace mivo
