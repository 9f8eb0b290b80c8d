// The rule for every large buffer: it grows, to exactly the size needed, only when it is
// too small, and is never zeroed. A failed allocation is a result, never an exception.
#pragma once

#include "FreshBuffers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace mivo {

// The old contents are dropped before the larger buffer is allocated, to keep the peak
// down. Returns false when the allocation fails; the buffer is then empty (capacity 0).
[[nodiscard]] inline bool GrowBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& capacity, int32_t size)
{
    if (buffer && capacity >= size)
        return true;
    buffer.reset();
    capacity = 0;
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!buffer)
        return false;
    AdviseFreshBuffer(buffer.get(), static_cast<size_t>(size));
    capacity = size;
    return true;
}

// Grows like GrowBuffer, but the first `keep` bytes survive, and a failed allocation
// leaves the old buffer as it was.
[[nodiscard]] inline bool GrowBufferKeeping(std::unique_ptr<uint8_t[]>& buffer, int32_t& capacity, int32_t size,
                                            int32_t keep)
{
    if (buffer && capacity >= size)
        return true;
    std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!larger)
        return false;
    AdviseFreshBuffer(larger.get(), static_cast<size_t>(size));
    if (buffer && keep > 0)
        std::memcpy(larger.get(), buffer.get(), static_cast<size_t>(std::min(keep, capacity)));
    buffer = std::move(larger);
    capacity = size;
    return true;
}

} // namespace mivo
