// The float conversion: chroma doubled in quarter codes (exact, so no truncation unless
// asked), R'G'B' from the published matrix, then per channel either the inverse
// transfer (polynomial fits) or the display roll-off (a cubic), and quantisation, in
// branch-free passes over chunks of a row, which vectorise well; the finished chunks go
// to the picture with streaming stores.
#include "YccToRgb.h"

#include "PlaneTranspose.h"
#include "TargetClones.h"
#include "TransferFit.h"
#include "YccPlanes.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if MIVO_X86_VECTORS
#include <immintrin.h>
#endif

namespace mivo {
namespace {


// The fit for the output scale of the mode, or null where the processor lacks AVX-512.
const SegmentFit* SegmentsFor(double scale)
{
#if MIVO_X86_VECTORS
    static const bool wide = MIVO_CPU_HAS("avx512f");
    static const SegmentFit unit = MakeSegmentFit(1.0);
    static const SegmentFit half = MakeSegmentFit(65535.0 / 2.0);
    if (wide)
        return scale == 1.0 ? &unit : &half;
#else
    (void)scale;
#endif
    return nullptr;
}

// Every constant of a mode, with the output scale folded in: the matrix gives each
// channel in the unit the next step wants (V' / 1.099 for the transfer, E x top for the
// roll-off), and the last step gives the output sample.
struct Params {
    // r = y Y + c2 d2, b = y Y + c1 d1, g = y Y - g1 d1 - g2 d2 (d: chroma less its zero).
    float y, c1, c2, g1, g2;
    // x = |w| + offset; output = x^2 m^(2/9) 2^(2e/9) scale, or |w| slope below the joint.
    float joint, offset, slope, scale;
    float a[kFitDegree + 1];
    float b[kExponents];
    // Roll-off in output units: the knee, 1 - knee, 1 / (e_clip - knee).
    float knee, rise, perRange;
    float top; // largest output sample
    const SegmentFit* segments; // the AVX-512 form of the transfer, if the processor has it
};

// Chroma in quarter codes. The zero is taken off in integers, so neutral chroma gives
// exactly 0 and neutral pixels stay exactly neutral.
constexpr int kC1ZeroQuarters = 4 * static_cast<int>(ycc::kC1Zero);
constexpr int kC2ZeroQuarters = 4 * static_cast<int>(ycc::kC2Zero);

Params MakeParams(double matrixScale, double outputScale, double kneeClip, double top)
{
    Params p{};
    const double c1 = 0.25 / ycc::kC1Scale * matrixScale;
    const double c2 = 0.25 / ycc::kC2Scale * matrixScale;
    p.y = static_cast<float>(ycc::kVideoPerLumaCode * matrixScale);
    p.c1 = static_cast<float>(c1);
    p.c2 = static_cast<float>(c2);
    p.g1 = static_cast<float>(ycc::kGreenPerC1 * c1);
    p.g2 = static_cast<float>(ycc::kGreenPerC2 * c2);
    p.joint = static_cast<float>(ycc::kVideoJoint / ycc::kOetfScale);
    p.offset = static_cast<float>(ycc::kOetfOffset / ycc::kOetfScale);
    p.slope = static_cast<float>(ycc::kOetfScale / ycc::kOetfSlope * outputScale);
    const PowerFit& fit = TransferPowerFit();
    for (int i = 0; i <= kFitDegree; ++i)
        p.a[i] = fit.a[i];
    for (int i = 0; i < kExponents; ++i)
        p.b[i] = fit.b[i];
    p.scale = static_cast<float>(outputScale);
    const double knee = (3.0 - kneeClip) / 2.0;
    p.knee = static_cast<float>(knee * top);
    p.rise = static_cast<float>((1.0 - knee) * top);
    p.perRange = kneeClip > knee ? static_cast<float>(1.0 / ((kneeClip - knee) * top)) : 0.0f;
    p.top = static_cast<float>(top);
    p.segments = SegmentsFor(outputScale);
    return p;
}

constexpr int32_t kChunk = 256;

struct Video {
    float r, g, b;
};

inline Video VideoOf(uint8_t luma, int q1, int q2, const Params& p)
{
    const float y = static_cast<float>(luma) * p.y;
    const auto d1 = static_cast<float>(q1 - kC1ZeroQuarters);
    const auto d2 = static_cast<float>(q2 - kC2ZeroQuarters);
    return {y + p.c2 * d2, y - p.g1 * d1 - p.g2 * d2, y + p.c1 * d1};
}

// Branch-free, so that the loops vectorise. w = V' / 1.099.
inline float LinearOf(float w, const Params& p)
{
    const float a = std::fabs(w);
    const float x = a + p.offset;
    const auto bits = std::bit_cast<uint32_t>(x);
    const int e = std::min(std::max(static_cast<int>(bits >> 23) - 127, kLowestExponent), kHighestExponent);
    const float t = 2.0f * std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 3.0f;
    static_assert(kFitDegree == 6 && kExponents == 5);
    const float m = (((((p.a[6] * t + p.a[5]) * t + p.a[4]) * t + p.a[3]) * t + p.a[2]) * t + p.a[1]) * t + p.a[0];
    const auto ef = static_cast<float>(e);
    const float s = (((p.b[4] * ef + p.b[3]) * ef + p.b[2]) * ef + p.b[1]) * ef + p.b[0];
    const float l = a < p.joint ? a * p.slope : x * x * m * (s * p.scale);
    return std::copysign(l, w);
}

// Branch-free, in output units: below the knee t = 0 and the cubic adds nothing; from
// e_clip on t = 1 and it adds the whole rise, reaching top. With e_clip = 1 perRange is
// 0 and this is the plain clip. Gives the output sample plus one half, for truncation.
inline float Roll(float e, const Params& p)
{
    const float t = std::min(std::max((e - p.knee) * p.perRange, 0.0f), 1.0f);
    const float s = 1.0f - t;
    return std::min(std::max(e, 0.0f), p.knee) + (p.rise + 0.5f) - p.rise * (s * s * s);
}

// round(v) within 0..top.
inline int32_t Rounded(float v, float top)
{
    return static_cast<int32_t>(std::min(std::max(v + 0.5f, 0.0f), top));
}

// Each chunk function turns n pixels into interleaved R, G, B samples in three passes
// over planar scratch rows in L1: the matrix, the per-sample curve over all three
// channels as one run, then quantisation and interleaving. Short, single-purpose loops
// keep their constants in registers and vectorise without spills.
struct Planar {
    alignas(64) float v[3 * kChunk] = {};
};

inline void VideoRows(const uint8_t* __restrict luma, const uint16_t* __restrict a1, const uint16_t* __restrict b1,
                      const uint16_t* __restrict a2, const uint16_t* __restrict b2, int32_t n, const Params& p,
                      float* __restrict v)
{
    for (int32_t i = 0; i < n; ++i) {
        const Video c = VideoOf(luma[i], a1[i] + b1[i], a2[i] + b2[i], p);
        v[i] = c.r;
        v[kChunk + i] = c.g;
        v[2 * kChunk + i] = c.b;
    }
}

// The curve runs over whole scratch rows; what lies past n is left from earlier chunks
// or zero, always a finite number, and is never written out.
template <typename Curve>
inline void CurveRows(float* __restrict v, int32_t n, Curve curve)
{
    for (int32_t i = 0; i < n; ++i)
        v[i] = curve(v[i]);
}

#if MIVO_X86_VECTORS
// LinearOf over n samples (a multiple of 16, v aligned to 64 bytes), with the segment fit.
MIVO_TARGET("avx512f") void LinearRowsAvx512(float* v, int32_t n, const Params& p)
{
    const SegmentFit& f = *p.segments;
    const __m512 c0a = _mm512_load_ps(f.c[0]), c0b = _mm512_load_ps(f.c[0] + 16);
    const __m512 c1a = _mm512_load_ps(f.c[1]), c1b = _mm512_load_ps(f.c[1] + 16);
    const __m512 c2a = _mm512_load_ps(f.c[2]), c2b = _mm512_load_ps(f.c[2] + 16);
    const __m512 c3a = _mm512_load_ps(f.c[3]), c3b = _mm512_load_ps(f.c[3] + 16);
    const __m512 offset = _mm512_set1_ps(p.offset);
    const __m512 joint = _mm512_set1_ps(p.joint);
    const __m512 slope = _mm512_set1_ps(p.slope);
    const __m512 four = _mm512_set1_ps(4.0f);
    const __m512 fourAndHalf = _mm512_set1_ps(4.5f);
    const __m512i low = _mm512_set1_epi32((1 << kSegmentBits) - 1);
    const __m512i one = _mm512_set1_epi32(0x3F800000);
    const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
    for (int32_t i = 0; i < n; i += 16) {
        const __m512 w = _mm512_load_ps(v + i);
        const __m512 a = _mm512_abs_ps(w);
        const __m512i bits = _mm512_castps_si512(_mm512_add_ps(a, offset));
        // (The masked form: GCC 12 warns about the plain one's undefined source.)
        const __m512i slot = _mm512_maskz_srli_epi32(0xFFFF, bits, kSegmentBits);
        // 1 + the place within the segment / 4, then u = 4 (that) - 4.5.
        const __m512 inSegment = _mm512_castsi512_ps(_mm512_or_si512(_mm512_and_si512(bits, low), one));
        const __m512 u = _mm512_fmsub_ps(inSegment, four, fourAndHalf);
        __m512 l = _mm512_permutex2var_ps(c3a, slot, c3b);
        l = _mm512_fmadd_ps(l, u, _mm512_permutex2var_ps(c2a, slot, c2b));
        l = _mm512_fmadd_ps(l, u, _mm512_permutex2var_ps(c1a, slot, c1b));
        l = _mm512_fmadd_ps(l, u, _mm512_permutex2var_ps(c0a, slot, c0b));
        l = _mm512_mask_mul_ps(l, _mm512_cmp_ps_mask(a, joint, _CMP_LT_OQ), a, slope);
        const __m512i signOfW = _mm512_and_si512(_mm512_castps_si512(w), sign);
        _mm512_store_ps(v + i, _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(l), signOfW)));
    }
}
#endif

// The inverse transfer over n samples of the scratch rows.
inline void LinearRows(float* __restrict v, int32_t n, const Params& p)
{
#if MIVO_X86_VECTORS
    if (p.segments) {
        LinearRowsAvx512(v, n, p);
        return;
    }
#endif
    CurveRows(v, n, [&p](float w) { return LinearOf(w, p); });
}

template <typename T, typename Quantise>
inline void Interleave(const float* __restrict v, int32_t n, T* __restrict out, Quantise q)
{
    for (int32_t i = 0; i < n; ++i) {
        out[3 * i] = q(v[i]);
        out[3 * i + 1] = q(v[kChunk + i]);
        out[3 * i + 2] = q(v[2 * kChunk + i]);
    }
}

MIVO_WIDE_VECTOR_CLONES
void LinearFloatChunk(const uint8_t* __restrict luma, const uint16_t* __restrict a1, const uint16_t* __restrict b1,
                      const uint16_t* __restrict a2, const uint16_t* __restrict b2, int32_t n, Params p, float* __restrict out, Planar& s)
{
    VideoRows(luma, a1, b1, a2, b2, n, p, s.v);
    LinearRows(s.v, 3 * kChunk, p);
    Interleave(s.v, n, out, [](float l) { return l; });
}

MIVO_WIDE_VECTOR_CLONES
void Linear16Chunk(const uint8_t* __restrict luma, const uint16_t* __restrict a1, const uint16_t* __restrict b1,
                   const uint16_t* __restrict a2, const uint16_t* __restrict b2, int32_t n, Params p, uint16_t* __restrict out, Planar& s)
{
    VideoRows(luma, a1, b1, a2, b2, n, p, s.v);
    LinearRows(s.v, 3 * kChunk, p);
    Interleave(s.v, n, out, [top = p.top](float l) { return static_cast<uint16_t>(Rounded(l, top)); });
}

MIVO_WIDE_VECTOR_CLONES
void Rolloff16Chunk(const uint8_t* __restrict luma, const uint16_t* __restrict a1, const uint16_t* __restrict b1,
                    const uint16_t* __restrict a2, const uint16_t* __restrict b2, int32_t n, Params p, uint16_t* __restrict out, Planar& s)
{
    VideoRows(luma, a1, b1, a2, b2, n, p, s.v);
    CurveRows(s.v, 3 * kChunk, [&p](float e) { return Roll(e, p); });
    Interleave(s.v, n, out, [](float r) { return static_cast<uint16_t>(static_cast<int32_t>(r)); });
}

MIVO_WIDE_VECTOR_CLONES
void Rolloff8Chunk(const uint8_t* __restrict luma, const uint16_t* __restrict a1, const uint16_t* __restrict b1,
                   const uint16_t* __restrict a2, const uint16_t* __restrict b2, int32_t n, Params p, uint8_t* __restrict out, Planar& s)
{
    VideoRows(luma, a1, b1, a2, b2, n, p, s.v);
    CurveRows(s.v, 3 * kChunk, [&p](float e) { return Roll(e, p); });
    Interleave(s.v, n, out, [](float r) { return static_cast<uint8_t>(static_cast<int32_t>(r)); });
}

// Copies n interleaved pixels to positions step samples apart (code 2: step -3).
template <typename T>
void Scatter(const T* rgb, int32_t n, T* dst, ptrdiff_t step)
{
    for (int32_t i = 0; i < n; ++i, dst += step, rgb += 3) {
        dst[0] = rgb[0];
        dst[1] = rgb[1];
        dst[2] = rgb[2];
    }
}

// Copies a converted chunk from the scratch in L1 to the picture. The picture is
// larger than the caches and only written, so on x86-64 it goes past them with
// streaming stores, which saves reading each line in before it is overwritten.
void StreamCopy(void* dst, const void* src, size_t bytes)
{
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
#if MIVO_X86_VECTORS
    const size_t head = std::min(bytes, (16 - reinterpret_cast<uintptr_t>(d) % 16) % 16);
    std::memcpy(d, s, head);
    d += head;
    s += head;
    bytes -= head;
    for (; bytes >= 16; bytes -= 16, d += 16, s += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
#endif
    std::memcpy(d, s, bytes);
}

// Orders the streaming stores before whatever reads the picture next.
void StreamDone()
{
#if MIVO_X86_VECTORS
    _mm_sfence();
#endif
}

// Doubles one half-width chroma row into half codes: h[2k] = 2 c[k], h[2k+1] = c[k] +
// c[k+1], the last repeating the last sample. Truncated: the mean rounded down first.
MIVO_WIDE_VECTOR_CLONES
void HalfCodes(const uint8_t* __restrict c, int32_t half, bool truncated, uint16_t* __restrict h)
{
    // Each pair is built as one 32-bit word, so that the loop vectorises without a
    // strided store.
    const uint32_t mask = truncated ? ~1u : ~0u;
    for (int32_t k = 0; k + 1 < half; ++k) {
        const uint32_t even = 2u * c[k];
        const uint32_t odd = (static_cast<uint32_t>(c[k]) + c[k + 1]) & mask;
        uint32_t pair;
        if constexpr (std::endian::native == std::endian::little)
            pair = even | (odd << 16);
        else
            pair = odd | (even << 16);
        std::memcpy(h + 2 * k, &pair, sizeof pair);
    }
    h[2 * half - 2] = static_cast<uint16_t>(2 * c[half - 1]);
    h[2 * half - 1] = static_cast<uint16_t>(2 * c[half - 1]);
}

void EvenRow(const uint16_t* h, int32_t n, uint16_t* q)
{
    for (int32_t x = 0; x < n; ++x)
        q[x] = static_cast<uint16_t>(2 * h[x]);
}

void OddRow(const uint16_t* a, const uint16_t* b, int32_t n, bool truncated, uint16_t* q)
{
    for (int32_t x = 0; x < n; ++x) {
        const int sum = a[x] + b[x];
        q[x] = static_cast<uint16_t>(truncated ? sum & ~3 : sum);
    }
}

// The transfer wants V' / 1.099; the roll-off E x top.
Params ParamsFor(const RgbConversion& c)
{
    const double toTransfer = 1.0 / ycc::kOetfScale;
    switch (c.encoding) {
    case RgbEncoding::LinearFloat: return MakeParams(toTransfer, 1.0, c.kneeClip, 0);
    case RgbEncoding::Linear16: return MakeParams(toTransfer, 65535.0 / 2.0, c.kneeClip, 65535);
    case RgbEncoding::Rolloff16: return MakeParams(ycc::kDisplayPerVideo * 65535, 1.0, c.kneeClip, 65535);
    case RgbEncoding::Rolloff8: return MakeParams(ycc::kDisplayPerVideo * 255, 1.0, c.kneeClip, 255);
    }
    return {};
}

struct ChromaRows {
    const uint16_t* a1;
    const uint16_t* b1;
    const uint16_t* a2;
    const uint16_t* b2;
};

class Converter {
public:
    Converter(const RgbConversion& c, uint8_t orientation, int32_t width, int32_t sw, int32_t sh, void* out)
        : m_conv(c), m_orientation(orientation), m_width(width), m_sw(sw), m_sh(sh), m_out(out),
          m_params(ParamsFor(c))
    {
    }

    // One stored row y of luma with its chroma in quarter codes, a + b per component, of
    // an upright or flipped picture.
    void Row(const uint8_t* luma, const ChromaRows& c, int32_t y)
    {
        Run(luma, c, m_sw, [this, y](int32_t x0) { return Target(x0, y); });
    }

    // Row d of a turned picture, from its stored column turned into a row of luma and
    // chroma as Row takes them: straight into the picture, as an upright row goes.
    void PictureRow(const uint8_t* luma, const ChromaRows& c, int32_t d)
    {
        const ptrdiff_t row = 3 * static_cast<ptrdiff_t>(d) * m_width;
        Run(luma, c, m_width, [row](int32_t x0) { return Place{row + 3 * static_cast<ptrdiff_t>(x0), 3}; });
    }

private:
    struct Place {
        ptrdiff_t index; // sample index of the run's pixel x0
        ptrdiff_t step;  // samples from one pixel of the run to the next
    };

    // count pixels of luma and chroma, in chunks, to the places placeOf(x0) gives.
    template <typename PlaceOf>
    void Run(const uint8_t* luma, const ChromaRows& c, int32_t count, PlaceOf placeOf)
    {
        for (int32_t x0 = 0; x0 < count; x0 += kChunk) {
            const int32_t n = std::min(kChunk, count - x0);
            const Place place = placeOf(x0);
            switch (m_conv.encoding) {
            case RgbEncoding::LinearFloat:
                Chunk<float>(place, n, [&](float* out) {
                    LinearFloatChunk(luma + x0, c.a1 + x0, c.b1 + x0, c.a2 + x0, c.b2 + x0, n, m_params, out, m_planar);
                });
                break;
            case RgbEncoding::Linear16:
                Chunk<uint16_t>(place, n, [&](uint16_t* out) {
                    Linear16Chunk(luma + x0, c.a1 + x0, c.b1 + x0, c.a2 + x0, c.b2 + x0, n, m_params, out, m_planar);
                });
                break;
            case RgbEncoding::Rolloff16:
                Chunk<uint16_t>(place, n,
                                [&](uint16_t* out) { Rolloff16Chunk(luma + x0, c.a1 + x0, c.b1 + x0, c.a2 + x0, c.b2 + x0, n, m_params, out, m_planar); });
                break;
            case RgbEncoding::Rolloff8:
                Chunk<uint8_t>(place, n,
                               [&](uint8_t* out) { Rolloff8Chunk(luma + x0, c.a1 + x0, c.b1 + x0, c.a2 + x0, c.b2 + x0, n, m_params, out, m_planar); });
                break;
            }
        }
    }

    // Where stored pixel (x, y) goes, and its row's next pixel: code 0 as stored, code 2
    // turned round (display row sh - 1 - y, from the right).
    Place Target(int32_t x, int32_t y) const
    {
        const ptrdiff_t w = m_width;
        auto at = [w](ptrdiff_t d, ptrdiff_t c) { return 3 * (d * w + c); };
        if (m_orientation == 2)
            return {at(m_sh - 1 - y, m_sw - 1 - x), -3};
        return {at(y, x), 3};
    }

    // Straight into the picture when its rows run forward, else through the scratch.
    template <typename T, typename Fill>
    void Chunk(Place place, int32_t n, Fill fill)
    {
        // The chunk's first and last pixel lie inside the picture.
        assert(n > 0 && n <= kChunk && place.index >= 0 && place.index + (n - 1) * place.step >= 0);
        assert(place.index + (n - 1) * place.step + 3 <= 3 * static_cast<ptrdiff_t>(m_sw) * m_sh);
        T* dst = static_cast<T*>(m_out) + place.index;
        T* scratch = reinterpret_cast<T*>(m_scratch);
        fill(scratch);
        if (place.step == 3)
            StreamCopy(dst, scratch, static_cast<size_t>(n) * 3 * sizeof(T));
        else
            Scatter(scratch, n, dst, place.step);
    }

    RgbConversion m_conv;
    uint8_t m_orientation;
    int32_t m_width;
    int32_t m_sw;
    int32_t m_sh;
    void* m_out;
    Params m_params;
    Planar m_planar;
    alignas(64) unsigned char m_scratch[kChunk * 3 * sizeof(float)];
};

// The quarter codes of a turned picture row, from its stored column's chroma once a
// group (col) and, for odd columns but the last, the next column's (next; else col
// again). As the upright rows have them: each group's half code h = col + next
// (truncated: rounded down to even), its even row 2 h, its odd row h + the h of the group
// below (the last group's own h again for the bottom row; truncated: rounded down to a
// multiple of four). Down, the row runs from the stored top; up, from the stored
// bottom, and col[0] is the bottom group. col and next each have a copy of their first
// value just before it and of their last just after it: the neighbours repeated at the ends.
MIVO_WIDE_VECTOR_CLONES
void ColumnQuarterCodes(const uint8_t* __restrict col, const uint8_t* __restrict next, int32_t groups, bool truncated,
                        bool up, uint16_t* __restrict q)
{
    const uint32_t halfMask = truncated ? ~1u : ~0u;
    const uint32_t quarterMask = truncated ? ~3u : ~0u;
    // Up, group g's pair is (sum with the value before, twice its own): from one back.
    const uint8_t* a = col - (up ? 1 : 0);
    const uint8_t* b = next - (up ? 1 : 0);
    // Each pair is built as one 32-bit word, so that the loop vectorises without a
    // strided store.
    for (int32_t g = 0; g < groups; ++g) {
        const uint32_t h0 = (static_cast<uint32_t>(a[g]) + b[g]) & halfMask;
        const uint32_t h1 = (static_cast<uint32_t>(a[g + 1]) + b[g + 1]) & halfMask;
        const uint32_t sum = (h0 + h1) & quarterMask;
        const uint32_t first = up ? sum : 2u * h0;
        const uint32_t second = up ? 2u * h1 : sum;
        uint32_t pair;
        if constexpr (std::endian::native == std::endian::little)
            pair = first | (second << 16);
        else
            pair = second | (first << 16);
        std::memcpy(q + 2 * g, &pair, sizeof pair);
    }
}

// Turned pictures (codes 1 and 3): each picture row is a stored column. A band of
// stored columns is turned into rows first (luma and both chroma planes, a few hundred
// kilobytes, which stay in the cache); then each picture row is converted from them like
// an upright row and goes to the picture in order. Code 3 runs its rows from the stored
// bottom up, so it takes the stored rows in that order.
void ConvertTurned(const uint8_t* planes, int32_t sw, int32_t sh, uint8_t orientation, bool truncated,
                   Converter& converter)
{
    constexpr int32_t kBand = 128; // stored columns per band
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    // Rows a cache line longer than needed: at power-of-two strides the transposes'
    // stores all fall into a few cache sets and evict each other.
    const ptrdiff_t lumaStride = sh + 64;
    const ptrdiff_t chromaStride = groups + 64;
    // Each chroma row has a byte before and after its values, for the neighbours that
    // ColumnQuarterCodes repeats at the ends.
    const int32_t chromaColumns = kBand / 2 + 16;
    std::vector<uint8_t> turned(static_cast<size_t>(kBand * lumaStride + 2 * chromaColumns * chromaStride));
    uint8_t* lumaT = turned.data();
    uint8_t* chromaT[2] = {lumaT + kBand * lumaStride + 1, lumaT + kBand * lumaStride + chromaColumns * chromaStride + 1};
    // The quarter codes of both components and a zero row.
    const auto n = static_cast<size_t>(sh);
    std::vector<uint16_t> codes(3 * n);
    uint16_t* q[2] = {codes.data(), codes.data() + n};
    const uint16_t* zero = q[1] + n;

    const bool up = orientation == 3;
    for (int32_t x0 = 0; x0 < sw; x0 += kBand) {
        const int32_t band = std::min(kBand, sw - x0);
        const int32_t k0 = x0 / 2;
        // The band's chroma columns and the one after its last, for the odd columns' sums;
        // whole blocks of sixteen where the rows go on that far, which are quicker turned.
        const int32_t needed = (x0 + band - 1) / 2 + 2 - k0;
        const int32_t columns = std::min((needed + 15) / 16 * 16, half - k0);
        TransposeBand(planes, sw, sh, up, {x0, band, k0, columns, lumaT, lumaStride, {chromaT[0], chromaT[1]}, chromaStride});
        for (int c = 0; c < 2; ++c) {
            for (int32_t k = 0; k < columns; ++k) {
                uint8_t* row = chromaT[c] + k * chromaStride;
                row[-1] = row[0];
                row[groups] = row[groups - 1];
            }
        }
        for (int32_t j = 0; j < band; ++j) {
            const int32_t x = x0 + j;
            for (int c = 0; c < 2; ++c) {
                const uint8_t* col = chromaT[c] + (x / 2 - k0) * chromaStride;
                const uint8_t* next = x % 2 == 1 && x / 2 + 1 < half ? col + chromaStride : col;
                ColumnQuarterCodes(col, next, groups, truncated, up, q[c]);
            }
            converter.PictureRow(lumaT + j * lumaStride, {q[0], zero, q[1], zero}, up ? x : sw - 1 - x);
        }
    }
}

} // namespace

float FastLinearFromVideo(float v)
{
    static const Params p = ParamsFor({RgbEncoding::LinearFloat});
    Planar s;
    s.v[0] = v * p.y / static_cast<float>(ycc::kVideoPerLumaCode);
    LinearRows(s.v, 16, p);
    return s.v[0];
}

bool ConvertYccToRgb(const uint8_t* planes, int64_t planesSize, uint8_t orientation, int32_t width,
                     int32_t height, const RgbConversion& conversion, void* out, int64_t outSize)
{
    orientation &= 3;
    const bool turned = (orientation & 1) != 0;
    const int32_t sw = turned ? height : width;
    const int32_t sh = turned ? width : height;
    if (!planes || !out || sw <= 0 || sh <= 0 || sw % 2 != 0 || sh % 2 != 0)
        return false;
    if (YccPlanesSize(sw, sh) > planesSize || RgbPictureSize(width, height, conversion.encoding) > outSize)
        return false;
    if (!(conversion.kneeClip >= ycc::kMinKneeClip && conversion.kneeClip <= ycc::kMaxKneeClip))
        return false;

    const bool truncated = conversion.truncatedChroma;
    if (turned) {
        Converter converter(conversion, orientation, width, sw, sh, out);
        ConvertTurned(planes, sw, sh, orientation, truncated, converter);
        StreamDone();
        return true;
    }
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    const auto n = static_cast<size_t>(sw);
    // Half-code chroma of the current group and the next: [group][component].
    std::vector<uint16_t> halfCodes(4 * n);
    uint16_t* h[2][2] = {{halfCodes.data(), halfCodes.data() + n}, {halfCodes.data() + 2 * n, halfCodes.data() + 3 * n}};
    // The truncated means need rounding between the steps, so they go through rows of
    // their own, paired with a zero row.
    std::vector<uint16_t> quarter(3 * n);
    uint16_t* q1 = quarter.data();
    uint16_t* q2 = q1 + n;
    const uint16_t* zero = q2 + n;
    auto doubleGroup = [&](int32_t g, uint16_t* const* dst) {
        const uint8_t* group = planes + g * YccGroupSize(sw);
        HalfCodes(group + YccChroma1InGroup(sw), half, truncated, dst[0]);
        HalfCodes(group + YccChroma2InGroup(sw), half, truncated, dst[1]);
    };

    Converter converter(conversion, orientation, width, sw, sh, out);
    int cur = 0;
    doubleGroup(0, h[cur]);
    for (int32_t g = 0; g < groups; ++g) {
        const uint8_t* group = planes + g * YccGroupSize(sw);
        const uint16_t* const* here = h[cur];
        // The bottom row takes the last group's chroma without vertical averaging.
        const bool last = g + 1 == groups;
        if (!last)
            doubleGroup(g + 1, h[cur ^ 1]);
        const uint16_t* const* below = last ? h[cur] : h[cur ^ 1];
        if (!truncated) {
            converter.Row(group, {here[0], here[0], here[1], here[1]}, 2 * g);
            converter.Row(group + sw, {here[0], below[0], here[1], below[1]}, 2 * g + 1);
        } else {
            EvenRow(here[0], sw, q1);
            EvenRow(here[1], sw, q2);
            converter.Row(group, {q1, zero, q2, zero}, 2 * g);
            OddRow(here[0], below[0], sw, true, q1);
            OddRow(here[1], below[1], sw, true, q2);
            converter.Row(group + sw, {q1, zero, q2, zero}, 2 * g + 1);
        }
        cur ^= 1;
    }
    StreamDone();
    return true;
}

} // namespace mivo
