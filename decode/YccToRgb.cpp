// The float conversion: chroma doubled in quarter codes (exact, so no truncation unless
// asked), R'G'B' from the published matrix, then per channel either the inverse
// transfer (a table with linear interpolation) or the display roll-off (a cubic), and
// quantisation. Rows go through in chunks of planar floats, which vectorise well.
#include "YccToRgb.h"

#include "YccPlanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace mivo {
namespace {

// Wider vector units make the rows several times faster; the loader picks the best
// clone the processor has.
#if defined(__x86_64__) && defined(__GNUC__)
#define MIVO_FLOAT_CLONES __attribute__((target_clones("avx2", "sse4.2", "default")))
#else
#define MIVO_FLOAT_CLONES
#endif

// |V'| from 0 up to past the largest a code triple reaches (2.29), in equal steps with a
// knot on the joint (0.081), so that the linear branch below it is interpolated
// exactly and the power branch starts afresh on it. Linear interpolation over this grid
// stays within 1e-7 of the power law, far below a quarter of a 16-bit code (7.6e-6 at
// half scale); the tests measure it.
constexpr int kStepsBelowJoint = 144;
constexpr double kTableStep = ycc::kVideoJoint / kStepsBelowJoint;
constexpr int kTableSteps = 4280; // up to 2.4075
static_assert(kTableSteps * kTableStep > 2.4);

struct LinearTable {
    alignas(64) float base[kTableSteps + 1];
    alignas(64) float slope[kTableSteps + 1]; // to the left limit of the next knot
};

// The branch of the knot itself carries on to the next knot, so the one interval that
// ends on the joint stays linear.
double Branch(double knot, double v)
{
    return knot < ycc::kVideoJoint ? v / ycc::kOetfSlope : ycc::LinearFromVideo(v);
}

LinearTable MakeLinearTable()
{
    LinearTable t{};
    for (int i = 0; i <= kTableSteps; ++i) {
        const double v0 = i * kTableStep;
        const double l0 = ycc::LinearFromVideo(v0);
        t.base[i] = static_cast<float>(l0);
        t.slope[i] = static_cast<float>(Branch(v0, v0 + kTableStep) - l0);
    }
    return t;
}

const LinearTable& Table()
{
    static const LinearTable table = MakeLinearTable();
    return table;
}

constexpr float kStepsPerVideo = static_cast<float>(1.0 / kTableStep);

// Branch-free, so that the loop vectorises with gathers; the index is clamped as an
// integer (past the table the last interval extends linearly).
inline float LookUp(const float* __restrict base, const float* __restrict slope, float v)
{
    const float pos = std::fabs(v) * kStepsPerVideo;
    const int i = std::min(static_cast<int>(pos), kTableSteps);
    const float l = base[i] + (pos - static_cast<float>(i)) * slope[i];
    return std::copysign(l, v);
}

// Chroma in quarter codes, from the quarter-code rows q1, q2.
constexpr float kVideoPerLuma = static_cast<float>(ycc::kVideoPerLumaCode);
// The zero is taken off in integers, so neutral chroma gives exactly 0 and neutral
// pixels come out exactly neutral.
constexpr float kC1PerQuarter = static_cast<float>(0.25 / ycc::kC1Scale);
constexpr int kC1ZeroQuarters = 4 * static_cast<int>(ycc::kC1Zero);
constexpr float kC2PerQuarter = static_cast<float>(0.25 / ycc::kC2Scale);
constexpr int kC2ZeroQuarters = 4 * static_cast<int>(ycc::kC2Zero);
constexpr float kGreenPerC1 = static_cast<float>(ycc::kGreenPerC1);
constexpr float kGreenPerC2 = static_cast<float>(ycc::kGreenPerC2);

constexpr int32_t kChunk = 256;

struct Planar {
    alignas(32) float r[kChunk];
    alignas(32) float g[kChunk];
    alignas(32) float b[kChunk];
};

MIVO_FLOAT_CLONES
void VideoChunk(const uint8_t* luma, const uint16_t* q1, const uint16_t* q2, int32_t n, Planar& p)
{
    for (int32_t i = 0; i < n; ++i) {
        const float y = static_cast<float>(luma[i]) * kVideoPerLuma;
        const float c1 = static_cast<float>(q1[i] - kC1ZeroQuarters) * kC1PerQuarter;
        const float c2 = static_cast<float>(q2[i] - kC2ZeroQuarters) * kC2PerQuarter;
        p.r[i] = y + c2;
        p.g[i] = y - kGreenPerC1 * c1 - kGreenPerC2 * c2;
        p.b[i] = y + c1;
    }
}

MIVO_FLOAT_CLONES
void LinearChannel(float* __restrict v, int32_t n, const float* __restrict base, const float* __restrict slope)
{
    for (int32_t i = 0; i < n; ++i)
        v[i] = LookUp(base, slope, v[i]);
}

struct Knee {
    float scale; // E per V'
    float knee;
    float perRange; // 1 / (clip - knee); 0 when they meet (plain clip)
};

// Branch-free: below the knee t = 0 and the cubic adds nothing; from e_clip on t = 1
// and it gives 1. With e_clip = 1 perRange is 0 and this is the plain clip.
MIVO_FLOAT_CLONES
void RolloffChannel(float* v, int32_t n, Knee k)
{
    for (int32_t i = 0; i < n; ++i) {
        const float e = v[i] * k.scale;
        const float t = std::min(std::max((e - k.knee) * k.perRange, 0.0f), 1.0f);
        const float s = 1.0f - t;
        const float rise = (1.0f - k.knee) * (1.0f - s * s * s);
        v[i] = std::min(std::max(e, 0.0f), k.knee) + rise;
    }
}

// round(v x scale), v already within 0..top / scale.
MIVO_FLOAT_CLONES
void Quantise16(const float* v, int32_t n, float scale, uint16_t* out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>(static_cast<int32_t>(std::clamp(v[i] * scale + 0.5f, 0.0f, 65535.0f)));
}

MIVO_FLOAT_CLONES
void Quantise8(const float* v, int32_t n, uint8_t* out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(static_cast<int32_t>(std::clamp(v[i] * 255.0f + 0.5f, 0.0f, 255.0f)));
}

// Writes n pixels of planar samples to positions step samples apart.
template <typename T>
void Store(const T* r, const T* g, const T* b, int32_t n, T* dst, ptrdiff_t step)
{
    for (int32_t i = 0; i < n; ++i, dst += step) {
        dst[0] = r[i];
        dst[1] = g[i];
        dst[2] = b[i];
    }
}

// Doubles one half-width chroma row into half codes: h[2k] = 2 c[k], h[2k+1] = c[k] +
// c[k+1], the last repeating the last sample. Truncated: the mean rounded down first.
void HalfCodes(const uint8_t* c, int32_t half, bool truncated, uint16_t* h)
{
    for (int32_t k = 0; k + 1 < half; ++k) {
        h[2 * k] = static_cast<uint16_t>(2 * c[k]);
        const int sum = c[k] + c[k + 1];
        h[2 * k + 1] = static_cast<uint16_t>(truncated ? sum & ~1 : sum);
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

class Converter {
public:
    Converter(const RgbConversion& c, uint8_t orientation, int32_t width, int32_t sw, int32_t sh, void* out)
        : m_conv(c), m_orientation(orientation), m_width(width), m_sw(sw), m_sh(sh), m_out(out), m_table(Table())
    {
        const double knee = (3.0 - c.kneeClip) / 2.0;
        m_knee = {static_cast<float>(ycc::kDisplayPerVideo), static_cast<float>(knee),
                  c.kneeClip > knee ? static_cast<float>(1.0 / (c.kneeClip - knee)) : 0.0f};
    }

    // One stored row y of luma with its quarter-code chroma.
    void Row(const uint8_t* luma, const uint16_t* q1, const uint16_t* q2, int32_t y)
    {
        for (int32_t x0 = 0; x0 < m_sw; x0 += kChunk) {
            const int32_t n = std::min(kChunk, m_sw - x0);
            VideoChunk(luma + x0, q1 + x0, q2 + x0, n, m_planar);
            const auto [index, step] = Target(x0, y);
            switch (m_conv.encoding) {
            case RgbEncoding::LinearFloat:
                Linear(n);
                Store(m_planar.r, m_planar.g, m_planar.b, n, static_cast<float*>(m_out) + index, step);
                break;
            case RgbEncoding::Linear16:
                Linear(n);
                Store16(n, 65535.0f / 2.0f, static_cast<uint16_t*>(m_out) + index, step);
                break;
            case RgbEncoding::Rolloff16:
                Rolloff(n);
                Store16(n, 65535.0f, static_cast<uint16_t*>(m_out) + index, step);
                break;
            case RgbEncoding::Rolloff8:
                Rolloff(n);
                Quantise8(m_planar.r, n, m_r8);
                Quantise8(m_planar.g, n, m_g8);
                Quantise8(m_planar.b, n, m_b8);
                Store(m_r8, m_g8, m_b8, n, static_cast<uint8_t*>(m_out) + index, step);
                break;
            }
        }
    }

private:
    struct Place {
        ptrdiff_t index; // sample index of stored pixel (x0, y)
        ptrdiff_t step;  // samples from one stored column to the next
    };

    // Display row d (top first) and column c of stored pixel (x, y).
    Place Target(int32_t x, int32_t y) const
    {
        const ptrdiff_t w = m_width;
        auto at = [w](ptrdiff_t d, ptrdiff_t c) { return 3 * (d * w + c); };
        switch (m_orientation) {
        case 0: return {at(y, x), 3};
        case 1: return {at(m_sw - 1 - x, y), -3 * w};
        case 2: return {at(m_sh - 1 - y, m_sw - 1 - x), -3};
        default: return {at(x, m_sh - 1 - y), 3 * w};
        }
    }

    void Linear(int32_t n)
    {
        LinearChannel(m_planar.r, n, m_table.base, m_table.slope);
        LinearChannel(m_planar.g, n, m_table.base, m_table.slope);
        LinearChannel(m_planar.b, n, m_table.base, m_table.slope);
    }

    void Rolloff(int32_t n)
    {
        RolloffChannel(m_planar.r, n, m_knee);
        RolloffChannel(m_planar.g, n, m_knee);
        RolloffChannel(m_planar.b, n, m_knee);
    }

    void Store16(int32_t n, float scale, uint16_t* dst, ptrdiff_t step)
    {
        Quantise16(m_planar.r, n, scale, m_r16);
        Quantise16(m_planar.g, n, scale, m_g16);
        Quantise16(m_planar.b, n, scale, m_b16);
        Store(m_r16, m_g16, m_b16, n, dst, step);
    }

    RgbConversion m_conv;
    uint8_t m_orientation;
    int32_t m_width;
    int32_t m_sw;
    int32_t m_sh;
    void* m_out;
    const LinearTable& m_table;
    Knee m_knee{};
    Planar m_planar;
    alignas(32) uint16_t m_r16[kChunk], m_g16[kChunk], m_b16[kChunk];
    alignas(32) uint8_t m_r8[kChunk], m_g8[kChunk], m_b8[kChunk];
};

} // namespace

float FastLinearFromVideo(float v)
{
    return LookUp(Table().base, Table().slope, v);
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
    const int32_t half = sw / 2;
    const int32_t groups = sh / 2;
    const auto n = static_cast<size_t>(sw);
    // Half-code chroma of the current group and the next: [group][component].
    std::vector<uint16_t> halfCodes(4 * n);
    uint16_t* h[2][2] = {{halfCodes.data(), halfCodes.data() + n}, {halfCodes.data() + 2 * n, halfCodes.data() + 3 * n}};
    std::vector<uint16_t> quarter(2 * n);
    uint16_t* q1 = quarter.data();
    uint16_t* q2 = quarter.data() + n;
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
        EvenRow(h[cur][0], sw, q1);
        EvenRow(h[cur][1], sw, q2);
        converter.Row(group, q1, q2, 2 * g);
        // The bottom row takes the last group's chroma without vertical averaging.
        const bool last = g + 1 == groups;
        if (!last)
            doubleGroup(g + 1, h[cur ^ 1]);
        uint16_t* const* below = last ? h[cur] : h[cur ^ 1];
        OddRow(h[cur][0], below[0], sw, truncated, q1);
        OddRow(h[cur][1], below[1], sw, truncated, q2);
        converter.Row(group + sw, q1, q2, 2 * g + 1);
        cur ^= 1;
    }
    return true;
}

} // namespace mivo
