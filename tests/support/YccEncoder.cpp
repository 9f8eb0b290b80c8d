// Rec.709 OETF, BT.601 luma, then the PhotoYCC scales and offsets.
#include "YccEncoder.h"

#include <cmath>

namespace mivo::testpack {

double VideoFromLinear(double l)
{
    const double a = std::fabs(l);
    const double v = a < 0.018 ? 4.5 * a : 1.099 * std::pow(a, 0.45) - 0.099;
    return l < 0 ? -v : v;
}

YccCodes EncodeLinear(double r, double g, double b)
{
    const double rv = VideoFromLinear(r);
    const double gv = VideoFromLinear(g);
    const double bv = VideoFromLinear(b);
    const double y = 0.299 * rv + 0.587 * gv + 0.114 * bv;
    return {255.0 / 1.402 * y, 111.40 * (bv - y) + 156, 135.64 * (rv - y) + 137};
}

} // namespace mivo::testpack
