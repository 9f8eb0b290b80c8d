// The decode driver's pictures of a pack, as RGB rows top first, for comparing with what
// the plugin and the thumbnailer give.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mivo::test {

struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb; // width x 3 bytes a row, no padding

    const uint8_t* Row(int32_t y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
};

// The picture the driver builds at `level` (1..5) of the pack; empty when it cannot.
RgbPicture DriverPicture(std::span<const uint8_t> pack, int level);

} // namespace mivo::test
