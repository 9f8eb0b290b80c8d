// The layout of one level's luma/chroma samples (YccPlanes): H/2 row groups of 3 x W
// bytes, top to bottom, each holding two luma rows, then the half-width chroma 1 and
// chroma 2 rows of that row pair. W and H are the stored (landscape) size, both even.
#pragma once

#include <cstdint>

namespace mivo {

constexpr int64_t YccPlanesSize(int32_t W, int32_t H)
{
    return static_cast<int64_t>(W) * H / 2 * 3;
}

constexpr int64_t YccGroupSize(int32_t W)
{
    return 3 * static_cast<int64_t>(W);
}

// Offsets of the planes within a row group.
constexpr int64_t YccChroma1InGroup(int32_t W)
{
    return 2 * static_cast<int64_t>(W);
}

constexpr int64_t YccChroma2InGroup(int32_t W)
{
    return 2 * static_cast<int64_t>(W) + W / 2;
}

static_assert(YccPlanesSize(3072, 2048) == 9437184);
static_assert(YccChroma2InGroup(768) == 5 * 768 / 2);

} // namespace mivo
