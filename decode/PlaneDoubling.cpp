// Plane doubling: each source sample becomes a 2x2 block of itself, the means with its
// right and lower neighbours, and the mean of all four; neighbours clamp at the edges.
#include "PlaneDoubling.h"

#include "TargetClones.h"
#include "YccPlanes.h"

#include <cassert>
#include <cstddef>

namespace mivo {
namespace {

// A plane inside a YccPlanes buffer: rows alternate between two strides because luma
// rows pair up inside a row group, while a chroma plane has one row per group.
struct PlaneRef {
    uint8_t* base;
    ptrdiff_t groupSize;  // bytes per row group (3 x level width)
    bool pairedRows;      // luma: two rows per group
    ptrdiff_t width;      // level width, the distance between the two luma rows of a group

    uint8_t* Row(int32_t r) const
    {
        if (pairedRows)
            return base + (r / 2) * groupSize + (r % 2) * width;
        return base + r * groupSize;
    }
};

// One source row pair into two destination rows. Each column but the last reads its
// right-hand neighbours; the last repeats itself. Written as a plain loop over columns,
// which the compiler turns into vector code (shuffles for the interleaving).
MIVO_VECTOR_CLONES
void DoubleRows(const uint8_t* s0, const uint8_t* s1, int32_t n, uint8_t* d0, uint8_t* d1)
{
    for (int32_t x = 0; x + 1 < n; ++x) {
        const unsigned a = s0[x], b = s0[x + 1], c = s1[x], e = s1[x + 1];
        d0[2 * x] = static_cast<uint8_t>(a);
        d0[2 * x + 1] = static_cast<uint8_t>((a + b) >> 1);
        d1[2 * x] = static_cast<uint8_t>((a + c) >> 1);
        d1[2 * x + 1] = static_cast<uint8_t>((a + b + c + e) >> 2);
    }
    const unsigned a = s0[n - 1], c = s1[n - 1];
    d0[2 * n - 2] = d0[2 * n - 1] = static_cast<uint8_t>(a);
    d1[2 * n - 2] = d1[2 * n - 1] = static_cast<uint8_t>((a + c) >> 1);
}

// n x m source samples into 2n x 2m destination samples.
void DoublePlane(PlaneRef src, PlaneRef dst, int32_t n, int32_t m)
{
    // Each source row holds n samples, each destination row 2n; the rows themselves lie
    // inside the buffers that InterpolatePlanes measured.
    assert(n > 0 && m > 0 && 2 * n <= dst.width && n <= src.width);
    for (int32_t r = 0; r < m; ++r)
        DoubleRows(src.Row(r), src.Row(r + 1 < m ? r + 1 : m - 1), n, dst.Row(2 * r), dst.Row(2 * r + 1));
}

} // namespace

bool InterpolatePlanes(const uint8_t* source, int32_t sourceSize, uint8_t* dest, int32_t destSize, int32_t W,
                       int32_t H)
{
    if (!source || !dest || W < 4 || H < 4 || W % 4 != 0 || H % 4 != 0)
        return false;
    const int64_t destNeeded = YccPlanesSize(W, H);
    if (destSize < destNeeded || sourceSize < destNeeded / 4)
        return false;

    const int32_t sw = W / 2;
    // const_cast: PlaneRef serves both sides; the source is only read.
    uint8_t* src = const_cast<uint8_t*>(source);
    const ptrdiff_t sg = YccGroupSize(sw);
    const ptrdiff_t dg = YccGroupSize(W);

    DoublePlane({src, sg, true, sw}, {dest, dg, true, W}, W / 2, H / 2);
    DoublePlane({src + YccChroma1InGroup(sw), sg, false, sw}, {dest + YccChroma1InGroup(W), dg, false, W}, W / 4,
                H / 4);
    DoublePlane({src + YccChroma2InGroup(sw), sg, false, sw}, {dest + YccChroma2InGroup(W), dg, false, W}, W / 4,
                H / 4);
    return true;
}

} // namespace mivo
