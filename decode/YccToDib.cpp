// YCC to bitmap conversion: chroma doubled by averaging, the pixel formula, orientation.
#include "YccToDib.h"

#include "ColourTables.h"
#include "DibImage.h"
#include "PixelRow.h"
#include "PlaneTranspose.h"
#include "TargetClones.h"
#include "YccPlanes.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mivo {
namespace {

// Doubles one half-width chroma row: u[2k] = c[k], u[2k+1] = (c[k] + c[k+1]) / 2,
// the last value repeating the last sample.
MIVO_VECTOR_CLONES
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
MIVO_VECTOR_CLONES
void AverageRows(const uint8_t* a, const uint8_t* b, int32_t n, uint8_t* out)
{
    for (int32_t x = 0; x < n; ++x)
        out[x] = static_cast<uint8_t>((a[x] + b[x]) >> 1);
}

// A row of samples the other way round, for a bitmap row that runs right to left.
MIVO_VECTOR_CLONES
void ReverseRow(const uint8_t* in, int32_t n, uint8_t* out)
{
    for (int32_t x = 0; x < n; ++x)
        out[x] = in[n - 1 - x];
}

// The doubled chroma of one stored column down the whole picture: u holds the column's
// horizontally doubled value in each group; picture row 2g takes u[g], row 2g + 1 the
// mean with the group below (the last group's own value for the bottom row).
MIVO_VECTOR_CLONES
void ChromaDownColumn(const uint8_t* u, int32_t groups, uint8_t* out)
{
    for (int32_t g = 0; g + 1 < groups; ++g) {
        out[2 * g] = u[g];
        out[2 * g + 1] = static_cast<uint8_t>((u[g] + u[g + 1]) >> 1);
    }
    out[2 * groups - 2] = out[2 * groups - 1] = u[groups - 1];
}

// The same, for a picture whose rows were taken bottom first (u[0] is the last group's):
// out runs from the bottom picture row up.
MIVO_VECTOR_CLONES
void ChromaUpColumn(const uint8_t* u, int32_t groups, uint8_t* out)
{
    out[0] = out[1] = u[0];
    for (int32_t h = 1; h < groups; ++h) {
        out[2 * h] = static_cast<uint8_t>((u[h - 1] + u[h]) >> 1);
        out[2 * h + 1] = u[h];
    }
}

// Kept by the thread: a picture converted a band of rows at a time asks again and again.
uint8_t* TurnedScratch(size_t size)
{
    thread_local std::vector<uint8_t> t_scratch;
    if (t_scratch.size() < size)
        t_scratch.resize(size);
    return t_scratch.data();
}

// Turned pictures (codes 1 and 3): each bitmap row is a stored column. A band of stored
// columns is first turned into rows (luma and both chroma planes, a few hundred
// kilobytes, which stay in the cache); then every bitmap row is converted like an
// upright one and written in one go. Code 3 runs its bitmap rows from the stored bottom
// up, so it takes the stored rows in that order. Stored columns [xa, xb) go to the rows
// rowOf(x) gives; backward, from the last column to the first, so that the rows are
// written from the lowest address up, which the processor's prefetchers follow best.
template <typename RowOf>
void ConvertTurnedColumns(const uint8_t* planes, int32_t sw, int32_t sh, uint8_t orientation, int32_t xa, int32_t xb,
                          bool backward, RowOf rowOf)
{
    constexpr int32_t kBand = 128; // stored columns per band
    assert(0 <= xa && xa <= xb && xb <= sw);
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    // Scratch rows a cache line longer than needed: at power-of-two strides the
    // transposes' stores all fall into a few cache sets and evict each other.
    const ptrdiff_t lumaStride = sh + 64;
    const ptrdiff_t chromaStride = groups + 64;
    const int32_t chromaColumns = kBand / 2 + 16;
    const size_t scratchSize = static_cast<size_t>(kBand * lumaStride + 2 * chromaColumns * chromaStride +
                                                   2 * groups + 2 * static_cast<ptrdiff_t>(sh));
    uint8_t* lumaT = TurnedScratch(scratchSize);
    uint8_t* chromaT[2] = {lumaT + kBand * lumaStride, lumaT + kBand * lumaStride + chromaColumns * chromaStride};
    uint8_t* u[2] = {chromaT[1] + chromaColumns * chromaStride, chromaT[1] + chromaColumns * chromaStride + groups};
    uint8_t* down[2] = {u[1] + groups, u[1] + groups + sh};

    const bool up = orientation == 3;
    const int32_t bands = (xb - xa + kBand - 1) / kBand;
    for (int32_t b = 0; b < bands; ++b) {
        const int32_t x0 = xa + (backward ? bands - 1 - b : b) * kBand;
        const int32_t band = std::min(kBand, xb - x0);
        const int32_t k0 = x0 / 2;
        // The band's chroma columns and the one after its last, for the odd columns' means;
        // whole blocks of sixteen where the rows go on that far, which are quicker turned.
        const int32_t needed = (x0 + band - 1) / 2 + 2 - k0;
        const int32_t columns = std::min((needed + 15) / 16 * 16, half - k0);
        assert(columns > 0 && columns <= chromaColumns);
        TransposeBand(planes, sw, sh, up, {x0, band, k0, columns, lumaT, lumaStride, {chromaT[0], chromaT[1]}, chromaStride});
        for (int32_t i = 0; i < band; ++i) {
            const int32_t j = backward ? band - 1 - i : i;
            const int32_t x = x0 + j;
            const int32_t k = x / 2 - k0;
            for (int c = 0; c < 2; ++c) {
                const uint8_t* col = chromaT[c] + k * chromaStride;
                const uint8_t* value = col;
                if (x % 2 == 1 && x / 2 + 1 < half) {
                    AverageRows(col, col + chromaStride, groups, u[c]);
                    value = u[c];
                }
                if (up)
                    ChromaUpColumn(value, groups, down[c]);
                else
                    ChromaDownColumn(value, groups, down[c]);
            }
            ConvertPixelRow(lumaT + j * lumaStride, down[0], down[1], sh, rowOf(x));
        }
    }
}

// Code 2 runs each bitmap row from the stored row's right end: its samples are turned
// round first, which is cheaper than turning round pixels of three bytes.
void ConvertUprightRow(const uint8_t* luma, const uint8_t* c1, const uint8_t* c2, int32_t sw, uint8_t orientation,
                       uint8_t* reversed, uint8_t* out)
{
    if (orientation == 0) {
        ConvertPixelRow(luma, c1, c2, sw, out);
        return;
    }
    ReverseRow(luma, sw, reversed);
    ReverseRow(c1, sw, reversed + sw);
    ReverseRow(c2, sw, reversed + 2 * static_cast<ptrdiff_t>(sw));
    ConvertPixelRow(reversed, reversed + sw, reversed + 2 * static_cast<ptrdiff_t>(sw), sw, out);
}

// The checks both conversions share; sw and sh are the stored width and height.
bool SizesFit(const uint8_t* planes, int32_t planesSize, uint8_t orientation, int32_t width, int32_t height,
              int32_t& sw, int32_t& sh)
{
    const bool turned = (orientation & 1) != 0;
    sw = turned ? height : width;
    sh = turned ? width : height;
    return planes && sw > 0 && sh > 0 && sw % 2 == 0 && sh % 2 == 0 && sw <= kMaxStoredWidth &&
           YccPlanesSize(sw, sh) <= planesSize;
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
    int32_t sw = 0, sh = 0;
    if (!dib || !SizesFit(planes, planesSize, orientation, width, height, sw, sh))
        return false;
    if (pixelOffset < kDibPixelOffset || stride < width * 3)
        return false;
    if (static_cast<int64_t>(stride) * height + pixelOffset > dibSize)
        return false;

    WriteDibHeader(dib, width, height, pixelOffset, stride);
    // The bitmap's rows run bottom up: its top row is the last.
    uint8_t* top = dib + pixelOffset + static_cast<ptrdiff_t>(height - 1) * stride;
    return ConvertYccRows(planes, planesSize, orientation, width, height, 0, height, top, -static_cast<ptrdiff_t>(stride));
}

bool ConvertYccRows(const uint8_t* planes, int32_t planesSize, uint8_t orientation, int32_t width, int32_t height,
                    int32_t first, int32_t count, uint8_t* out, ptrdiff_t outStride)
{
    orientation &= 3;
    int32_t sw = 0, sh = 0;
    if (!out || !SizesFit(planes, planesSize, orientation, width, height, sw, sh))
        return false;
    if (first < 0 || count < 0 || first > height - count ||
        std::abs(outStride) < 3 * static_cast<ptrdiff_t>(width))
        return false;

    if ((orientation & 1) != 0) {
        // Displayed row d is bitmap row sw - 1 - d: stored column sw - 1 - d for code 1,
        // column d for code 3.
        if (orientation == 1)
            ConvertTurnedColumns(planes, sw, sh, orientation, sw - first - count, sw - first, outStride > 0,
                                 [&](int32_t x) { return out + (sw - 1 - x - first) * outStride; });
        else
            ConvertTurnedColumns(planes, sw, sh, orientation, first, first + count, outStride < 0,
                                 [&](int32_t x) { return out + (x - first) * outStride; });
        return true;
    }
    // Displayed row d is stored row d for code 0, sh - 1 - d for code 2. Each group's
    // doubled chroma is made once, in the slot of its parity: an odd row needs its own
    // group's and the next.
    const ptrdiff_t rowBytes = 3 * static_cast<ptrdiff_t>(sw);
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    assert(sw <= kMaxStoredWidth); // the line buffers below hold one row
    alignas(64) uint8_t lines[2][2][kMaxStoredWidth];
    alignas(64) uint8_t odd[2][kMaxStoredWidth];
    alignas(64) uint8_t reversed[3 * kMaxStoredWidth];
    int32_t made[2] = {-1, -1};
    const auto doubled = [&](int32_t g) {
        const int slot = g & 1;
        if (made[slot] != g) {
            const uint8_t* group = planes + g * rowBytes;
            DoubleChromaRow(group + YccChroma1InGroup(sw), half, lines[slot][0]);
            DoubleChromaRow(group + YccChroma2InGroup(sw), half, lines[slot][1]);
            made[slot] = g;
        }
        return slot;
    };
    for (int32_t d = first; d < first + count; ++d) {
        const int32_t y = orientation == 0 ? d : sh - 1 - d;
        const int32_t g = y / 2;
        const uint8_t* luma = planes + g * rowBytes + (y & 1) * static_cast<ptrdiff_t>(sw);
        uint8_t* row = out + (d - first) * outStride;
        const int own = doubled(g);
        if ((y & 1) != 0 && g + 1 < groups) {
            const int below = doubled(g + 1);
            AverageRows(lines[own][0], lines[below][0], sw, odd[0]);
            AverageRows(lines[own][1], lines[below][1], sw, odd[1]);
            ConvertUprightRow(luma, odd[0], odd[1], sw, orientation, reversed, row);
        } else {
            ConvertUprightRow(luma, lines[own][0], lines[own][1], sw, orientation, reversed, row);
        }
    }
    return true;
}

} // namespace mivo
