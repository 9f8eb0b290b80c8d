// What a level's luma says about its highlights, read from the planes without any
// colour conversion.
#pragma once

#include <cstdint>

namespace mivo {

// Neutral luma code of 100 % white: (255 / 1.402) x OETF(1.0) = 181.9.
inline constexpr uint8_t kWhiteLumaCode = 182;

struct LumaStatistics {
    uint8_t lowest = 0;
    uint8_t highest = 0;
    int64_t pixels = 0;
    int64_t aboveWhite = 0; // luma above kWhiteLumaCode

    double ShareAboveWhite() const { return pixels > 0 ? static_cast<double>(aboveWhite) / pixels : 0.0; }
};

// planes: YccPlanes of a level of stored size W x H (both even, planesSize at least
// W x H x 3 / 2). All zero when they do not fit.
[[nodiscard]] LumaStatistics MeasureLuma(const uint8_t* planes, int64_t planesSize, int32_t W, int32_t H);

} // namespace mivo
