// The ICC profiles and descriptions the image files carry, made with lcms2 once per
// process.
#pragma once

#include "ColourOutput.h"

#include <cstdint>
#include <span>
#include <string>

namespace mivo {

// What an output file says about its colour.
enum class ColourTag {
    None,         // BMP: the bitmap as it is
    Srgb,         // display and roll-off
    LinearRec709, // scene-linear, Rec.709 primaries, D65, gamma 1.0
};

ColourTag TagFor(ColourMode mode);

// ICC v2.1 matrix/TRC profiles, for the widest range of readers. Empty when lcms2
// could not make one (never seen; the writer then fails the file).
std::span<const uint8_t> SrgbProfile();
std::span<const uint8_t> LinearRec709Profile();
std::span<const uint8_t> ProfileFor(ColourTag tag);

// The profile's own description, and the text a linear file carries in its
// description field: the encoding of its samples.
inline constexpr const char* kLinearProfileName = "Linear Rec.709 (D65, gamma 1.0)";
std::string LinearScaleText(SampleDepth depth);

} // namespace mivo
