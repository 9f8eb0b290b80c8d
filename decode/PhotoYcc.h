// PhotoYCC codes as scene light: the published encoding constants, the video-to-linear
// transfer extended both ways, and the highlight roll-off of the display rendering.
// These are the plain double-precision forms; the conversion stage (YccToRgb) uses fast
// equivalents that its tests hold against them.
#pragma once

#include <cmath>

namespace mivo::ycc {

// Y8 = (255 / 1.402) Y': luma code 255 is OETF(2.0), 200 % white.
inline constexpr double kVideoPerLumaCode = 1.402 / 255.0;
inline constexpr double kC1Scale = 111.40;
inline constexpr double kC1Zero = 156.0;
inline constexpr double kC2Scale = 135.64;
inline constexpr double kC2Zero = 137.0;
// BT.601 luma weights: G' = (Y' - 0.299 R' - 0.114 B') / 0.587.
inline constexpr double kGreenPerC1 = 0.114 / 0.587;
inline constexpr double kGreenPerC2 = 0.299 / 0.587;

// The Rec.709 transfer with the encoder's own constants (not BT.2020's exact ones).
inline constexpr double kOetfScale = 1.099;
inline constexpr double kOetfOffset = 0.099;
inline constexpr double kOetfPower = 0.45;
inline constexpr double kOetfSlope = 4.5;
inline constexpr double kVideoJoint = 0.081; // where the inverse switches branch

// The display rendering that the colour tables implement: E = (1.3584 / 1.402) V'.
inline constexpr double kDisplayPerVideo = 1.3584 / 1.402;
// e_clip of the roll-off: 1 is the tables' plain clip, 1.3584 (neutral code 255) the default.
inline constexpr double kMinKneeClip = 1.0;
inline constexpr double kMaxKneeClip = 1.3584;
inline constexpr double kDefaultKneeClip = 1.3584;

struct Video {
    double r, g, b;
};

// R'G'B' of a luma code and chroma codes (fractional codes allowed: interpolated chroma).
constexpr Video VideoFromCodes(double y8, double c1Code, double c2Code)
{
    const double y = y8 * kVideoPerLumaCode;
    const double c1 = (c1Code - kC1Zero) / kC1Scale;
    const double c2 = (c2Code - kC2Zero) / kC2Scale;
    return {y + c2, y - kGreenPerC1 * c1 - kGreenPerC2 * c2, y + c1};
}

// Inverse OETF, power law above 1 and odd mirror below 0.
inline double LinearFromVideo(double v)
{
    const double a = std::fabs(v);
    const double l = a < kVideoJoint ? a / kOetfSlope : std::pow((a + kOetfOffset) / kOetfScale, 1.0 / kOetfPower);
    return v < 0 ? -l : l;
}

// The BT.2390-style cubic above the knee e_k = (3 - e_clip) / 2: identity below it,
// 1 from e_clip on, 0 for negative E.
constexpr double RolloffDisplay(double e, double eClip)
{
    const double knee = (3.0 - eClip) / 2.0;
    if (e <= 0)
        return 0;
    if (e <= knee)
        return e;
    if (e >= eClip)
        return 1;
    const double s = 1.0 - (e - knee) / (eClip - knee);
    return knee + (1.0 - knee) * (1.0 - s * s * s);
}

} // namespace mivo::ycc
