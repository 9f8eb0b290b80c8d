// The float conversion against the PhotoYCC equations: the transfer's accuracy, neutral
// ramps and landmark codes, round trips through the forward encoder, the roll-off, the
// untruncated chroma, orientation against the bitmap path and against the upright picture,
// refusals, luma statistics.
#include "DecodeTestSupport.h"
#include "DibImage.h"
#include "LumaStatistics.h"
#include "PackWriter.h"
#include "PhotoYcc.h"
#include "YccEncoder.h"
#include "YccToDib.h"
#include "YccToRgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace mivo {
namespace {

using testpack::Planes;

// The linear encodings map 0 to 2.0 onto 0 to 65535, so linear 1.0 is 32767.5 codes. Multiplying a
// linear error by this states it in 16-bit codes; dividing a Linear16 sample by it gives the
// linear value back.
constexpr double kHalfScale = 65535.0 / 2.0; // 16-bit codes per linear unit
// The C1 and C2 codes of zero chroma: with this pair the three channels must come out equal, which
// the neutral ramp tests rely on.
constexpr uint8_t kGreyC1 = 156;
constexpr uint8_t kGreyC2 = 137;

// Converts whole planes into a vector of interleaved samples. T has to be the sample type of the
// encoding (float for LinearFloat, uint16_t for the 16-bit encodings, uint8_t for Rolloff8),
// because the buffer size handed over is computed from sizeof(T).
template <typename T>
std::vector<T> Convert(const Planes& p, RgbEncoding encoding, uint8_t orientation = 0, double knee = ycc::kDefaultKneeClip,
                       bool truncated = false)
{
    // Bit 0 of the orientation marks the quarter turns (1 and 3), where the output swaps width and
    // height. The planes themselves stay in stored order.
    const bool turned = (orientation & 1) != 0;
    const int32_t width = turned ? p.height : p.width;
    const int32_t height = turned ? p.width : p.height;
    std::vector<T> out(static_cast<size_t>(width) * height * 3);
    // The check is non-fatal: after a refusal the caller still gets a vector of the full size, so
    // its indexing stays in bounds while the test is already marked as failed.
    EXPECT_TRUE(ConvertYccToRgb(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), orientation, width, height,
                                {encoding, knee, truncated}, out.data(), static_cast<int64_t>(out.size() * sizeof(T))));
    return out;
}

// One row group per (c1, c2) pair, chroma constant along the row, luma y0, y0 + 1, ...
// across it: the even row of each group holds exactly the group's codes.
struct CodeGrid {
    Planes planes;
    std::vector<std::array<uint8_t, 2>> chroma; // per group
};

// Builds a grid two luma rows high per chroma pair. Seed 0 gives a plain ramp on the even rows, so
// at width 256 the pixel at column y has luma y; any other seed gives repeatable random luma
// there. The width must be even, since each chroma sample spans two columns.
CodeGrid MakeCodeGrid(int32_t width, const std::vector<std::array<uint8_t, 2>>& chroma, uint32_t seed)
{
    CodeGrid grid{{width, 2 * static_cast<int32_t>(chroma.size()), {}}, chroma};
    // One byte of luma per pixel plus two chroma planes of a quarter of that each, hence 3/2: a
    // 256 x 2 grid takes 512 + 128 + 128 = 768 bytes.
    grid.planes.bytes.resize(static_cast<size_t>(width) * grid.planes.height * 3 / 2);
    std::mt19937 rng(seed);
    for (size_t g = 0; g < chroma.size(); ++g) {
        const auto k = static_cast<int32_t>(g);
        for (int32_t x = 0; x < width; ++x) {
            grid.planes.Luma(2 * k, x) = static_cast<uint8_t>(seed == 0 ? x : rng());
            // The odd row lies between two groups, so its chroma is interpolated with that of the
            // next group. Tests that need exact codes therefore read even rows, unless the grid
            // has a single group and the chroma is the same everywhere.
            grid.planes.Luma(2 * k + 1, x) = static_cast<uint8_t>(x);
        }
        for (int32_t x = 0; x < width / 2; ++x) {
            grid.planes.C1(k, x) = chroma[g][0];
            grid.planes.C2(k, x) = chroma[g][1];
        }
    }
    return grid;
}

// The expected linear value of one channel (0 red, 1 green, 2 blue), computed in double straight
// from the equations. The codes are doubles so that interpolated chroma such as 1.5 can be passed
// in.
double Reference(double y, double c1, double c2, int channel)
{
    const ycc::Video v = ycc::VideoFromCodes(y, c1, c2);
    return ycc::LinearFromVideo(channel == 0 ? v.r : channel == 1 ? v.g : v.b);
}

TEST(FloatTransfer, FitStaysWithinAQuarterOfASixteenBitCode)
{
    double worst = 0;
    double worstRelative = 0;
    // Wider than the 1.402 of neutral luma 255, because chroma adds to a channel, and it runs
    // below zero because chroma can also push a channel negative. The small step gives over a
    // million samples.
    for (double v = -2.3; v <= 2.3; v += 3.7e-6) {
        // Right at the joint the float rounding of V' decides the branch; the two
        // branches differ there by 5e-5 (the published constants' step).
        if (std::fabs(std::fabs(v) - ycc::kVideoJoint) < 1e-6)
            continue;
        const double exact = ycc::LinearFromVideo(v);
        const double fast = FastLinearFromVideo(static_cast<float>(v));
        worst = std::max(worst, std::fabs(fast - exact) * kHalfScale);
        // The relative error is taken only where the exact value is clear of zero; near zero the
        // quotient would blow up, and the absolute bound covers that region.
        if (std::fabs(exact) > 1e-3)
            worstRelative = std::max(worstRelative, std::fabs(fast / exact - 1));
    }
    EXPECT_LT(worst, 0.25);
    EXPECT_LT(worstRelative, 1e-5);
    RecordProperty("worst_16bit_codes", std::to_string(worst));
}

TEST(FloatConversion, NeutralRampsStayNeutral)
{
    const CodeGrid grid = MakeCodeGrid(256, {{kGreyC1, kGreyC2}}, 0);
    for (RgbEncoding e : {RgbEncoding::Linear16, RgbEncoding::Rolloff16}) {
        const auto out = Convert<uint16_t>(grid.planes, e);
        for (size_t i = 0; i < out.size(); i += 3) {
            // Exact equality, not a tolerance: even a difference of one code between channels
            // would tint a grey. ASSERT stops at the first bad pixel instead of reporting
            // hundreds.
            ASSERT_EQ(out[i], out[i + 1]) << "pixel " << i / 3;
            ASSERT_EQ(out[i + 2], out[i + 1]) << "pixel " << i / 3;
        }
    }
    // Floats are compared exactly too, so at the grey codes the chroma terms must leave no
    // rounding residue that differs between channels.
    const auto f = Convert<float>(grid.planes, RgbEncoding::LinearFloat);
    for (size_t i = 0; i < f.size(); i += 3) {
        ASSERT_EQ(f[i], f[i + 1]);
        ASSERT_EQ(f[i + 2], f[i + 1]);
    }
}

// Expected results for one neutral luma code. The two roll-off columns describe the same curve at
// two depths: 61090 / 257 = 237.7, which rounds to the 238 listed for luma 182.
struct Landmark {
    uint8_t y;
    double linear;    // from the equations, to three places
    uint8_t rolloff8; // at the default knee
    uint16_t rolloff16;
};

TEST(FloatConversion, NeutralLandmarks)
{
    // 100 % white is luma 181.9, stored as 182, which the equations decode to 1.0013;
    // 255 is 1.999 (V' 1.402, just under OETF(2.0) = 1.40228).
    const Landmark cases[] = {
        {20, 0.025, 27, 6982},    {74, 0.178, 101, 25834},  {128, 0.498, 174, 44686},
        {154, 0.716, 209, 53763}, {170, 0.873, 228, 58518}, {182, 1.001, 238, 61090},
        {188, 1.069, 242, 62098}, {220, 1.474, 253, 65045}, {255, 1.999, 255, 65535},
    };
    const CodeGrid grid = MakeCodeGrid(256, {{kGreyC1, kGreyC2}}, 0);
    const auto lin = Convert<float>(grid.planes, RgbEncoding::LinearFloat);
    const auto lin16 = Convert<uint16_t>(grid.planes, RgbEncoding::Linear16);
    const auto roll8 = Convert<uint8_t>(grid.planes, RgbEncoding::Rolloff8);
    const auto roll16 = Convert<uint16_t>(grid.planes, RgbEncoding::Rolloff16);
    for (const Landmark& c : cases) {
        SCOPED_TRACE(testing::Message() << "Y " << int{c.y});
        // Row 0 of the grid is the ramp, so the red sample of luma y sits at index 3 * y; luma 182
        // is at 546. Reading one channel is enough, as the neutral test compares all three.
        const size_t i = 3 * size_t{c.y};
        const double exact = Reference(c.y, kGreyC1, kGreyC2, 1);
        EXPECT_NEAR(lin[i], c.linear, 0.0005);
        // Two checks of the same sample: the table guards against a change in the equations
        // themselves, to its three places, while this one holds the conversion to within one
        // 16-bit code of them.
        EXPECT_NEAR(lin[i], exact, 1 / kHalfScale);
        EXPECT_NEAR(lin16[i], std::min(exact, 2.0) * kHalfScale, 1);
        EXPECT_EQ(roll8[i], c.rolloff8);
        EXPECT_NEAR(roll16[i], c.rolloff16, 1);
    }
    // Linear 1.0 itself encodes 0.12 code below 182, and white lands on 32768.
    EXPECT_NEAR(testpack::EncodeLinear(1, 1, 1).y, 181.88, 0.005);
    // Luma 182 decodes slightly above white: 0.0013 * 32767.5 is about 43 codes, so the sample
    // must lie near 32811.
    EXPECT_NEAR(lin16[3 * 182], 32768 + 0.0013 * kHalfScale, 1.5);
}

// Random code triples, decoded and encoded again with the forward equations: the codes
// come back within a few hundredths (0.04 at most near the transfer's joint, where the
// published constants leave a small step).
TEST(FloatConversion, ForwardEncoderGivesTheCodesBack)
{
    std::mt19937 rng(7);
    std::vector<std::array<uint8_t, 2>> chroma(600);
    for (auto& c : chroma)
        c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    const CodeGrid grid = MakeCodeGrid(512, chroma, 3);
    const auto lin = Convert<float>(grid.planes, RgbEncoding::LinearFloat);
    const auto lin16 = Convert<uint16_t>(grid.planes, RgbEncoding::Linear16);
    // For reading only: grid is a const object, so nothing may be written through this reference.
    Planes& planes = const_cast<Planes&>(grid.planes); // Luma() is a non-const accessor
    const int32_t w = planes.width;
    double worst = 0;
    int64_t inRange = 0;
    int64_t changed16 = 0;
    for (int32_t g = 0; g < static_cast<int32_t>(chroma.size()); ++g) {
        for (int32_t x = 0; x < w; ++x) {
            // Addresses the even row 2 * g of each group, the one whose chroma is exactly
            // chroma[g]; the odd rows hold interpolated values that would not encode back to it.
            const size_t i = 3 * (static_cast<size_t>(2 * g) * w + x);
            const uint8_t y = planes.Luma(2 * g, x);
            const testpack::YccCodes back = testpack::EncodeLinear(lin[i], lin[i + 1], lin[i + 2]);
            worst = std::max({worst, std::fabs(back.y - y), std::fabs(back.c1 - chroma[g][0]),
                              std::fabs(back.c2 - chroma[g][1])});
            // Half-scale 16 bits keeps every in-range value to well under half a code.
            if (std::min({lin[i], lin[i + 1], lin[i + 2]}) >= 0 && std::max({lin[i], lin[i + 1], lin[i + 2]}) <= 2) {
                // Counts the pixels that the 16-bit check really covers. Values below 0 or above 2
                // do not fit the 16-bit range and could not give their codes back, so they are
                // left out.
                ++inRange;
                const testpack::YccCodes b16 = testpack::EncodeLinear(lin16[i] / kHalfScale, lin16[i + 1] / kHalfScale,
                                                                      lin16[i + 2] / kHalfScale);
                // Adds 1 for a pixel if any of its three codes, rounded to the nearest integer,
                // differs from the one it was decoded from.
                changed16 += std::lround(b16.y) != y || std::lround(b16.c1) != chroma[g][0] ||
                             std::lround(b16.c2) != chroma[g][1];
            }
        }
    }
    EXPECT_LT(worst, 0.045);
    // Without this floor the zero below could pass simply because no pixel was in range. The grid
    // offers 600 * 512 = 307200 candidates.
    EXPECT_GT(inRange, 10000);
    EXPECT_EQ(changed16, 0);
}

TEST(FloatConversion, KnownLinearValuesComeBack)
{
    // Encoded with the forward equations, rounded to codes, decoded: back within what
    // the rounding to 8-bit codes allows at that level.
    const std::array<double, 3> values[] = {{0.18, 0.18, 0.18}, {1.0, 1.0, 1.0}, {0.5, 0.25, 0.1},
                                            {1.6, 1.2, 0.9},   {0.05, 0.3, 0.6}, {0.9, 0.02, 0.02}};
    for (const auto& v : values) {
        const testpack::YccCodes c = testpack::EncodeLinear(v[0], v[1], v[2]);
        // A solid colour makes chroma interpolation irrelevant, so the first pixel stands for the
        // whole picture and only the rounding of the codes is measured.
        const Planes p = test::SolidPlanes(4, 2, static_cast<uint8_t>(std::lround(c.y)),
                                           static_cast<uint8_t>(std::lround(c.c1)), static_cast<uint8_t>(std::lround(c.c2)));
        const auto lin = Convert<float>(p, RgbEncoding::LinearFloat);
        for (int ch = 0; ch < 3; ++ch) {
            // Half a code of luma and chroma, carried through the slope of the transfer.
            const double slope = 2.23 * std::pow(std::max(v[ch], 0.02), 0.55);
            // The slope follows from V' growing roughly as the 0.45 power of linear, so linear
            // changes with V' as linear to the power 0.55. At 1.0 the tolerance is 2.23 * 0.012 =
            // 0.027, at 0.18 about 0.010. The 0.02 floor would only act on values darker than
            // those listed.
            EXPECT_NEAR(lin[ch], v[ch], slope * 0.012) << "channel " << ch << " of " << v[0] << ", " << v[1] << ", " << v[2];
        }
    }
}

TEST(Rolloff, IdentityBelowKneeMonotoneAndOneAtClip)
{
    for (double clip : {1.0, 1.1, 1.2, 1.3, ycc::kDefaultKneeClip}) {
        SCOPED_TRACE(testing::Message() << "e_clip " << clip);
        // The knee moves down as the clip point moves up: clip 1.2 gives 0.9, leaving a rise of
        // 0.1 over a run of 0.3. Clip 1.0 gives a knee of 1, which leaves no curve at all, just a
        // clamp.
        const double knee = (3 - clip) / 2;
        double last = 0;
        for (double e = -0.1; e <= 1.5; e += 1e-4) {
            const double out = ycc::RolloffDisplay(e, clip);
            // Bit-exact below the knee, with negative input held at 0; the sweep starts at -0.1 to
            // include that case.
            if (e <= knee) {
                ASSERT_EQ(out, std::max(e, 0.0));
            }
            if (e >= clip) {
                ASSERT_EQ(out, 1.0);
            }
            ASSERT_GE(out, last);
            ASSERT_LE(out, 1.0);
            last = out;
        }
        // With clip 1.0 the knee and the clip point coincide and the slope jumps from 1 to 0, so
        // there is no smooth join to measure.
        if (clip > 1) {
            // Slope 1 at the knee, 0 at e_clip.
            const double h = 1e-7;
            // Both differences are one-sided and step into the curved part: forward from the knee
            // and backward from the clip point. Stepping the other way would measure the straight
            // pieces instead.
            EXPECT_NEAR((ycc::RolloffDisplay(knee + h, clip) - ycc::RolloffDisplay(knee, clip)) / h, 1, 1e-4);
            EXPECT_NEAR((ycc::RolloffDisplay(clip, clip) - ycc::RolloffDisplay(clip - h, clip)) / h, 0, 1e-4);
        }
    }
}

TEST(Rolloff, StageFollowsTheCurveOnNeutralRamps)
{
    const CodeGrid grid = MakeCodeGrid(256, {{kGreyC1, kGreyC2}}, 0);
    for (double clip : {1.0, 1.1, 1.2, ycc::kDefaultKneeClip}) {
        SCOPED_TRACE(testing::Message() << "e_clip " << clip);
        const auto out = Convert<uint16_t>(grid.planes, RgbEncoding::Rolloff16, 0, clip);
        for (int y = 0; y < 256; ++y) {
            // The display value is proportional to the luma code: the roll-off works on the video
            // signal, without passing through linear light.
            const double e = ycc::kDisplayPerVideo * y * ycc::kVideoPerLumaCode;
            // Rounding to the nearest code accounts for 0.5; the remaining 0.01 is all that is
            // allowed for float arithmetic.
            EXPECT_NEAR(out[3 * y], 65535 * ycc::RolloffDisplay(e, clip), 0.51) << "Y " << y;
            if (y > 0) {
                EXPECT_GE(out[3 * y], out[3 * y - 3]);
            }
        }
    }
}

TEST(Rolloff, KneeOneEqualsTheColourTablesUpToTheirTruncation)
{
    // Every C1, C2 pair with every luma code, in the bitmap path's own truncated chroma,
    // and a photo with real interpolation: within the tables' truncation (3 codes).
    std::vector<std::array<uint8_t, 2>> chroma;
    // Steps of 3 run 0, 3, ... 255, so both extremes are included: 86 values per channel and 86 *
    // 86 = 7396 groups, each crossed with the full luma ramp.
    for (int c1 = 0; c1 < 256; c1 += 3)
        for (int c2 = 0; c2 < 256; c2 += 3)
            chroma.push_back({static_cast<uint8_t>(c1), static_cast<uint8_t>(c2)});
    const CodeGrid grid = MakeCodeGrid(256, chroma, 0);
    const testpack::Planes photo = testpack::MakePhotoPlanes(3, 5);
    for (const Planes* p : {&grid.planes, &photo}) {
        for (uint8_t orientation = 0; orientation < 4; ++orientation) {
            // The grid is compared upright only; the photo goes through all four orientations.
            if (p == &grid.planes && orientation != 0)
                continue;
            SCOPED_TRACE(testing::Message() << p->width << " x " << p->height << ", orientation " << int{orientation});
            const bool turned = (orientation & 1) != 0;
            const int32_t w = turned ? p->height : p->width;
            const int32_t h = turned ? p->width : p->height;
            std::vector<uint8_t> dib(static_cast<size_t>(DibSize(w, h)));
            ASSERT_TRUE(ConvertYccToDib(p->bytes.data(), static_cast<int32_t>(p->bytes.size()), orientation, w, h,
                                        dib.data(), static_cast<int32_t>(dib.size()), kDibPixelOffset, DibStride(w)));
            // Knee clip 1.0 turns the roll-off into a plain clamp, and truncated chroma repeats
            // the bitmap path's interpolation. Both are needed for the two outputs to be
            // comparable.
            const auto rgb = Convert<uint8_t>(*p, RgbEncoding::Rolloff8, orientation, 1.0, true);
            int worst = 0;
            for (int32_t row = 0; row < h; ++row) {
                // The bitmap is stored bottom-up, so with h = 4 the top picture row is stored row
                // 3. Its pixels are in blue, green, red order, which is why the comparison below
                // reads channel 2 - ch.
                const uint8_t* bgr = dib.data() + kDibPixelOffset + static_cast<size_t>(h - 1 - row) * DibStride(w);
                for (int32_t x = 0; x < w; ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::abs(rgb[3 * (static_cast<size_t>(row) * w + x) + ch] - bgr[3 * x + 2 - ch]));
            }
            EXPECT_LE(worst, 3);
        }
    }
}

// Turned and flipped pictures hold the upright picture's samples to the bit, each pixel
// moved to its place; random planes on sizes that leave partial bands, blocks and chunks.
class FloatOrientation : public testing::TestWithParam<RgbEncoding> {};

TEST_P(FloatOrientation, MovesTheUprightPixels)
{
    const RgbEncoding encoding = GetParam();
    // Pixels are compared as raw bytes, so one test body serves all sample types and floats must
    // match to the bit.
    const auto pixelBytes = static_cast<size_t>(3 * BytesPerSample(encoding));
    // Like Convert, but sized in bytes from the encoding, because here the encoding is a run-time
    // parameter and no sample type can be named.
    auto convert = [encoding](const Planes& p, uint8_t code, bool truncated) {
        const bool turned = (code & 1) != 0;
        const int32_t width = turned ? p.height : p.width, height = turned ? p.width : p.height;
        std::vector<uint8_t> out(static_cast<size_t>(RgbPictureSize(width, height, encoding)));
        EXPECT_TRUE(ConvertYccToRgb(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), code, width, height,
                                    {encoding, ycc::kDefaultKneeClip, truncated}, out.data(),
                                    static_cast<int64_t>(out.size())));
        return out;
    };
    uint32_t seed = 0x51ED270Bu;
    for (const auto& [sw, sh] : {std::pair{2, 2}, {18, 34}, {6, 130}, {194, 2}, {300, 258}}) {
        const Planes p = test::RandomPlanes(sw, sh, seed);
        for (const bool truncated : {false, true}) {
            const std::vector<uint8_t> upright = convert(p, 0, truncated);
            for (uint8_t code = 1; code < 4; ++code) {
                SCOPED_TRACE(testing::Message() << sw << " x " << sh << ", code " << int{code}
                                                << (truncated ? ", truncated" : ""));
                const std::vector<uint8_t> got = convert(p, code, truncated);
                // The row length of the turned picture, needed to address its pixels; codes 1 and
                // 3 swap the sides.
                const int32_t width = (code & 1) != 0 ? sh : sw;
                int wrong = 0;
                for (int32_t y = 0; y < sh; ++y) {
                    for (int32_t x = 0; x < sw; ++x) {
                        // The displayed row and column of stored pixel (x, y).
                        const int32_t row = code == 1 ? sw - 1 - x : code == 2 ? sh - 1 - y : x;
                        // Stored pixel (0, 0) of an 18 x 34 picture goes to row 17, column 0 for
                        // code 1 (a quarter turn counterclockwise), to row 33, column 17 for code
                        // 2 (a half turn) and to row 0, column 33 for code 3 (a quarter turn
                        // clockwise).
                        const int32_t col = code == 1 ? y : code == 2 ? sw - 1 - x : sh - 1 - y;
                        const uint8_t* want = upright.data() + (static_cast<size_t>(y) * sw + x) * pixelBytes;
                        const uint8_t* at = got.data() + (static_cast<size_t>(row) * width + col) * pixelBytes;
                        wrong += std::equal(want, want + pixelBytes, at) ? 0 : 1;
                    }
                }
                // Checked once per picture, so a wrong mapping reports one count and not a failure
                // for each pixel.
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, FloatOrientation,
                         testing::Values(RgbEncoding::Linear16, RgbEncoding::LinearFloat, RgbEncoding::Rolloff8,
                                         RgbEncoding::Rolloff16),
                         test::NamedBy([](RgbEncoding e) {
                             // The last branch catches everything else, so an encoding added to
                             // the list above needs its own name here; otherwise it would share
                             // Rolloff16's, and gtest requires unique names within a suite.
                             return e == RgbEncoding::Linear16      ? "Linear16"
                                    : e == RgbEncoding::LinearFloat ? "LinearFloat"
                                    : e == RgbEncoding::Rolloff8    ? "Rolloff8"
                                                                    : "Rolloff16";
                         }));

TEST(FloatConversion, ChromaIsInterpolatedWithoutTruncation)
{
    // C1 samples 1, 2 in the first group and 2, 3 in the second: the means at the odd
    // positions are 1.5, 1.5 and 2, where the bitmap path has 1, 1 and 1.
    Planes p = test::SolidPlanes(4, 4, 100, 1, kGreyC2);
    p.C1(0, 0) = 1;
    p.C1(0, 1) = 2;
    p.C1(1, 0) = 2;
    p.C1(1, 1) = 3;
    struct Expect {
        int32_t row, col;
        double exact, truncated;
    };
    // At (1, 1) all four samples mix: (1 + 2 + 2 + 3) / 4 = 2. Truncating in two steps gives 1 and
    // 2 for the pairs, then 1, a whole code less. Cells (2, 3) and (3, 1) lie on the last column
    // and row, where the edge sample is repeated: 3 stays 3, and 2 with 3 gives 2.5, or 2
    // truncated.
    const Expect cases[] = {{0, 0, 1, 1}, {0, 1, 1.5, 1}, {1, 0, 1.5, 1}, {1, 1, 2, 1}, {2, 3, 3, 3}, {3, 1, 2.5, 2}};
    for (bool truncated : {false, true}) {
        const auto lin = Convert<float>(p, RgbEncoding::LinearFloat, 0, ycc::kDefaultKneeClip, truncated);
        for (const Expect& c : cases) {
            const double c1 = truncated ? c.truncated : c.exact;
            // Only blue is compared, as C1 is the blue difference and the only code that varies
            // here.
            EXPECT_NEAR(lin[3 * (c.row * 4 + c.col) + 2], Reference(100, c1, kGreyC2, 2), 2e-6)
                << "row " << c.row << " col " << c.col << (truncated ? " truncated" : "");
        }
    }
}

TEST(FloatConversion, RefusesWhatDoesNotFit)
{
    const Planes p = test::SolidPlanes(8, 4, 100, kGreyC1, kGreyC2);
    // The fill value is a marker: if any sample differs from it after a refusal, the conversion
    // wrote before it had finished checking its arguments.
    std::vector<uint16_t> out(8 * 4 * 3, 0xABCD);
    const auto bytes = static_cast<int64_t>(out.size() * 2);
    struct Case {
        int64_t planesSize;
        int32_t width, height;
        int64_t outSize;
        double knee;
    };
    const auto planes = static_cast<int64_t>(p.bytes.size());
    // Each case spoils one argument and keeps the others valid: planes a byte short, output a byte
    // short, odd width, zero height, then a knee clip below 1, above the upper limit and not a
    // number. NaN has its own case because every ordered comparison with it is false, so a check
    // for "too small or too large" would let it through.
    const Case cases[] = {{planes - 1, 8, 4, bytes, 1.2}, {planes, 8, 4, bytes - 1, 1.2}, {planes, 7, 4, bytes, 1.2},
                          {planes, 8, 0, bytes, 1.2},     {planes, 8, 4, bytes, 0.99},    {planes, 8, 4, bytes, 1.36},
                          {planes, 8, 4, bytes, std::nan("")}};
    for (const Case& c : cases) {
        EXPECT_FALSE(ConvertYccToRgb(p.bytes.data(), c.planesSize, 0, c.width, c.height,
                                     {RgbEncoding::Rolloff16, c.knee, false}, out.data(), c.outSize));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0xABCD; }));
    }
}

TEST(LumaStatistics, RangeAndShareAboveWhite)
{
    Planes p = test::SolidPlanes(8, 4, 100, kGreyC1, kGreyC2);
    p.Luma(0, 0) = 12;
    p.Luma(3, 7) = 255;
    p.Luma(1, 2) = 183;
    p.Luma(2, 2) = kWhiteLumaCode; // white itself is not above white
    p.C1(0, 0) = 255;              // chroma takes no part
    const LumaStatistics s = MeasureLuma(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), 8, 4);
    EXPECT_EQ(s.lowest, 12);
    EXPECT_EQ(s.highest, 255);
    EXPECT_EQ(s.pixels, 32);
    // The samples 183 and 255 count, giving a share of 2 / 32 = 0.0625.
    EXPECT_EQ(s.aboveWhite, 2);
    EXPECT_DOUBLE_EQ(s.ShareAboveWhite(), 2.0 / 32);
    // Planes a byte too short for the given size yield zero pixels, which is how a caller can tell
    // that nothing was measured.
    EXPECT_EQ(MeasureLuma(p.bytes.data(), static_cast<int64_t>(p.bytes.size()) - 1, 8, 4).pixels, 0);
}

} // namespace
} // namespace mivo
