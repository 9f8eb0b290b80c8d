// Plane doubling: truncated means, clamped edges, planes kept apart, the source untouched.
#include "DecodeTestSupport.h"
#include "PackWriter.h"
#include "PlaneDoubling.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivo {
namespace {

using testpack::Planes;

// Checks InterpolatePlanes, which doubles a luma plane and two half-size chroma planes, against
// hand-worked values, a reference routine and refused sizes. Sample lets a test address whichever
// plane its parameter names. Most tests go through Double, which works out the target size, runs
// the routine twice and hands back one result. The refusal cases call the routine directly, since
// they need buffers that do not fit.
enum Plane { kLuma, kC1, kC2 };

// Returns a reference, so the tests both plant source samples and read results through it. For
// chroma, r and x count chroma samples, which run to half the luma height and width.
uint8_t& Sample(Planes& p, Plane plane, int32_t r, int32_t x)
{
    switch (plane) {
    case kLuma: return p.Luma(r, x);
    case kC1: return p.C1(r, x);
    default: return p.C2(r, x);
    }
}

// Doubles into destinations prefilled with 0x00 and with 0xFF: equal results show that
// every destination byte is written.
Planes Double(const Planes& src)
{
    Planes out[2];
    const uint8_t fills[2] = {0x00, 0xFF};
    for (int i = 0; i < 2; ++i) {
        // Doubling both sides multiplies the byte count by four: a 4 x 4 picture has 16 + 4 + 4 =
        // 24 bytes, its 8 x 8 double has 96.
        out[i] = Planes{2 * src.width, 2 * src.height, std::vector<uint8_t>(src.bytes.size() * 4, fills[i])};
        // The width and height passed are those of the target, not of the source.
        EXPECT_TRUE(InterpolatePlanes(src.bytes.data(), static_cast<int32_t>(src.bytes.size()), out[i].bytes.data(),
                                      static_cast<int32_t>(out[i].bytes.size()), out[i].width, out[i].height));
    }
    EXPECT_EQ(out[0].bytes, out[1].bytes) << "some destination byte is not written";
    return out[0];
}

struct SolidCase {
    uint8_t y, c1, c2;
};

class DoublingSolid : public testing::TestWithParam<SolidCase> {};

TEST_P(DoublingSolid, ConstantPlaneStaysConstant)
{
    const SolidCase c = GetParam();
    const Planes want = test::SolidPlanes(8, 8, c.y, c.c1, c.c2);
    EXPECT_EQ(Double(test::SolidPlanes(4, 4, c.y, c.c1, c.c2)).bytes, want.bytes);
}

// With 255 next to 255 the sum is 510, so a mean worked out in 8 bits would wrap and break the
// constant plane. The three values differ within each case, so planes that are mixed up show as
// well.
INSTANTIATE_TEST_SUITE_P(Values, DoublingSolid,
                         testing::Values(SolidCase{0, 255, 128}, SolidCase{255, 0, 7}, SolidCase{77, 13, 201}),
                         test::NamedBy([](const SolidCase& c) {
                             return test::Words("Y", c.y, "C1", c.c1, "C2", c.c2);
                         }));

// A plane of 2 x 2 source samples: luma of a 4 x 4 target, chroma of an 8 x 8 one.
struct EdgeCase {
    Plane plane;
    // Luma size of the target; the source is half of it each way.
    int32_t W, H;
};

class DoublingEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(DoublingEdges, LastColumnAndRowRepeatTheOneBefore)
{
    const EdgeCase c = GetParam();
    // The fill values stay in the two planes not under test; the tested plane is overwritten
    // completely, as it has just 2 x 2 samples.
    Planes src = test::SolidPlanes(c.W / 2, c.H / 2, 33, 44, 55);
    Sample(src, c.plane, 0, 0) = 200;
    Sample(src, c.plane, 0, 1) = 90;
    Sample(src, c.plane, 1, 0) = 10;
    Sample(src, c.plane, 1, 1) = 20;
    Planes dst = Double(src);
    // Row 0: 200, (200 + 90) / 2 = 145, 90, then 90 again as there is no right neighbour. Row 1
    // lies between the source rows: (200 + 10) / 2 = 105, (200 + 90 + 10 + 20) / 4 = 80, (90 + 20)
    // / 2 = 55. Row 3 repeats row 2, as there is no source row below.
    const uint8_t want[4][4] = {
        {200, 145, 90, 90},
        {105, 80, 55, 55},
        {10, 15, 20, 20},
        {10, 15, 20, 20},
    };
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Sample(dst, c.plane, r, x), want[r][x]) << "row " << r << " col " << x;
}

INSTANTIATE_TEST_SUITE_P(EachPlane, DoublingEdges,
                         testing::Values(EdgeCase{kLuma, 4, 4}, EdgeCase{kC1, 8, 8}, EdgeCase{kC2, 8, 8}),
                         test::NamedBy([](const EdgeCase& c) {
                             const char* plane = c.plane == kLuma ? "Luma" : c.plane == kC1 ? "Chroma1" : "Chroma2";
                             return test::Words(plane, c.W, "x", c.H);
                         }));

// One 2 x 2 source block a b / c e at the top left of every plane.
struct BlockCase {
    uint8_t a, b, c, e;
    // Expected samples between a and b, between a and c, and in the middle of all four.
    uint8_t right, below, diagonal;
};

class DoublingBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(DoublingBlock, TruncatedMeans)
{
    const BlockCase k = GetParam();
    // The 99s surround the block in luma; the chroma planes are 2 x 2, so the block fills them.
    // The four samples checked depend on the block alone.
    Planes src = test::SolidPlanes(4, 4, 99, 99, 99);
    for (Plane plane : {kLuma, kC1, kC2}) {
        Sample(src, plane, 0, 0) = k.a;
        Sample(src, plane, 0, 1) = k.b;
        Sample(src, plane, 1, 0) = k.c;
        Sample(src, plane, 1, 1) = k.e;
    }
    Planes dst = Double(src);
    for (Plane plane : {kLuma, kC1, kC2}) {
        EXPECT_EQ(Sample(dst, plane, 0, 0), k.a) << "plane " << plane;
        EXPECT_EQ(Sample(dst, plane, 0, 1), k.right) << "plane " << plane;
        EXPECT_EQ(Sample(dst, plane, 1, 0), k.below) << "plane " << plane;
        EXPECT_EQ(Sample(dst, plane, 1, 1), k.diagonal) << "plane " << plane;
    }
}

// For 0, 1, 1, 2 the middle is 4 / 4 = 1, whereas truncating the row means first gives 0 and 1,
// and then 0. For 255, 255, 255, 254 the sum 1019 gives 254, which rounding to nearest would make
// 255.
INSTANTIATE_TEST_SUITE_P(Means, DoublingBlock,
                         testing::Values(BlockCase{0, 255, 255, 0, 127, 127, 127},
                                         BlockCase{255, 0, 0, 255, 127, 127, 127},
                                         BlockCase{0, 1, 1, 2, 0, 0, 1}, // not a mean of truncated means
                                         BlockCase{255, 255, 255, 254, 255, 255, 254},
                                         BlockCase{1, 2, 4, 8, 1, 2, 3}),
                         test::NamedBy([](const BlockCase& c) {
                             return test::Words(c.a, c.b, c.c, c.e);
                         }));

TEST(Doubling, LeavesSourceAloneAndKeepsPlanesApart)
{
    const Planes photo = testpack::MakePhotoPlanes(1, 5);
    Planes src = photo;
    const Planes base = Double(src);
    EXPECT_EQ(src.bytes, photo.bytes) << "the source changed";

    Planes otherChroma = photo;
    Planes otherLuma = photo;
    // 255 - v never equals v for a whole number, so every luma sample really changes; the chroma
    // loop below relies on the same.
    for (int32_t r = 0; r < photo.height; ++r)
        for (int32_t x = 0; x < photo.width; ++x)
            otherLuma.Luma(r, x) = static_cast<uint8_t>(255 - otherLuma.Luma(r, x));
    for (int32_t k = 0; k < photo.height / 2; ++k) {
        for (int32_t x = 0; x < photo.width / 2; ++x) {
            otherChroma.C1(k, x) = static_cast<uint8_t>(255 - otherChroma.C1(k, x));
            otherChroma.C2(k, x) = static_cast<uint8_t>(255 - otherChroma.C2(k, x));
        }
    }
    Planes chromaChanged = Double(otherChroma);
    Planes lumaChanged = Double(otherLuma);
    Planes doubled = base;
    // Counted so that the equality checks mean something: they would also hold if the inverted
    // input had no effect on the output.
    int lumaDiffers = 0, chromaDiffers = 0;
    for (int32_t r = 0; r < doubled.height; ++r) {
        for (int32_t x = 0; x < doubled.width; ++x) {
            EXPECT_EQ(chromaChanged.Luma(r, x), doubled.Luma(r, x));
            lumaDiffers += lumaChanged.Luma(r, x) != doubled.Luma(r, x);
        }
    }
    for (int32_t k = 0; k < doubled.height / 2; ++k) {
        for (int32_t x = 0; x < doubled.width / 2; ++x) {
            EXPECT_EQ(lumaChanged.C1(k, x), doubled.C1(k, x));
            EXPECT_EQ(lumaChanged.C2(k, x), doubled.C2(k, x));
            chromaDiffers += chromaChanged.C1(k, x) != doubled.C1(k, x);
            chromaDiffers += chromaChanged.C2(k, x) != doubled.C2(k, x);
        }
    }
    EXPECT_GT(lumaDiffers, 0);
    EXPECT_GT(chromaDiffers, 0);
}

class DoublingPhoto : public testing::TestWithParam<int> {};

TEST_P(DoublingPhoto, MatchesReferenceDouble)
{
    const Planes src = testpack::MakePhotoPlanes(GetParam(), 9);
    // Compared as one bool, so a mismatch does not print two whole pictures of bytes.
    EXPECT_TRUE(Double(src).bytes == testpack::ReferenceDouble(src).bytes);
}

INSTANTIATE_TEST_SUITE_P(Levels, DoublingPhoto, testing::Values(1, 3),
                         test::NamedBy([](int level) { return test::Words("Level", level); }));

struct RefusalCase {
    const char* name;
    int32_t W, H;
    // Bytes taken off the exact buffer sizes, to make one buffer too small at a time.
    int32_t sourceShort, destShort;
};

class DoublingRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(DoublingRefusal, ReturnsFalseAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    // For 6 x 8 this gives 72 bytes and a source of 18, so both buffers fit and the width alone is
    // the cause of the refusal.
    const size_t destSize = static_cast<size_t>(c.W) * c.H * 3 / 2;
    const std::vector<uint8_t> src(destSize / 4 - c.sourceShort, 1);
    std::vector<uint8_t> dst(destSize - c.destShort, 0xA5);
    EXPECT_FALSE(InterpolatePlanes(src.data(), static_cast<int32_t>(src.size()), dst.data(),
                                   static_cast<int32_t>(dst.size()), c.W, c.H));
    // The source holds 1s, so even a partial write would replace some 0xA5.
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xA5));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DoublingRefusal,
                         testing::Values(RefusalCase{"SourceOneByteShort", 8, 8, 1, 0},
                                         RefusalCase{"DestOneByteShort", 8, 8, 0, 1},
                                         RefusalCase{"WidthNotMultipleOfFour", 6, 8, 0, 0},
                                         RefusalCase{"HeightNotMultipleOfFour", 8, 6, 0, 0}),
                         test::CaseName());

} // namespace
} // namespace mivo
