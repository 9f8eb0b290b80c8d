// What a loaded pack holds: its levels, their orientation, its residual regions.
#pragma once

#include "DecodeDriver.h"
#include "ImagePackLoader.h"
#include "LumaStatistics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

struct ResidualRegion {
    int32_t firstSector = 0;
    int32_t endSector = 0; // the first sector after the region
    bool outOfOrder = false;
    bool pastEnd = false; // reaches beyond the end of the file
};

struct LevelContents {
    ResolutionLevel level = 0;
    int32_t width = 0; // as displayed, after orientation
    int32_t height = 0;
    uint8_t orientation = 0;
    bool hasRegion = false; // levels 4 and 5
    ResidualRegion region;
    // From MeasureLevels: the luma range and the share above 100 % white.
    bool measured = false;
    LumaStatistics luma;
    std::string problem; // why the level could not be measured
};

struct PackContents {
    int64_t fileLength = 0;
    std::vector<LevelContents> levels; // 1..m_nMaxLevel
};

// state: after a successful LoadImagePack of the whole file.
PackContents ReadPackContents(const PackLoaderState& state, int64_t fileLength);

// Reads each level's luma statistics from its planes, building 4Base and 16Base (their
// residuals, no colour conversion) through `file`. state: loaded from that file.
void MeasureLevels(PictureState& state, PackFile& file, PackContents& contents);

// "as stored", "turned 90° anticlockwise", ... for the orientation code 0..3.
std::string_view OrientationMeaning(uint8_t orientation);

} // namespace mivo
