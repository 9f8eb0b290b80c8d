// YCC to bitmap conversion: chroma doubled by averaging, the pixel formula, orientation.
#include "YccToDib.h"

#include "ColourTables.h"
#include "DibImage.h"
#include "PixelRow.h"
#include "YccPlanes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace mivo {
namespace {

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

// The odd row of a group: the mean of its group's doubled chroma and the group's below,
// each already rounded down on its own.
void AverageRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out)
{
    for (int32_t x = 0; x < n; ++x)
        out[x] = static_cast<uint8_t>((a[x] + b[x]) >> 1);
}

struct RowTarget {
    uint8_t* first; // bitmap position of stored column 0
    ptrdiff_t step; // bytes from one stored column to the next
};

// Copies converted pixels of a stored row to a bitmap row that runs the other way.
void CopyReversed(const uint8_t* bgr, int32_t n, uint8_t* lastFirst)
{
    uint8_t* dst = lastFirst;
    for (int32_t x = 0; x < n; ++x, dst -= 3, bgr += 3) {
        dst[0] = bgr[0];
        dst[1] = bgr[1];
        dst[2] = bgr[2];
    }
}

constexpr int32_t kTileRows = 16;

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
    return kColourTables;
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
    if (YccPlanesSize(sw, sh) > planesSize)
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
    // runs of adjacent pixels. Code 2 converts a row beside the bitmap, then reverses it.
    const ptrdiff_t rowBytes = 3 * static_cast<ptrdiff_t>(sw);
    std::unique_ptr<uint8_t[]> scratch;
    if (orientation != 0)
        scratch = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>((turned ? kTileRows : 1) * rowBytes + 1));
    int32_t tileFirstRow = 0; // stored row of the tile's row 0

    auto convertRow = [&](const uint8_t* luma, const uint8_t* c1, const uint8_t* c2, int32_t y) {
        const RowTarget t = target(y);
        if (orientation == 0) {
            ConvertPixelRow(luma, c1, c2, sw, t.first);
        } else if (orientation == 2) {
            ConvertPixelRow(luma, c1, c2, sw, scratch.get());
            CopyReversed(scratch.get(), sw, t.first);
        } else {
            ConvertPixelRow(luma, c1, c2, sw, scratch.get() + (y - tileFirstRow) * rowBytes);
        }
    };

    // Doubled chroma: per component the current group's row and the one below it, and
    // the odd row's averages.
    alignas(64) uint8_t lines[2][2][kMaxStoredWidth];
    alignas(64) uint8_t odd[2][kMaxStoredWidth];
    int cur = 0;
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    constexpr int32_t kTileGroups = kTileRows / 2;
    for (int32_t g = groups - 1; g >= 0; --g) {
        if (turned && (g == groups - 1 || (g + 1) % kTileGroups == 0))
            tileFirstRow = 2 * (g / kTileGroups * kTileGroups);
        const uint8_t* group = planes + g * rowBytes;
        uint8_t* c1 = lines[cur][0];
        uint8_t* c2 = lines[cur][1];
        DoubleChromaRow(group + YccChroma1InGroup(sw), half, c1);
        DoubleChromaRow(group + YccChroma2InGroup(sw), half, c2);
        if (g == groups - 1) {
            // The bottom row takes the last group's chroma without vertical averaging.
            convertRow(group + sw, c1, c2, 2 * g + 1);
        } else {
            AverageRows(c1, lines[cur ^ 1][0], sw, odd[0]);
            AverageRows(c2, lines[cur ^ 1][1], sw, odd[1]);
            convertRow(group + sw, odd[0], odd[1], 2 * g + 1);
        }
        convertRow(group, c1, c2, 2 * g);
        cur ^= 1;
        if (turned && 2 * g == tileFirstRow)
            FlushTransposed(scratch.get(), rowBytes, std::min(kTileRows, sh - tileFirstRow), sw,
                            target(tileFirstRow), target(tileFirstRow + 1).first - target(tileFirstRow).first);
    }
    return true;
}

} // namespace mivo
