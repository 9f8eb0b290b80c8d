// The rule for every large buffer, the decoder's here and the writers' BigBuffer: it
// grows, to exactly the size needed, only when it is too small, and is never zeroed. A
// failed allocation is a result, never an exception: the grow returns false and the
// buffer is as it was before the call, its bytes and its capacity.
#pragma once

#include "FreshBuffers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace mivo {

// The first `keep` bytes survive a grow; the rest of the old contents do not. The larger
// buffer is allocated before the old one goes, so that a failure leaves it.
[[nodiscard]] inline bool GrowBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& capacity, int32_t size,
                                     int32_t keep = 0)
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
