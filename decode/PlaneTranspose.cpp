// Blocked byte transposes of plane columns.
#include "PlaneTranspose.h"

#include "TargetClones.h"
#include "YccPlanes.h"

#if MIVO_X86_VECTORS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo {
namespace {

constexpr int kBlockRows = 16;

// Sixteen rows of sixteen bytes, from column j of rows r[0..15], turned into sixteen rows
// of out (outStride apart): out[c][k] = r[k][j + c]. Four rounds of byte, word,
// double-word and quad-word interleaving.
#if defined(__SSE2__)
inline __attribute__((always_inline)) void Transpose16(const uint8_t* const* r, int32_t j, uint8_t* out,
                                                       ptrdiff_t outStride)
{
    __m128i a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[i] + j));
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[2 * i + 1] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int k = 0; k < 4; ++k) {
        a[4 * k] = _mm_unpacklo_epi16(b[4 * k], b[4 * k + 2]);
        a[4 * k + 1] = _mm_unpackhi_epi16(b[4 * k], b[4 * k + 2]);
        a[4 * k + 2] = _mm_unpacklo_epi16(b[4 * k + 1], b[4 * k + 3]);
        a[4 * k + 3] = _mm_unpackhi_epi16(b[4 * k + 1], b[4 * k + 3]);
    }
    for (int q = 0; q < 2; ++q) {
        for (int m = 0; m < 4; ++m) {
            b[8 * q + 2 * m] = _mm_unpacklo_epi32(a[8 * q + m], a[8 * q + 4 + m]);
            b[8 * q + 2 * m + 1] = _mm_unpackhi_epi32(a[8 * q + m], a[8 * q + 4 + m]);
        }
    }
    for (int p = 0; p < 8; ++p) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * p) * outStride), _mm_unpacklo_epi64(b[p], b[8 + p]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * p + 1) * outStride), _mm_unpackhi_epi64(b[p], b[8 + p]));
    }
}
#else
inline void Transpose16(const uint8_t* const* r, int32_t j, uint8_t* out, ptrdiff_t outStride)
{
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 16; ++c)
            out[c * outStride + k] = r[k][j + c];
}
#endif

using BlockFn = void (*)(const uint8_t* const* r, int32_t j, uint8_t* out, ptrdiff_t outStride);

#if MIVO_X86_VECTORS
// The same rounds on wider vectors: each 128-bit lane turns its own sixteen columns, so
// a block is sixteen rows of 32 or 64 bytes, and lane L of a result holds out row 16 L +
// the sixteen-byte form's row. Fewer instructions a byte where the processor has them.
MIVO_TARGET("avx2") void Transpose16x32(const uint8_t* const* r, int32_t j, uint8_t* out,
                                                    ptrdiff_t outStride)
{
    __m256i a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[i] + j));
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = _mm256_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[2 * i + 1] = _mm256_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int k = 0; k < 4; ++k) {
        a[4 * k] = _mm256_unpacklo_epi16(b[4 * k], b[4 * k + 2]);
        a[4 * k + 1] = _mm256_unpackhi_epi16(b[4 * k], b[4 * k + 2]);
        a[4 * k + 2] = _mm256_unpacklo_epi16(b[4 * k + 1], b[4 * k + 3]);
        a[4 * k + 3] = _mm256_unpackhi_epi16(b[4 * k + 1], b[4 * k + 3]);
    }
    for (int q = 0; q < 2; ++q) {
        for (int m = 0; m < 4; ++m) {
            b[8 * q + 2 * m] = _mm256_unpacklo_epi32(a[8 * q + m], a[8 * q + 4 + m]);
            b[8 * q + 2 * m + 1] = _mm256_unpackhi_epi32(a[8 * q + m], a[8 * q + 4 + m]);
        }
    }
    for (int row = 0; row < 16; ++row) {
        const __m256i v = row % 2 == 0 ? _mm256_unpacklo_epi64(b[row / 2], b[8 + row / 2])
                                       : _mm256_unpackhi_epi64(b[row / 2], b[8 + row / 2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + row * outStride), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (16 + row) * outStride), _mm256_extracti128_si256(v, 1));
    }
}

MIVO_TARGET("avx512f,avx512bw") void Transpose16x64(const uint8_t* const* r, int32_t j, uint8_t* out,
                                                               ptrdiff_t outStride)
{
    // (The masked forms: GCC 12 warns about the plain ones' undefined sources.)
    constexpr __mmask16 kAll16 = 0xFFFF;
    constexpr __mmask8 kAll8 = 0xFF;
    constexpr __mmask8 kAll4 = 0xF;
    __m512i a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm512_loadu_si512(r[i] + j);
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = _mm512_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[2 * i + 1] = _mm512_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int k = 0; k < 4; ++k) {
        a[4 * k] = _mm512_unpacklo_epi16(b[4 * k], b[4 * k + 2]);
        a[4 * k + 1] = _mm512_unpackhi_epi16(b[4 * k], b[4 * k + 2]);
        a[4 * k + 2] = _mm512_unpacklo_epi16(b[4 * k + 1], b[4 * k + 3]);
        a[4 * k + 3] = _mm512_unpackhi_epi16(b[4 * k + 1], b[4 * k + 3]);
    }
    for (int q = 0; q < 2; ++q) {
        for (int m = 0; m < 4; ++m) {
            b[8 * q + 2 * m] = _mm512_maskz_unpacklo_epi32(kAll16, a[8 * q + m], a[8 * q + 4 + m]);
            b[8 * q + 2 * m + 1] = _mm512_maskz_unpackhi_epi32(kAll16, a[8 * q + m], a[8 * q + 4 + m]);
        }
    }
    for (int row = 0; row < 16; ++row) {
        const __m512i v = row % 2 == 0 ? _mm512_maskz_unpacklo_epi64(kAll8, b[row / 2], b[8 + row / 2])
                                       : _mm512_maskz_unpackhi_epi64(kAll8, b[row / 2], b[8 + row / 2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + row * outStride), _mm512_maskz_extracti32x4_epi32(kAll4, v, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (16 + row) * outStride),
                         _mm512_maskz_extracti32x4_epi32(kAll4, v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (32 + row) * outStride),
                         _mm512_maskz_extracti32x4_epi32(kAll4, v, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (48 + row) * outStride),
                         _mm512_maskz_extracti32x4_epi32(kAll4, v, 3));
    }
}
#endif

// The wider blocks this processor turns, widest first; null where it has none.
struct WideBlocks {
    BlockFn turn64 = nullptr;
    BlockFn turn32 = nullptr;
};

WideBlocks ChooseWideBlocks()
{
    WideBlocks w;
#if MIVO_X86_VECTORS
    if (MIVO_CPU_HAS("avx512bw"))
        w.turn64 = Transpose16x64;
    if (MIVO_CPU_HAS("avx2"))
        w.turn32 = Transpose16x32;
#endif
    return w;
}

// Source rows in pairs: row i at base + (i / 2) x pairStride + (i % 2) x second. Luma
// rows pair up inside a row group; a chroma plane's rows are one group apart.
struct RowPairs {
    const uint8_t* base;
    ptrdiff_t pairStride;
    ptrdiff_t second;
    const uint8_t* Row(int32_t i) const { return base + (i >> 1) * pairStride + (i & 1) * second; }
};

// The luma rows of a stored sw x sh picture, top first, or bottom first where up.
RowPairs LumaPlaneRows(const uint8_t* planes, int32_t sw, int32_t sh, bool up)
{
    const ptrdiff_t groupSize = YccGroupSize(sw);
    const ptrdiff_t lastGroup = (sh / 2 - 1) * groupSize;
    return up ? RowPairs{planes + lastGroup + sw, -groupSize, -static_cast<ptrdiff_t>(sw)}
              : RowPairs{planes, groupSize, sw};
}

// The rows of chroma plane 1 or 2, one a group, top first, or bottom first where up.
RowPairs ChromaPlaneRows(const uint8_t* planes, int32_t sw, int32_t sh, int plane, bool up)
{
    const ptrdiff_t groupSize = YccGroupSize(sw);
    const ptrdiff_t offset = plane == 1 ? YccChroma1InGroup(sw) : YccChroma2InGroup(sw);
    const ptrdiff_t lastGroup = (sh / 2 - 1) * groupSize;
    return up ? RowPairs{planes + lastGroup + offset, -2 * groupSize, -groupSize}
              : RowPairs{planes + offset, 2 * groupSize, groupSize};
}

// Sixteen rows from row i (even) on, at column x0.
void BlockRows(RowPairs rows, int32_t i, int32_t x0, const uint8_t** r)
{
    r[0] = rows.Row(i) + x0;
    r[1] = rows.Row(i + 1) + x0;
    for (int k = 2; k < kBlockRows; ++k)
        r[k] = r[k - 2] + rows.pairStride;
}

// n columns of sixteen rows into n rows of out, from its column 0: the widest blocks
// first, then sixteen at a time, then byte by byte.
void TurnRows(const uint8_t* const* r, int32_t n, uint8_t* out, ptrdiff_t outStride)
{
    static const WideBlocks wide = ChooseWideBlocks();
    int32_t j = 0;
    if (wide.turn64)
        for (; j + 64 <= n; j += 64)
            wide.turn64(r, j, out + j * outStride, outStride);
    if (wide.turn32)
        for (; j + 32 <= n; j += 32)
            wide.turn32(r, j, out + j * outStride, outStride);
    for (; j + 16 <= n; j += 16)
        Transpose16(r, j, out + j * outStride, outStride);
    for (; j < n; ++j)
        for (int k = 0; k < kBlockRows; ++k)
            out[j * outStride + k] = r[k][j];
}

// Columns [x0, x0 + n) of `count` source rows into n rows of `count` bytes, t[j][i] =
// row(i)[x0 + j]; t's rows are tStride apart.
void TransposeColumns(RowPairs rows, int32_t count, int32_t x0, int32_t n, uint8_t* t, ptrdiff_t tStride)
{
    // The rows come from all over the planes, which the prefetchers do not foresee in
    // time: each line of the block two on (32 rows, 16 pairs) is asked for while this one
    // is turned. (Written out here: GCC drops calls to a function of prefetches alone.)
    const ptrdiff_t ahead = 16 * rows.pairStride;
    const uint8_t* r[kBlockRows];
    int32_t i = 0;
    for (; i + kBlockRows <= count; i += kBlockRows) {
        BlockRows(rows, i, x0, r);
#if defined(__SSE2__)
        if (i + 3 * kBlockRows <= count) {
            for (int32_t j = 0; j < n; j += 64)
                for (int k = 0; k < kBlockRows; ++k)
                    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(r[k]) + ahead + j), _MM_HINT_T0);
            for (int k = 0; k < kBlockRows; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(r[k]) + ahead + n - 1),
                             _MM_HINT_T0);
        }
#endif
        TurnRows(r, n, t + i, tStride);
    }
    for (; i < count; ++i) {
        const uint8_t* row = rows.Row(i) + x0;
        for (int32_t j = 0; j < n; ++j)
            t[j * tStride + i] = row[j];
    }
}

} // namespace

void TransposeBand(const uint8_t* planes, int32_t sw, int32_t sh, bool up, const TurnedBand& b)
{
    // Each plane in a pass of its own, down the band.
    TransposeColumns(LumaPlaneRows(planes, sw, sh, up), sh, b.x0, b.n, b.luma, b.lumaStride);
    for (int c = 0; c < 2; ++c)
        TransposeColumns(ChromaPlaneRows(planes, sw, sh, c + 1, up), sh / 2, b.k0, b.m, b.chroma[c], b.chromaStride);
}

} // namespace mivo
