// Cue sheets: only what a data disc needs is read, the bin and the sector format of the
// first track; lines about later tracks (audio on a mixed-mode disc) are passed over.
#pragma once

#include "DiscImage.h"

#include <string>

namespace mivo::disc {

bool EndsWithCue(const std::string& path);

// Sets binPath (relative names are taken beside the cue sheet) and format, or returns
// false with error set to one line.
bool ReadCueSheet(const std::string& cuePath, std::string& binPath, SectorFormat& format, std::string& error);

} // namespace mivo::disc
