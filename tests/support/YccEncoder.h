// The forward PhotoYCC encoding, for tests: scene-linear Rec.709 RGB to unrounded codes,
// written straight from the published equations.
#pragma once

namespace mivo::testpack {

// Rec.709 OETF with the encoder's constants, odd mirror below 0.
double VideoFromLinear(double l);

struct YccCodes {
    double y, c1, c2; // unrounded 8-bit codes
};

YccCodes EncodeLinear(double r, double g, double b);

} // namespace mivo::testpack
