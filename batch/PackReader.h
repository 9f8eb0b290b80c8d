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
std::unique_ptr<PackFile> OpenPack(const std::string& path, PackLoaderState& state, int64_t neededLength,
                                   std::string& error);

// The same for a pack that is already open (one inside a disc image, say): false, with
// error set, when it does not load.
bool LoadOpenPack(PackFile& file, PackLoaderState& state, int64_t neededLength, std::string& error);

} // namespace mivo
