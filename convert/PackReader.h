// Opens a pack and runs the loader on it, with errors in plain words.
#pragma once

#include "ImagePackLoader.h"
#include "PackFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mivo {

// neededLength: how much of the file the loader may see (-1: all of it); the loader then
// reads no more than that. Returns the open file, which the residual regions are read
// from later, or null with error set ("not an image pack: signature missing
// (File Invalid 4)").
[[nodiscard]] std::unique_ptr<PackFile> OpenPack(const std::string& path, PackLoaderState& state,
                                                 int64_t neededLength, std::string& error);

struct PackOpenError {
    int code = 0;            // the loader's code, or 11..16 for a file error
    std::string text;        // as OpenPack's error above
    std::string systemCause; // for a file error: the system's own explanation
};

// The same, for callers that act on the code.
[[nodiscard]] std::unique_ptr<PackFile> OpenPack(const std::string& path, PackLoaderState& state,
                                                 int64_t neededLength, PackOpenError& error);

// The loading alone, for a pack that is already open (one inside a disc image, say):
// false, with error set, when it does not load.
[[nodiscard]] bool LoadOpenPack(PackFile& file, PackLoaderState& state, int64_t neededLength,
                                PackOpenError& error);

} // namespace mivo
