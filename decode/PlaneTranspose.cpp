// Blocked byte transposes of plane columns.
#include "PlaneTranspose.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo {
namespace {

// Sixteen rows of sixteen bytes, from column x0 of rows i0.., turned into sixteen rows of
// out (outStride apart), from column i0: out[j][i] = row i, column j. Four rounds of
// byte, word, double-word and quad-word interleaving.
#if defined(__SSE2__)
inline __attribute__((always_inline)) void Transpose16(RowPairs rows, int32_t i0, int32_t x0, uint8_t* out,
                                                       ptrdiff_t outStride)
{
    __m128i a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.Row(i0 + i) + x0));
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[2 * i + 1] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int j = 0; j < 4; ++j) {
        a[4 * j] = _mm_unpacklo_epi16(b[4 * j], b[4 * j + 2]);
        a[4 * j + 1] = _mm_unpackhi_epi16(b[4 * j], b[4 * j + 2]);
        a[4 * j + 2] = _mm_unpacklo_epi16(b[4 * j + 1], b[4 * j + 3]);
        a[4 * j + 3] = _mm_unpackhi_epi16(b[4 * j + 1], b[4 * j + 3]);
    }
    for (int q = 0; q < 2; ++q) {
        for (int m = 0; m < 4; ++m) {
            b[8 * q + 2 * m] = _mm_unpacklo_epi32(a[8 * q + m], a[8 * q + 4 + m]);
            b[8 * q + 2 * m + 1] = _mm_unpackhi_epi32(a[8 * q + m], a[8 * q + 4 + m]);
        }
    }
    uint8_t* o = out + i0;
    for (int p = 0; p < 8; ++p) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (2 * p) * outStride), _mm_unpacklo_epi64(b[p], b[8 + p]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (2 * p + 1) * outStride), _mm_unpackhi_epi64(b[p], b[8 + p]));
    }
}
#else
inline void Transpose16(RowPairs rows, int32_t i0, int32_t x0, uint8_t* out, ptrdiff_t outStride)
{
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            out[j * outStride + i0 + i] = rows.Row(i0 + i)[x0 + j];
}
#endif

} // namespace

void TransposeColumns(RowPairs rows, int32_t count, int32_t x0, int32_t n, uint8_t* t, ptrdiff_t tStride)
{
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
#if defined(__SSE2__)
        // The rows come from all over the planes, which no hardware prefetcher foresees:
        // ask for the block of rows after next while this one is turned.
        if (i + 48 <= count)
            for (int k = 0; k < 16; ++k)
                for (int32_t j = 0; j < n; j += 64)
                    _mm_prefetch(reinterpret_cast<const char*>(rows.Row(i + 32 + k) + x0 + j), _MM_HINT_T0);
#endif
        int32_t j = 0;
        for (; j + 16 <= n; j += 16)
            Transpose16(rows, i, x0 + j, t + j * tStride, tStride);
        for (; j < n; ++j)
            for (int k = 0; k < 16; ++k)
                t[j * tStride + i + k] = rows.Row(i + k)[x0 + j];
    }
    for (; i < count; ++i) {
        const uint8_t* r = rows.Row(i) + x0;
        for (int32_t j = 0; j < n; ++j)
            t[j * tStride + i] = r[j];
    }
}

} // namespace mivo
