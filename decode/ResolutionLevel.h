// The resolution levels an image pack can offer, with their names and stored sizes.
#pragma once

#include "YccPlanes.h"

#include <cstdint>

namespace mivo {

// 1..6; levels 1-3 are stored in the pack, 4 and 5 are rebuilt from the level below,
// 6 is only a name.
using ResolutionLevel = int;

inline constexpr ResolutionLevel kLevelBase16 = 1;
inline constexpr ResolutionLevel kLevelBase4 = 2;
inline constexpr ResolutionLevel kLevelBase = 3;
inline constexpr ResolutionLevel kLevel4Base = 4;
inline constexpr ResolutionLevel kLevel16Base = 5;
inline constexpr ResolutionLevel kLevel64Base = 6;
inline constexpr ResolutionLevel kHighestSelectableLevel = kLevel16Base;

struct LevelSize {
    int32_t width;   // stored (landscape) orientation
    int32_t height;
};

// Name shown in the status bar; "" for a value outside 1..6.
constexpr const char* LevelName(ResolutionLevel level)
{
    switch (level) {
    case 1: return "Base/16";
    case 2: return "Base/4";
    case 3: return "Base";
    case 4: return "4Base";
    case 5: return "16Base";
    case 6: return "64Base";
    default: return "";
    }
}

// Stored size of a level 1..6; {0, 0} outside that range.
constexpr LevelSize LevelStoredSize(ResolutionLevel level)
{
    if (level < 1 || level > 6)
        return {0, 0};
    const int32_t scale = 1 << (level - 1);
    return {192 * scale, 128 * scale};
}

// Size of a level as displayed: an odd orientation code turns it a quarter.
constexpr LevelSize LevelDisplayedSize(ResolutionLevel level, uint8_t orientation)
{
    const LevelSize stored = LevelStoredSize(level);
    if ((orientation & 1) != 0)
        return {stored.height, stored.width};
    return stored;
}

// Byte length of a level's YccPlanes.
constexpr int32_t LevelPlanesSize(ResolutionLevel level)
{
    const LevelSize s = LevelStoredSize(level);
    return static_cast<int32_t>(YccPlanesSize(s.width, s.height));
}

static_assert(LevelStoredSize(3).width == 768 && LevelStoredSize(3).height == 512);
static_assert(LevelPlanesSize(5) == 9437184);
static_assert(LevelDisplayedSize(2, 3).width == 256 && LevelDisplayedSize(2, 3).height == 384);

} // namespace mivo
