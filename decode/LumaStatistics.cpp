// One pass over the luma rows of each row group.
#include "LumaStatistics.h"

#include "YccPlanes.h"

#include <algorithm>

namespace mivo {

// Walks the planes group by group and reads only the luma at the head of each, so one pass yields
// the extremes and the count above white.
LumaStatistics MeasureLuma(const uint8_t* planes, int64_t planesSize, int32_t W, int32_t H)
{
    LumaStatistics s;
    if (!planes || W <= 0 || H <= 0 || W % 2 != 0 || H % 2 != 0 || YccPlanesSize(W, H) > planesSize)
        return s;
    uint8_t lowest = 255;
    uint8_t highest = 0;
    int64_t above = 0;
    for (int32_t g = 0; g < H / 2; ++g) {
        const uint8_t* luma = planes + g * YccGroupSize(W);
        // The two luma rows of a group lie back to back: at W = 768 they fill 1536 of its 2304
        // bytes.
        for (int32_t x = 0; x < 2 * W; ++x) {
            lowest = std::min(lowest, luma[x]);
            highest = std::max(highest, luma[x]);
            above += luma[x] > kWhiteLumaCode;
        }
    }
    s.lowest = lowest;
    s.highest = highest;
    s.pixels = static_cast<int64_t>(W) * H;
    s.aboveWhite = above;
    return s;
}

} // namespace mivo
