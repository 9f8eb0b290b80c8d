// Columns of the luma/chroma planes turned into rows, for pictures stored turned: the
// conversions then run along the rows as for upright ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

// Where one band of stored columns goes: luma columns [x0, x0 + n) into n rows of sh
// bytes, lumaStride apart, and columns [k0, k0 + m) of each chroma plane into m rows of
// sh / 2 bytes, chromaStride apart: row j holds column x0 + j (k0 + j) from the stored
// top down, or from the bottom up.
struct TurnedBand {
    int32_t x0 = 0;
    int32_t n = 0;
    int32_t k0 = 0;
    int32_t m = 0;
    uint8_t* luma = nullptr;
    ptrdiff_t lumaStride = 0;
    uint8_t* chroma[2] = {nullptr, nullptr};
    ptrdiff_t chromaStride = 0;
};

// Turns the band of the planes of a stored sw x sh picture (both even) into its rows, from
// the stored bottom up where up: blocks of sixteen rows at a time, so that each source
// line is read once a band and each row of the result written in runs.
void TransposeBand(const uint8_t* planes, int32_t sw, int32_t sh, bool up, const TurnedBand& band);

} // namespace mivo
