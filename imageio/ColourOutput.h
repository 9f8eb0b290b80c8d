// The colour of an output file: the rendering (display tables, roll-off, scene-linear),
// its sample depth, and which combinations each file format can carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivo {

enum class ImageFormat;

enum class ColourMode {
    Display, // the colour tables' pixels, exactly as the viewer shows them
    Rolloff, // display sRGB from the float decode, highlights rolled off instead of clipped
    Linear,  // scene-referred linear Rec.709, the whole encoded range
};

enum class SampleDepth { Eight, Sixteen, Float };

// "display", "rolloff", "linear"; "8", "16", "float".
std::optional<ColourMode> ParseColourMode(std::string_view name);
std::optional<SampleDepth> ParseSampleDepth(std::string_view name);
std::string_view ColourModeName(ColourMode mode);
std::string_view SampleDepthName(SampleDepth depth);

// 8 bits for display and roll-off, 16 for linear.
SampleDepth DefaultDepth(ColourMode mode);

// Empty when the format can be written in that colour and depth, else why not, in
// plain words for a usage error.
std::string CheckColourOutput(ImageFormat format, ColourMode mode, SampleDepth depth);

int BytesPerSample(SampleDepth depth);

} // namespace mivo
