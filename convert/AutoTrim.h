// Crops a DibImage in place to the rectangle of its content pixels.
#pragma once

#include <cstdint>
#include <optional>

namespace mivo {

// The trim levels a user may choose (the dialog and mivo-convert both refuse others), and
// the one a run takes unless told otherwise.
inline constexpr int32_t kMinTrimLevel = 0;
inline constexpr int32_t kMaxTrimLevel = 32;
inline constexpr int32_t kDefaultTrimLevel = 8;

// Background is near-white (all three components 192 or more) or near-black (the bitwise
// OR of the components is trimLevel or less); every other pixel is content.
constexpr bool IsContentPixel(uint8_t blue, uint8_t green, uint8_t red, int32_t trimLevel)
{
    constexpr int kNearWhite = 192;
    return (blue & green & red) < kNearWhite && (blue | green | red) > trimLevel;
}

// dib: the DibImage, dibSize: its bytes in use (header included), updated on a crop.
// Returns 1 when the picture holds a content pixel (cropped to the content rectangle, or
// left as it was when that is the whole picture), 0 when it holds none; then nothing
// changes. The rows start at byte 54, whatever the header's pixel-offset field holds; a
// header that is not a 24-bit one, or describes more rows than dibSize holds, counts as
// no content.
[[nodiscard]] int AutoTrim(uint8_t* dib, int32_t& dibSize, int32_t trimLevel);

// The rectangle AutoTrim would crop to, as displayed (row 0 at the top); none when the
// picture holds no content pixel or AutoTrim would refuse its header.
struct TrimRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};
[[nodiscard]] std::optional<TrimRect> FindTrimRect(const uint8_t* dib, int32_t dibSize, int32_t trimLevel);

} // namespace mivo
