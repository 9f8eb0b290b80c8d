// The five colour tables of the YCC to bitmap conversion, and the pixel formula.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace mivo {

struct ColourTables {
    std::array<int16_t, 256> luma;
    std::array<int16_t, 256> c1ToBlue;
    std::array<int16_t, 256> c2ToRed;
    std::array<int16_t, 256> c1ToGreen;
    std::array<int16_t, 256> c2ToGreen;
};

// Each entry is its product in double precision, truncated toward zero (not floored).
constexpr ColourTables MakeColourTables()
{
    ColourTables t{};
    for (int i = 0; i < 256; ++i) {
        // static_cast truncates toward zero, which is the rule (-0.4 gives 0, not -1).
        t.luma[i] = static_cast<int16_t>(1.3584 * i);
        t.c1ToBlue[i] = static_cast<int16_t>(2.2179 * (i - 156));
        t.c2ToRed[i] = static_cast<int16_t>(1.8215 * (i - 137));
        t.c1ToGreen[i] = static_cast<int16_t>(-0.194 * 2.2179 * (i - 156));
        t.c2ToGreen[i] = static_cast<int16_t>(-0.509 * 1.8215 * (i - 137));
    }
    return t;
}

inline constexpr ColourTables kColourTables = MakeColourTables();
static_assert(kColourTables.luma[255] == 346);
static_assert(kColourTables.c1ToBlue[0] == -345 && kColourTables.c1ToBlue[255] == 219);
static_assert(kColourTables.c2ToRed[0] == -249 && kColourTables.c2ToRed[255] == 214);
static_assert(kColourTables.c1ToGreen[0] == 67 && kColourTables.c1ToGreen[255] == -42);
static_assert(kColourTables.c2ToGreen[0] == 127 && kColourTables.c2ToGreen[255] == -109);

struct Bgr {
    uint8_t blue, green, red;
};

// The pixel formula: table sums clamped to 0..255.
constexpr Bgr PixelFromTables(uint8_t y, uint8_t c1, uint8_t c2)
{
    const ColourTables& t = kColourTables;
    auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    return {clamp(t.luma[y] + t.c1ToBlue[c1]), clamp(t.luma[y] + t.c1ToGreen[c1] + t.c2ToGreen[c2]),
            clamp(t.luma[y] + t.c2ToRed[c2])};
}

} // namespace mivo
