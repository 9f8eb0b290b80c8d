// The pixel formula in 16-bit fixed point, so that the compiler can run it on many pixels
// at once. Every table is a product truncated toward zero; each has an exact fixed-point
// form t x k / 2^s, checked against the tables at compile time below.
#include "PixelRow.h"

#include "ColourTables.h"

#include <algorithm>
#include <cstddef>

namespace mivo {
namespace {

constexpr uint16_t MulHigh(uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>((static_cast<uint32_t>(a) * b) >> 16);
}

// |t| x k / 2^s, truncated, with the sign of t: the high half of (|t| << (16 - s)) x k.
template <int Shift, uint16_t K>
constexpr int16_t Term(int16_t t)
{
    const uint16_t m = MulHigh(static_cast<uint16_t>((t < 0 ? -t : t) << Shift), K);
    return static_cast<int16_t>(t < 0 ? -m : m);
}

constexpr int16_t kC1Zero = 156;
constexpr int16_t kC2Zero = 137;

constexpr int16_t LumaTerm(int16_t y) { return Term<6, 1391>(y); }
constexpr int16_t C1ToBlue(int16_t t) { return Term<3, 18169>(t); }
constexpr int16_t C2ToRed(int16_t t) { return Term<4, 7461>(t); }
// The green coefficients are negative; the terms are subtracted.
constexpr int16_t C1ToGreenNegated(int16_t t) { return Term<3, 3525>(t); }
constexpr int16_t C2ToGreenNegated(int16_t t) { return Term<5, 1899>(t); }

constexpr bool FixedFormsMatchTables()
{
    const ColourTables& t = kColourTables;
    for (int i = 0; i < 256; ++i) {
        const auto c1 = static_cast<int16_t>(i - kC1Zero);
        const auto c2 = static_cast<int16_t>(i - kC2Zero);
        if (LumaTerm(static_cast<int16_t>(i)) != t.luma[i] || C1ToBlue(c1) != t.c1ToBlue[i] ||
            C2ToRed(c2) != t.c2ToRed[i] || -C1ToGreenNegated(c1) != t.c1ToGreen[i] ||
            -C2ToGreenNegated(c2) != t.c2ToGreen[i])
            return false;
    }
    return true;
}
static_assert(FixedFormsMatchTables());

inline uint8_t Clamp(int16_t v)
{
    return static_cast<uint8_t>(std::clamp<int16_t>(v, 0, 255));
}

} // namespace

// Wider vector units make the row several times faster; the loader picks the best clone
// the processor has.
#if defined(__x86_64__) && defined(__GNUC__)
#define MIVO_VECTOR_CLONES __attribute__((target_clones("avx2", "sse4.2", "default")))
#else
#define MIVO_VECTOR_CLONES
#endif

MIVO_VECTOR_CLONES
void ConvertPixelRow(const uint8_t* luma, const uint8_t* c1, const uint8_t* c2, int32_t n, uint8_t* bgr)
{
    // Planar chunks first, which vectorise well, then interleaved.
    constexpr int32_t kChunk = 256;
    alignas(32) uint8_t blue[kChunk], green[kChunk], red[kChunk];
    for (int32_t x0 = 0; x0 < n; x0 += kChunk) {
        const int32_t m = std::min(kChunk, n - x0);
        for (int32_t i = 0; i < m; ++i) {
            const int16_t l = LumaTerm(luma[x0 + i]);
            const auto t1 = static_cast<int16_t>(c1[x0 + i] - kC1Zero);
            const auto t2 = static_cast<int16_t>(c2[x0 + i] - kC2Zero);
            blue[i] = Clamp(static_cast<int16_t>(l + C1ToBlue(t1)));
            green[i] = Clamp(static_cast<int16_t>(l - C1ToGreenNegated(t1) - C2ToGreenNegated(t2)));
            red[i] = Clamp(static_cast<int16_t>(l + C2ToRed(t2)));
        }
        uint8_t* out = bgr + 3 * static_cast<ptrdiff_t>(x0);
        for (int32_t i = 0; i < m; ++i) {
            out[3 * i] = blue[i];
            out[3 * i + 1] = green[i];
            out[3 * i + 2] = red[i];
        }
    }
}

} // namespace mivo
