// Turns the luma/chroma planes of one level into RGB samples beyond the 8-bit bitmap:
// scene-linear Rec.709 (16-bit half scale or float), or display sRGB with a highlight
// roll-off instead of the colour tables' clip (8 or 16 bits). Chroma is doubled with
// the bitmap's siting but without its truncation, unless asked to truncate.
#pragma once

#include "PhotoYcc.h"

#include <cstdint>

namespace mivo {

enum class RgbEncoding : uint8_t {
    Linear16,    // round(65535 x clamp(L, 0, 2) / 2): white 32768, 2.0 at 65535
    LinearFloat, // L as decoded, negatives and values above 1 kept
    Rolloff8,    // round(255 x rolloff(E))
    Rolloff16,   // round(65535 x rolloff(E))
};

constexpr int BytesPerSample(RgbEncoding e)
{
    switch (e) {
    case RgbEncoding::Rolloff8: return 1;
    case RgbEncoding::Linear16:
    case RgbEncoding::Rolloff16: return 2;
    case RgbEncoding::LinearFloat: return 4;
    }
    return 1;
}

struct RgbConversion {
    RgbEncoding encoding = RgbEncoding::Linear16;
    double kneeClip = ycc::kDefaultKneeClip; // e_clip of the roll-off, 1..1.3584
    // Chroma means rounded down as in the bitmap path, for comparisons with it.
    bool truncatedChroma = false;
};

// Bytes of a picture of width x height: rows of width R, G, B samples, no padding.
constexpr int64_t RgbPictureSize(int32_t width, int32_t height, RgbEncoding e)
{
    return static_cast<int64_t>(width) * height * 3 * BytesPerSample(e);
}

// width and height are the picture's, after orientation. out receives the picture top
// row first, samples in the machine's byte order. Returns false, writing nothing, when
// the sizes do not fit together or the knee is outside 1..1.3584.
[[nodiscard]] bool ConvertYccToRgb(const uint8_t* planes, int64_t planesSize, uint8_t orientation, int32_t width,
                     int32_t height, const RgbConversion& conversion, void* out, int64_t outSize);

// The fast inverse transfer the stage uses on this processor (polynomial fits), for tests.
float FastLinearFromVideo(float v);

} // namespace mivo
