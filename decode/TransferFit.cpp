// Fitting the inverse transfer: Chebyshev interpolation and small linear systems.
#include "TransferFit.h"

#include "PhotoYcc.h"

#include <cmath>
#include <utility>

namespace mivo {

namespace {

// Solves the n x n system m (rows of n coefficients and the right-hand side) by
// Gauss-Jordan elimination with partial pivoting.
template <int n>
void Solve(double (&m)[n][n + 1], double* out)
{
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        for (int k = 0; k <= n; ++k)
            std::swap(m[c][k], m[pivot][k]);
        // Rows above the pivot are cleared as well as those below, so the matrix ends diagonal and
        // one division per row gives the answer, with no back substitution.
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            // Starting at c is enough: the pivot row is already zero to the left of it.
            for (int k = c; k <= n; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int c = 0; c < n; ++c)
        out[c] = m[c][n] / m[c][c];
}

// The polynomial through (e, 2^(power e)) for the integer e of the range.
void FitExponents(double power, float* out)
{
    constexpr int n = kExponents;
    double m[n][n + 1];
    for (int r = 0; r < n; ++r) {
        const double e = kLowestExponent + r;
        double x = 1;
        // Row r holds the powers of e: for e = -3 they are 1, -3, 9, -27, 81.
        for (int c = 0; c < n; ++c, x *= e)
            m[r][c] = x;
        m[r][n] = std::pow(2.0, power * e);
    }
    double b[n];
    Solve(m, b);
    for (int c = 0; c < n; ++c)
        out[c] = static_cast<float>(b[c]);
}

PowerFit MakePowerFit()
{
    constexpr int n = kFitDegree + 1;
    const double power = 1.0 / ycc::kOetfPower - 2.0; // 2/9
    const double pi = std::acos(-1.0);
    double cheb[n] = {};
    for (int j = 0; j < n; ++j) {
        const double theta = pi * (j + 0.5) / n;
        // The node t = cos(theta) becomes m = (t + 3) / 2, the inverse of t = 2m - 3, so m stays
        // within [1, 2].
        const double f = std::pow(1.5 + 0.5 * std::cos(theta), power);
        for (int k = 0; k < n; ++k)
            cheb[k] += 2.0 / n * f * std::cos(k * theta);
    }
    // The loop weighted every coefficient by 2 / n, but the constant term's weight is 1 / n.
    cheb[0] /= 2;
    // Chebyshev polynomials to powers of t: T0 = 1, T1 = t, Tk = 2t Tk-1 - Tk-2.
    double tk[n][n] = {};
    tk[0][0] = 1;
    tk[1][1] = 1;
    for (int k = 2; k < n; ++k)
        for (int i = 0; i < n; ++i)
            tk[k][i] = (i > 0 ? 2 * tk[k - 1][i - 1] : 0) - tk[k - 2][i];
    PowerFit fit{};
    for (int i = 0; i < n; ++i) {
        double a = 0;
        for (int k = 0; k < n; ++k)
            a += cheb[k] * tk[k][i];
        fit.a[i] = static_cast<float>(a);
    }
    FitExponents(power, fit.b);
    return fit;
}

} // namespace

const PowerFit& TransferPowerFit()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const PowerFit fit = MakePowerFit();
    return fit;
}

SegmentFit MakeSegmentFit(double scale)
{
    const double pi = std::acos(-1.0);
    SegmentFit fit{};
    for (int e = kLowestExponent; e <= kHighestExponent; ++e) {
        for (int j = 0; j < 4; ++j) {
            double m[4][5];
            for (int r = 0; r < 4; ++r) {
                const double u = 0.5 * std::cos(pi * (r + 0.5) / 4);
                // Quarter j of the octave, with u = 0 at its middle: e = 0, j = 1 covers 1.25 to
                // 1.5 and u = 0 gives 1.375.
                const double x = std::ldexp(1 + (j + 0.5 + u) / 4, e);
                double power = 1;
                for (int c = 0; c < 4; ++c, power *= u)
                    m[r][c] = power;
                m[r][4] = scale * std::pow(x, 1.0 / ycc::kOetfPower);
            }
            double coef[4];
            Solve(m, coef);
            // 127 + e is the biased float exponent, so this matches the top bits of x modulo 32.
            // The 20 segments number 496 to 515 and land in slots 16 to 31, then 0 to 3, without
            // collision; slots 4 to 15 stay zero.
            const int slot = ((127 + e) * 4 + j) % kSlots;
            for (int c = 0; c < 4; ++c)
                fit.c[c][slot] = static_cast<float>(coef[c]);
        }
    }
    return fit;
}

} // namespace mivo
