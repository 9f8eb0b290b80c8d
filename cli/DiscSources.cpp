// Disc images as sources of packs.
#include "PackSources.h"

namespace mivo::cli {

void GatherDisc(const std::string& path, Gathered& gathered, Console& console)
{
    console.Error(path + ": disc images cannot be read yet");
    gathered.failed.push_back(path);
}

} // namespace mivo::cli
