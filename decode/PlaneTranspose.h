// Columns of the luma/chroma planes turned into rows, for pictures stored turned: the
// conversions then run along the rows as for upright ones.
#pragma once

#include "YccPlanes.h"

#include <cstddef>
#include <cstdint>

namespace mivo {

// Source rows in pairs: row i at base + (i / 2) x pairStride + (i % 2) x second. Luma
// rows pair up inside a row group; a chroma plane's rows are one group apart.
struct RowPairs {
    const uint8_t* base;
    ptrdiff_t pairStride;
    ptrdiff_t second;
    const uint8_t* Row(int32_t i) const { return base + (i >> 1) * pairStride + (i & 1) * second; }
};

// The luma rows of a stored sw x sh picture, top first, or bottom first where up.
inline RowPairs LumaPlaneRows(const uint8_t* planes, int32_t sw, int32_t sh, bool up)
{
    const ptrdiff_t groupSize = YccGroupSize(sw);
    const ptrdiff_t lastGroup = (sh / 2 - 1) * groupSize;
    return up ? RowPairs{planes + lastGroup + sw, -groupSize, -static_cast<ptrdiff_t>(sw)}
              : RowPairs{planes, groupSize, sw};
}

// The rows of chroma plane 1 or 2, one a group, top first, or bottom first where up.
inline RowPairs ChromaPlaneRows(const uint8_t* planes, int32_t sw, int32_t sh, int plane, bool up)
{
    const ptrdiff_t groupSize = YccGroupSize(sw);
    const ptrdiff_t offset = plane == 1 ? YccChroma1InGroup(sw) : YccChroma2InGroup(sw);
    const ptrdiff_t lastGroup = (sh / 2 - 1) * groupSize;
    return up ? RowPairs{planes + lastGroup + offset, -2 * groupSize, -groupSize}
              : RowPairs{planes + offset, 2 * groupSize, groupSize};
}

// Columns [x0, x0 + n) of `count` source rows into n rows of `count` bytes, t[j][i] =
// row(i)[x0 + j]; t's rows are tStride apart. Blocks of sixteen by sixteen bytes, so
// that each source line is read once and each row of t written in runs.
void TransposeColumns(RowPairs rows, int32_t count, int32_t x0, int32_t n, uint8_t* t, ptrdiff_t tStride);

} // namespace mivo
