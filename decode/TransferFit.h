// The curve fits behind the float stage's inverse transfer: the coefficients are worked
// out once, in double precision, when the stage first needs them.
#pragma once

namespace mivo {

// Above the joint L = x^(20/9) with x = (|V'| + 0.099) / 1.099, taken as x^2 x^(2/9) and,
// with x = m 2^e (m in [1, 2)), x^(2/9) = m^(2/9) 2^(2e/9). m^(2/9) is a degree-6
// polynomial through the Chebyshev nodes of [1, 2] (relative error 3e-7 in float);
// 2^(2e/9) is the degree-4 polynomial in e through its five values, exact at e = -3 .. 1,
// all that code triples give (x from 0.16 to 2.2). In all, within 1e-6 of the power law
// up to L = 2, a thirtieth of a 16-bit code at half scale; the tests measure it.
inline constexpr int kFitDegree = 6;
inline constexpr int kLowestExponent = -3;
inline constexpr int kHighestExponent = 1;
inline constexpr int kExponents = kHighestExponent - kLowestExponent + 1;

struct PowerFit {
    float a[kFitDegree + 1]; // in t = 2m - 3
    float b[kExponents];     // 2^(2e/9) as a polynomial in e
};

// Made on the first call, then shared.
const PowerFit& TransferPowerFit();

// The same curve in the form for processors with AVX-512: scale x^(20/9) as a cubic on
// each quarter octave of x, 20 segments for e = -3 .. 1. A lane's segment is the top
// bits of x (exponent and two mantissa bits) modulo 32, which picks its coefficients
// out of two registers with one permute each; no gathers. Interpolated at the
// Chebyshev nodes, the relative error is below 1e-6.
inline constexpr int kSlots = 32;
inline constexpr int kSegmentBits = 21; // mantissa bits below the two that pick the quarter

struct SegmentFit {
    alignas(64) float c[4][kSlots]; // in u, the place within the segment, -0.5 .. 0.5
};

SegmentFit MakeSegmentFit(double scale);

} // namespace mivo
