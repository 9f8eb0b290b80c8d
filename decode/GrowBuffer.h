// The rule for every large buffer: it grows, to exactly the size needed, only when it is
// too small, and is never zeroed.
#pragma once

#include <cstdint>
#include <memory>

namespace mivo {

inline void GrowBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& capacity, int32_t size)
{
    if (buffer && capacity >= size)
        return;
    buffer.reset(); // freed before the larger one is allocated, to keep the peak down
    buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    capacity = size;
}

} // namespace mivo
