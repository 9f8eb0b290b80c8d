// Converts one row of luma and full-width chroma into blue, green, red pixels.
#pragma once

#include <cstdint>

namespace mivo {

// n pixels from luma[n], c1[n], c2[n] into bgr[3n]; the result equals the colour tables'.
void ConvertPixelRow(const uint8_t* luma, const uint8_t* c1, const uint8_t* c2, int32_t n, uint8_t* bgr);

} // namespace mivo
