// YCC to bitmap conversion: chroma doubled by averaging, five lookup tables, clamping.
#include "YccToDib.h"

#include "DibImage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace mivo {
namespace {

constexpr ColourTables MakeTables()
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

constexpr ColourTables kTables = MakeTables();
static_assert(kTables.luma[255] == 346 && kTables.c1ToBlue[0] == -345 && kTables.c1ToBlue[255] == 219);
static_assert(kTables.c2ToRed[0] == -249 && kTables.c2ToRed[255] == 214);
static_assert(kTables.c1ToGreen[0] == 67 && kTables.c1ToGreen[255] == -42);
static_assert(kTables.c2ToGreen[0] == 127 && kTables.c2ToGreen[255] == -109);

inline uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The pixel formula folded into pair tables, so a pixel costs three lookups and one
// clamp. Built once from the five tables; every entry equals the formula.
struct PairTables {
    std::array<uint8_t, 65536> blue;   // [y << 8 | c1]
    std::array<uint8_t, 65536> red;    // [y << 8 | c2]
    std::array<int16_t, 65536> green;  // [c1 << 8 | c2], luma still to add
};

const PairTables& Pairs()
{
    static const auto* pairs = [] {
        auto* p = new PairTables;
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                p->blue[a << 8 | b] = Clamp(kTables.luma[a] + kTables.c1ToBlue[b]);
                p->red[a << 8 | b] = Clamp(kTables.luma[a] + kTables.c2ToRed[b]);
                p->green[a << 8 | b] = static_cast<int16_t>(kTables.c1ToGreen[a] + kTables.c2ToGreen[b]);
            }
        }
        return p;
    }();
    return *pairs;
}

// Doubles one half-width chroma row: u[2k] = c[k], u[2k+1] = (c[k] + c[k+1]) / 2,
// the last value repeating the last sample.
void DoubleChromaRow(const uint8_t* c, int32_t half, uint8_t* u)
{
    for (int32_t k = 0; k + 1 < half; ++k) {
        u[2 * k] = c[k];
        u[2 * k + 1] = static_cast<uint8_t>((c[k] + c[k + 1]) >> 1);
    }
    u[2 * half - 2] = c[half - 1];
    u[2 * half - 1] = c[half - 1];
}

struct RowTarget {
    uint8_t* first; // bitmap position of stored column 0
    ptrdiff_t step; // bytes from one stored column to the next
};

template <bool Average>
void ConvertRow(const uint8_t* luma, const uint8_t* c1, const uint8_t* c1Below, const uint8_t* c2,
                const uint8_t* c2Below, int32_t sw, RowTarget out)
{
    const PairTables& t = Pairs();
    uint8_t* p = out.first;
    for (int32_t x = 0; x < sw; ++x, p += out.step) {
        unsigned cb = c1[x];
        unsigned cr = c2[x];
        if constexpr (Average) {
            cb = (cb + c1Below[x]) >> 1;
            cr = (cr + c2Below[x]) >> 1;
        }
        const unsigned y = luma[x];
        p[0] = t.blue[y << 8 | cb];
        p[1] = Clamp(kTables.luma[y] + t.green[cb << 8 | cr]);
        p[2] = t.red[y << 8 | cr];
    }
}

constexpr int32_t kTileRows = 64;

// Writes a tile of converted stored rows into a turned bitmap: stored column x of all
// the tile's rows lands as one run of adjacent pixels, colStep (+3 or -3) bytes apart.
// Each pixel but the run's last goes out as a 4-byte store whose extra byte the next
// pixel of the run overwrites; the tile keeps one spare byte at its end for the load.
void FlushTransposed(const uint8_t* tile, ptrdiff_t tileRowSize, int32_t rows, int32_t sw, RowTarget first,
                     ptrdiff_t colStep)
{
    // Walk each run towards higher addresses, so every 4-byte store is overwritten after.
    const bool rising = colStep > 0;
    const int32_t j0 = rising ? 0 : rows - 1;
    const int32_t dj = rising ? 1 : -1;
    for (int32_t x = 0; x < sw; ++x) {
        uint8_t* dst = first.first + x * first.step + (rising ? 0 : (rows - 1) * colStep);
        const uint8_t* src = tile + 3 * static_cast<ptrdiff_t>(x) + j0 * tileRowSize;
        for (int32_t n = 1; n < rows; ++n, dst += 3, src += dj * tileRowSize)
            std::memcpy(dst, src, 4);
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

} // namespace

const ColourTables& YccColourTables()
{
    return kTables;
}

bool ConvertYccToDib(const uint8_t* planes, int32_t planesSize, uint8_t orientation, int32_t width,
                     int32_t height, uint8_t* dib, int32_t dibSize, int32_t pixelOffset, int32_t stride)
{
    orientation &= 3;
    const bool turned = (orientation & 1) != 0;
    const int32_t sw = turned ? height : width;
    const int32_t sh = turned ? width : height;
    if (!planes || !dib || sw <= 0 || sh <= 0 || sw % 2 != 0 || sh % 2 != 0 || sw > kMaxStoredWidth)
        return false;
    if (pixelOffset < kDibPixelOffset || stride < width * 3)
        return false;
    if (static_cast<int64_t>(sw) * sh * 3 / 2 > planesSize)
        return false;
    if (static_cast<int64_t>(stride) * height + pixelOffset > dibSize)
        return false;

    WriteDibHeader(dib, width, height, pixelOffset, stride);
    uint8_t* pixels = dib + pixelOffset;

    // Where stored pixel (x, y) lands: row r, column c of the bitmap (r = 0 is the bottom).
    auto target = [&](int32_t y) -> RowTarget {
        switch (orientation) {
        case 0: return {pixels + static_cast<ptrdiff_t>(sh - 1 - y) * stride, 3};
        case 1: return {pixels + 3 * static_cast<ptrdiff_t>(y), stride};
        case 2: return {pixels + static_cast<ptrdiff_t>(y) * stride + 3 * static_cast<ptrdiff_t>(sw - 1), -3};
        default:
            return {pixels + static_cast<ptrdiff_t>(sw - 1) * stride + 3 * static_cast<ptrdiff_t>(sh - 1 - y),
                    -static_cast<ptrdiff_t>(stride)};
        }
    };

    // Turned pictures (codes 1 and 3) put each stored row into a bitmap column. Written
    // pixel by pixel that touches a new cache line per pixel, so such rows are first
    // converted into a tile of kTileRows contiguous rows, which then goes out as short
    // runs of adjacent pixels.
    std::unique_ptr<uint8_t[]> tile;
    const ptrdiff_t tileRowSize = 3 * static_cast<ptrdiff_t>(sw);
    if (turned)
        tile = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kTileRows * tileRowSize + 1));
    int32_t tileFirstRow = 0; // stored row of the tile's row 0
    auto rowTarget = [&](int32_t y) -> RowTarget {
        if (!turned)
            return target(y);
        return {tile.get() + (y - tileFirstRow) * tileRowSize, 3};
    };
    // Two doubled rows per component: the current group's and the one below it.
    alignas(64) uint8_t lines[2][2][kMaxStoredWidth];
    int cur = 0;
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    const ptrdiff_t groupSize = 3 * static_cast<ptrdiff_t>(sw);
    constexpr int32_t kTileGroups = kTileRows / 2;
    for (int32_t g = groups - 1; g >= 0; --g) {
        if (turned && (g == groups - 1 || (g + 1) % kTileGroups == 0))
            tileFirstRow = 2 * (g / kTileGroups * kTileGroups);
        const uint8_t* group = planes + g * groupSize;
        uint8_t* c1 = lines[cur][0];
        uint8_t* c2 = lines[cur][1];
        DoubleChromaRow(group + 2 * sw, half, c1);
        DoubleChromaRow(group + 2 * sw + half, half, c2);
        if (g == groups - 1) {
            // The bottom row takes the last group's chroma without vertical averaging.
            ConvertRow<false>(group + sw, c1, nullptr, c2, nullptr, sw, rowTarget(2 * g + 1));
        } else {
            ConvertRow<true>(group + sw, c1, lines[cur ^ 1][0], c2, lines[cur ^ 1][1], sw, rowTarget(2 * g + 1));
        }
        ConvertRow<false>(group, c1, nullptr, c2, nullptr, sw, rowTarget(2 * g));
        cur ^= 1;
        if (turned && 2 * g == tileFirstRow)
            FlushTransposed(tile.get(), tileRowSize, std::min(kTileRows, sh - tileFirstRow), sw, target(tileFirstRow),
                            target(tileFirstRow + 1).first - target(tileFirstRow).first);
    }
    return true;
}

} // namespace mivo
