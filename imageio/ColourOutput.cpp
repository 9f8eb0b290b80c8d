// Which format carries which colour: PNG 8/16, TIFF 8/16/float, JPEG 8, BMP 8; display
// colour is the 8-bit bitmap itself, float is for linear only, and linear needs a
// format that keeps its range (16-bit PNG or TIFF, float TIFF).
#include "ColourOutput.h"

#include "ImageFormat.h"

#include "TextCase.h"

namespace mivo {

// Translates colour and depth names to enum values and back, and decides which format, colour and
// depth go together. The functions share no state and can be called in any order. Parsing gives
// nullopt for an unknown name, leaving the error to the caller; "Roll-off" is accepted but is
// written back as "rolloff".
std::optional<ColourMode> ParseColourMode(std::string_view name)
{
    if (EqualsIgnoringCase(name, "display"))
        return ColourMode::Display;
    if (EqualsIgnoringCase(name, "rolloff") || EqualsIgnoringCase(name, "roll-off"))
        return ColourMode::Rolloff;
    if (EqualsIgnoringCase(name, "linear"))
        return ColourMode::Linear;
    return std::nullopt;
}

// The numbers must match exactly, so "08" is refused; letter case matters only for "float", where
// it is ignored.
std::optional<SampleDepth> ParseSampleDepth(std::string_view name)
{
    if (name == "8")
        return SampleDepth::Eight;
    if (name == "16")
        return SampleDepth::Sixteen;
    if (EqualsIgnoringCase(name, "float"))
        return SampleDepth::Float;
    return std::nullopt;
}

std::string_view ColourModeName(ColourMode mode)
{
    switch (mode) {
    case ColourMode::Display: return "display";
    case ColourMode::Rolloff: return "rolloff";
    case ColourMode::Linear: return "linear";
    }
    // Reached only by a value outside the enum.
    return "";
}

std::string_view SampleDepthName(SampleDepth depth)
{
    switch (depth) {
    case SampleDepth::Eight: return "8";
    case SampleDepth::Sixteen: return "16";
    case SampleDepth::Float: return "float";
    }
    return "";
}

// Each default passes the depth rules in CheckColourOutput: display takes nothing but 8 bits, and
// linear refuses 8.
SampleDepth DefaultDepth(ColourMode mode)
{
    return mode == ColourMode::Linear ? SampleDepth::Sixteen : SampleDepth::Eight;
}

int BytesPerSample(SampleDepth depth)
{
    // Counts one channel: an RGB pixel at 16 bits takes 3 x 2 = 6 bytes.
    switch (depth) {
    case SampleDepth::Eight: return 1;
    case SampleDepth::Sixteen: return 2;
    case SampleDepth::Float: return 4;
    }
    return 1;
}

namespace {

bool FormatHolds(ImageFormat format, SampleDepth depth)
{
    switch (format) {
    case ImageFormat::Png: return depth != SampleDepth::Float;
    case ImageFormat::Tiff: return true;
    case ImageFormat::Jpeg:
    case ImageFormat::Bmp: return depth == SampleDepth::Eight;
    }
    return false;
}

std::string FormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Jpeg: return "JPEG";
    }
    return "";
}

} // namespace

// The first broken rule supplies the message, so the order decides what the user reads: linear BMP
// at 8 bits breaks the depth rule too, but is told about BMP.
std::string CheckColourOutput(ImageFormat format, ColourMode mode, SampleDepth depth)
{
    const std::string name = FormatName(format);
    if (format == ImageFormat::Bmp && mode != ColourMode::Display)
        return "BMP holds the display bitmap only; use --colour display, or PNG or TIFF for --colour " +
               std::string(ColourModeName(mode));
    if (format == ImageFormat::Jpeg && mode == ColourMode::Linear)
        return "JPEG cannot hold linear colour (8 bits band); use PNG or TIFF for --colour linear";
    if (mode == ColourMode::Linear && depth == SampleDepth::Eight)
        return "linear colour needs --depth 16 or float: 8 bits cannot keep its range";
    if (mode == ColourMode::Display && depth != SampleDepth::Eight)
        return "display colour is the 8-bit bitmap; use --colour rolloff or linear for --depth " +
               std::string(SampleDepthName(depth));
    // Display with float was refused just above, so this catches roll-off.
    if (depth == SampleDepth::Float && mode != ColourMode::Linear)
        return "--depth float is for --colour linear only";
    // Two cases are left to fail here: JPEG with roll-off at 16 bits, and PNG with linear float.
    if (!FormatHolds(format, depth))
        return name + " cannot hold --depth " + std::string(SampleDepthName(depth)) +
               " (PNG 8 or 16, TIFF 8, 16 or float, JPEG and BMP 8)";
    return {};
}

} // namespace mivo
