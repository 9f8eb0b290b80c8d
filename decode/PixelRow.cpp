// The pixel formula in 16-bit fixed point, so that the compiler can run it on many pixels
// at once. Every table is a product truncated toward zero; each has an exact fixed-point
// form t x k / 2^s, checked against the tables at compile time below.
#include "PixelRow.h"

#include "ColourTables.h"
#include "TargetClones.h"

#include <algorithm>
#include <cstddef>

#if MIVO_X86_VECTORS
#include <immintrin.h>
#endif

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

// The plain form; the compiler vectorises its first loop.
void ConvertPixelRowPlain(const uint8_t* luma, const uint8_t* c1, const uint8_t* c2, int32_t n, uint8_t* bgr)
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

#if MIVO_X86_VECTORS

// The same fixed-point forms on sixteen pixels at once: |t| shifted, the high half of
// its product with k, the sign put back. Packing to bytes with unsigned saturation is
// the clamp to 0..255.
template <int Shift, uint16_t K>
MIVO_TARGET("avx2") inline __m256i TermAvx2(__m256i t)
{
    const __m256i m = _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_abs_epi16(t), Shift), _mm256_set1_epi16(static_cast<int16_t>(K)));
    return _mm256_sign_epi16(m, t);
}

MIVO_TARGET("avx2") inline __m128i PackClamped(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

MIVO_TARGET("avx2") void ConvertPixelRowAvx2(const uint8_t* luma, const uint8_t* c1, const uint8_t* c2,
                                                         int32_t n, uint8_t* bgr)
{
    // Byte shuffles that interleave sixteen blue, green and red bytes into 48 bytes of
    // pixels: output byte p takes pixel p / 3 of channel p % 3 (-1: none).
    alignas(16) static constexpr int8_t kSpread[3][3][16] = {
        {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
         {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
         {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
        {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
         {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
         {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
        {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
         {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
         {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
    };
    // kSpread[k][c]: output block k from channel c (0 blue, 1 green, 2 red).
    const __m256i c1Zero = _mm256_set1_epi16(kC1Zero);
    const __m256i c2Zero = _mm256_set1_epi16(kC2Zero);
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)));
        const __m256i t1 = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + x))), c1Zero);
        const __m256i t2 = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c2 + x))), c2Zero);
        const __m256i l = _mm256_mulhi_epu16(_mm256_slli_epi16(y, 6), _mm256_set1_epi16(1391));
        const __m128i blue = PackClamped(_mm256_add_epi16(l, TermAvx2<3, 18169>(t1)));
        const __m128i green =
            PackClamped(_mm256_sub_epi16(_mm256_sub_epi16(l, TermAvx2<3, 3525>(t1)), TermAvx2<5, 1899>(t2)));
        const __m128i red = PackClamped(_mm256_add_epi16(l, TermAvx2<4, 7461>(t2)));
        uint8_t* out = bgr + 3 * static_cast<ptrdiff_t>(x);
        for (int k = 0; k < 3; ++k) {
            const __m128i v = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(blue, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread[k][0]))),
                             _mm_shuffle_epi8(green, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread[k][1])))),
                _mm_shuffle_epi8(red, _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread[k][2]))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v);
        }
    }
    if (x < n)
        ConvertPixelRowPlain(luma + x, c1 + x, c2 + x, n - x, bgr + 3 * static_cast<ptrdiff_t>(x));
}

using ConvertPixelRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*);
ConvertPixelRowFn ChooseConvertPixelRow()
{
    return MIVO_CPU_HAS("avx2") ? ConvertPixelRowAvx2 : ConvertPixelRowPlain;
}

#endif

} // namespace

void ConvertPixelRow(const uint8_t* luma, const uint8_t* c1, const uint8_t* c2, int32_t n, uint8_t* bgr)
{
#if MIVO_X86_VECTORS
    static const ConvertPixelRowFn convert = ChooseConvertPixelRow();
    convert(luma, c1, c2, n, bgr);
#else
    ConvertPixelRowPlain(luma, c1, c2, n, bgr);
#endif
}

} // namespace mivo
