// Turns the luma/chroma planes of one level into a DibImage, turned by the orientation code.
#pragma once

#include "ColourTables.h"

#include <cstddef>
#include <cstdint>

namespace mivo {

// The five colour tables (ColourTables.h).
const ColourTables& YccColourTables();

// Widest stored picture the chroma line buffers hold.
inline constexpr int32_t kMaxStoredWidth = 6144;

// width and height are the bitmap's, after orientation. planesSize and dibSize are the
// lengths of the two buffers. Returns false, writing nothing, when the sizes do not fit
// together (the callers pass level sizes, so this guards against our own mistakes).
[[nodiscard]] bool ConvertYccToDib(const uint8_t* planes, int32_t planesSize, uint8_t orientation, int32_t width,
                                   int32_t height, uint8_t* dib, int32_t dibSize, int32_t pixelOffset, int32_t stride);

// Rows [first, first + count) of the same picture as displayed, top row first: blue,
// green, red bytes, as ConvertYccToDib puts them into the bitmap, each row outStride
// after the one above (negative for rows stored bottom up, as the bitmap's are). So a writer can convert a band at a time (on several threads)
// without a bitmap of the whole picture. False, writing nothing, when the sizes or the
// rows do not fit.
[[nodiscard]] bool ConvertYccRows(const uint8_t* planes, int32_t planesSize, uint8_t orientation, int32_t width,
                                  int32_t height, int32_t first, int32_t count, uint8_t* out, ptrdiff_t outStride);

} // namespace mivo
