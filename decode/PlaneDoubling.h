// Doubles the width and height of each plane of a level: Base to 4Base, 4Base to 16Base.
#pragma once

#include <cstdint>

namespace mivo {

// source: the lower level's YccPlanes, (W/2) x (H/2) pixels; dest: W x H pixels, a separate
// buffer that is written whole. W and H are the target's stored size, multiples of 4.
// Returns false, writing nothing, when the buffer lengths do not fit W and H.
[[nodiscard]] bool InterpolatePlanes(const uint8_t* source, int32_t sourceSize, uint8_t* dest, int32_t destSize,
                                     int32_t W, int32_t H);

} // namespace mivo
