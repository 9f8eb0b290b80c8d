// Colour conversion: formula values, colour tables, chroma doubling and its rounding,
// orientation, header, refusals, and whole bitmaps against a plain reference conversion.
#include "DecodeDriver.h"
#include "DecodeTestSupport.h"
#include "DibImage.h"
#include "PackWriter.h"
#include "PixelRow.h"
#include "YccToDib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mivo {
namespace {

using testpack::Planes;

// Not zero, so a byte that the conversion set to 0 can be told from one it left alone.
constexpr uint8_t kUnwritten = 0xA5;
// At these two chroma values the colour terms are zero, for example 2.2179 * (156 - 156), so blue,
// green and red all equal the luma term.
constexpr uint8_t kGreyC1 = 156;
constexpr uint8_t kGreyC2 = 137;

struct Dib {
    int32_t width = 0;
    int32_t height = 0;
    // Bytes from one row to the next, padding included: 6 pixels take 18 bytes and the stride is
    // 20.
    int32_t stride = 0;
    std::vector<uint8_t> bytes;

    // Rows count from the bottom of the picture, as they are stored in the bitmap. With a stride
    // of 20, row 1, column 2 is at 54 + 20 + 6 = 80, and blue, green and red follow from there.
    // The casts make the products size_t, so large pictures do not overflow 32 bits.
    const uint8_t* Pixel(int32_t row, int32_t col) const
    {
        return bytes.data() + kDibPixelOffset + static_cast<size_t>(row) * stride + 3 * static_cast<size_t>(col);
    }
};

// Codes 1 and 3 are quarter turns, which swap width and height; 0 and 2 keep them.
bool Turned(uint8_t orientation) { return (orientation & 1) != 0; }

// Converts into a buffer of exactly the bitmap's size, prefilled so that unwritten bytes show.
Dib Convert(const Planes& p, uint8_t orientation)
{
    Dib d;
    d.width = Turned(orientation) ? p.height : p.width;
    d.height = Turned(orientation) ? p.width : p.height;
    d.stride = DibStride(d.width);
    // There is no slack after the last row, so a write beyond it leaves the buffer instead of
    // landing in spare bytes.
    d.bytes.assign(static_cast<size_t>(DibSize(d.width, d.height)), kUnwritten);
    EXPECT_TRUE(ConvertYccToDib(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), orientation, d.width, d.height,
                                d.bytes.data(), static_cast<int32_t>(d.bytes.size()), kDibPixelOffset, d.stride));
    return d;
}

// --- The reference: the rules written out plainly -------------------------------------

struct ReferenceTables {
    // Kept apart from the tables under test and built from the formulas, so that an error in those
    // tables cannot hide in the expected values.
    std::array<int, 256> luma, c1ToBlue, c2ToRed, c1ToGreen, c2ToGreen;
};

const ReferenceTables& Reference()
{
    // Built at the first call and kept. EveryTripleGivesTheTablesValue asks for about 17 million
    // pixels, and working the formulas out for each would be far too slow.
    static const ReferenceTables t = [] {
        ReferenceTables r{};
        for (int i = 0; i < 256; ++i) {
            r.luma[i] = static_cast<int>(std::trunc(1.3584 * i));
            // Truncation goes toward zero, not down: for C1 = 155 the product is -2.2179 and the
            // entry -2, where rounding down would give -3.
            r.c1ToBlue[i] = static_cast<int>(std::trunc(2.2179 * (i - 156)));
            r.c2ToRed[i] = static_cast<int>(std::trunc(1.8215 * (i - 137)));
            // Each green term is truncated on its own before the two are added. C1 = 157 and C2 =
            // 138 give -0.43 and -0.93, both cut to 0, so green equals luma; truncating their sum
            // would give -1.
            r.c1ToGreen[i] = static_cast<int>(std::trunc(-0.194 * 2.2179 * (i - 156)));
            r.c2ToGreen[i] = static_cast<int>(std::trunc(-0.509 * 1.8215 * (i - 137)));
        }
        return r;
    }();
    return t;
}

using Bgr = std::array<int, 3>;

// The limits apply to the sum, not to the single terms. For Y 128, C1 200, C2 100 the luma term is
// 173: blue is 173 + 97 = 270, cut to 255; green is 173 - 18 + 34 = 189; red is 173 - 67 = 106.
Bgr ReferencePixel(int y, int c1, int c2)
{
    const ReferenceTables& t = Reference();
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    return {clamp(t.luma[y] + t.c1ToBlue[c1]), clamp(t.luma[y] + t.c1ToGreen[c1] + t.c2ToGreen[c2]),
            clamp(t.luma[y] + t.c2ToRed[c2])};
}

struct Place {
    int32_t row; // bitmap row, 0 = bottom of the displayed picture
    int32_t col;
};

// Where stored pixel (x, y) of an sw x sh picture goes, by orientation code.
Place PlaceOf(uint8_t orientation, int32_t x, int32_t y, int32_t sw, int32_t sh)
{
    // The rows already count from the bottom, so the upright case flips y and the half turn does
    // not. In a 6 x 4 picture, stored pixel (0, 0) goes to row 3, column 0 for code 0 and to row
    // 0, column 5 for code 2.
    switch (orientation) {
    case 0: return {sh - 1 - y, x};
    // Counterclockwise: the stored top row becomes the left column, with its first pixel at the
    // bottom.
    case 1: return {x, y};
    case 2: return {y, sw - 1 - x};
    // Code 3, clockwise: the stored top-left pixel of a 6 x 4 picture lands in row 5, column 3,
    // the top right of the turned one.
    default: return {sw - 1 - x, sh - 1 - y};
    }
}

// Full-size chroma, doubled sample by sample: horizontally, then vertically with the
// group below (the last group with itself).
std::vector<int> ReferenceChroma(const Planes& p, bool second)
{
    // One sample of each chroma covers two columns and two rows. A group is such a pair of rows.
    const int32_t sw = p.width, sh = p.height, half = sw / 2, groups = sh / 2;
    Planes& q = const_cast<Planes&>(p); // the accessors are not const; nothing is written
    auto sample = [&](int32_t k, int32_t x) { return second ? q.C2(k, x) : q.C1(k, x); };
    auto doubled = [&](int32_t k, int32_t x) {
        const int32_t i = x / 2;
        // An odd column has no right neighbour at the end of the row and then repeats the last
        // sample. For samples 10 and 51 the four columns are 10, 30, 51, 51.
        if (x % 2 == 0 || i + 1 >= half)
            return static_cast<int>(sample(k, i));
        return (sample(k, i) + sample(k, i + 1)) / 2;
    };
    std::vector<int> full(static_cast<size_t>(sw) * sh);
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t x = 0; x < sw; ++x) {
            full[static_cast<size_t>(2 * g) * sw + x] = doubled(g, x);
            // Averages values that are already rounded down, so the order of the two steps
            // matters. Samples 1, 2 above 2, 3 give 1 and 2 across, then 1 down; one mean of all
            // four would give 2. The min pairs the last group with itself, which leaves its values
            // unchanged.
            full[static_cast<size_t>(2 * g + 1) * sw + x] = (doubled(g, x) + doubled(std::min(g + 1, groups - 1), x)) / 2;
        }
    }
    return full;
}

// Bytes after a row's last pixel keep `unwritten`.
std::vector<uint8_t> ReferenceDib(const Planes& p, uint8_t orientation, uint8_t unwritten = 0)
{
    const int32_t sw = p.width, sh = p.height;
    const int32_t width = Turned(orientation) ? sh : sw, height = Turned(orientation) ? sw : sh;
    // Rounds up to a multiple of 4: 18 bytes become (18 + 3) / 4 * 4 = 20. Written out here
    // instead of calling DibStride, so that it checks that function as well.
    const int32_t stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(static_cast<size_t>(stride) * height + 54, unwritten);
    // The header must start from zeros whatever the filler is, because only its nonzero fields are
    // set below.
    std::fill_n(dib.begin(), 54, 0);
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    dib[0] = 'B';
    dib[1] = 'M';
    le32(2, static_cast<uint32_t>(dib.size()));
    // The pixels start after a 14-byte file header and the 40-byte information header whose size
    // is the next value.
    le32(10, 54);
    le32(14, 40);
    le32(18, static_cast<uint32_t>(width));
    // A positive height means that the bottom row comes first, which is what PlaceOf assumes.
    le32(22, static_cast<uint32_t>(height));
    dib[26] = 1;
    dib[28] = 24;
    const std::vector<int> c1 = ReferenceChroma(p, false), c2 = ReferenceChroma(p, true);
    Planes& q = const_cast<Planes&>(p);
    for (int32_t y = 0; y < sh; ++y) {
        for (int32_t x = 0; x < sw; ++x) {
            const size_t i = static_cast<size_t>(y) * sw + x;
            const Bgr bgr = ReferencePixel(q.Luma(y, x), c1[i], c2[i]);
            const Place at = PlaceOf(orientation, x, y, sw, sh);
            for (int k = 0; k < 3; ++k)
                dib[54 + static_cast<size_t>(at.row) * stride + 3 * static_cast<size_t>(at.col) + k] =
                    static_cast<uint8_t>(bgr[k]);
        }
    }
    return dib;
}

// --- Formula ---------------------------------------------------------------------------

struct FormulaCase {
    uint8_t y, c1, c2;
    Bgr bgr;
};

class ConvertFormula : public testing::TestWithParam<FormulaCase> {};

TEST_P(ConvertFormula, GivesTheValues)
{
    const FormulaCase c = GetParam();
    // The smallest picture there is, four pixels sharing one sample of each chroma, so averaging
    // cannot blur the formula.
    const Dib d = Convert(test::SolidPlanes(2, 2, c.y, c.c1, c.c2), 0);
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t col = 0; col < 2; ++col) {
            const uint8_t* px = d.Pixel(row, col);
            EXPECT_EQ((Bgr{px[0], px[1], px[2]}), c.bgr) << "row " << row << " col " << col;
        }
    }
    EXPECT_EQ(ReferencePixel(c.y, c.c1, c.c2), c.bgr); // the reference below agrees too
}

// The cases straddle both limits. Luma 187 gives 254.02 and 188 gives 255.38, the last grey below
// white and white itself. With all three at 0, blue is -345 and red -249, both raised to 0, while
// green is 67 + 127 = 194.
INSTANTIATE_TEST_SUITE_P(Values, ConvertFormula,
                         testing::Values(FormulaCase{100, 156, 137, {135, 135, 135}},
                                         FormulaCase{187, 156, 137, {254, 254, 254}},
                                         FormulaCase{188, 156, 137, {255, 255, 255}},
                                         FormulaCase{0, 0, 0, {0, 194, 0}},
                                         FormulaCase{255, 0, 0, {1, 255, 97}},
                                         FormulaCase{128, 200, 100, {255, 189, 106}},
                                         FormulaCase{0, 255, 255, {219, 0, 214}},
                                         FormulaCase{255, 255, 255, {255, 195, 255}}),
                         test::NamedBy([](const FormulaCase& c) {
                             return test::Words("Y", c.y, "C1", c.c1, "C2", c.c2);
                         }));

// Every luma and chroma triple, through the row conversion the bitmaps use (vector code
// where the processor has it; rows of 263 pixels leave a tail for the plain code).
TEST(ConvertFormula, EveryTripleGivesTheTablesValue)
{
    constexpr int32_t kRow = 263;
    std::array<uint8_t, kRow> luma{}, c1{}, c2{};
    std::array<uint8_t, 3 * kRow> bgr{};
    // Since 7 is odd, the first 256 pixels run through all 256 luma values once. The i / 256
    // shifts the seven pixels after them by one, so they hold 1, 8, 15 and so on.
    for (int32_t i = 0; i < kRow; ++i)
        luma[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / 256);
    int wrong = 0;
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            c1.fill(static_cast<uint8_t>(u));
            c2.fill(static_cast<uint8_t>(v));
            ConvertPixelRow(luma.data(), c1.data(), c2.data(), kRow, bgr.data());
            for (int32_t i = 0; i < kRow; ++i) {
                const Bgr want = ReferencePixel(luma[static_cast<size_t>(i)], u, v);
                const uint8_t* got = bgr.data() + 3 * i;
                // Adds 1 for a pixel with any wrong byte. Counting and checking once at the end
                // avoids an assertion for each of the 17 million pixels.
                wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ColourTables, MatchTheRuleTruncatedTowardZero)
{
    const ColourTables& t = YccColourTables();
    struct Entry {
        const std::array<int16_t, 256>& table;
        int index;
        int value;
    };
    // Literal values, worked out apart from Reference(), so a mistake in the reference formulas
    // cannot confirm itself. They lie at both ends of each table and around its zero point, where
    // truncating and rounding down differ: C2 = 136 gives -1.82, which must become -1.
    const Entry anchors[] = {
        {t.luma, 0, 0},         {t.luma, 255, 346},      {t.c1ToBlue, 0, -345},  {t.c1ToBlue, 255, 219},
        {t.c1ToBlue, 155, -2},  {t.c1ToBlue, 156, 0},    {t.c2ToRed, 0, -249},   {t.c2ToRed, 255, 214},
        {t.c2ToRed, 136, -1},   {t.c1ToGreen, 0, 67},    {t.c1ToGreen, 255, -42}, {t.c1ToGreen, 157, 0},
        {t.c2ToGreen, 0, 127},  {t.c2ToGreen, 255, -109}, {t.c2ToGreen, 138, 0},  {t.c2ToGreen, 139, -1},
    };
    for (const Entry& e : anchors)
        EXPECT_EQ(e.table[e.index], e.value) << "index " << e.index;

    const ReferenceTables& r = Reference();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t.luma[i], r.luma[i]) << i;
        EXPECT_EQ(t.c1ToBlue[i], r.c1ToBlue[i]) << i;
        EXPECT_EQ(t.c2ToRed[i], r.c2ToRed[i]) << i;
        EXPECT_EQ(t.c1ToGreen[i], r.c1ToGreen[i]) << i;
        EXPECT_EQ(t.c2ToGreen[i], r.c2ToGreen[i]) << i;
    }
}

// --- Chroma doubling -------------------------------------------------------------------

// One chroma row per group; C1 takes these values and C2 the same plus 20. With full luma
// the blue byte tells C1 apart and the red byte C2, one for one.
struct ChromaCase {
    const char* name;
    int32_t width, height;
    // One inner list per pair of rows, with width / 2 samples in each.
    std::vector<std::vector<uint8_t>> groups;
    int32_t x, y;
    uint8_t expected; // the C1 the pixel must use
};

class ConvertChroma : public testing::TestWithParam<ChromaCase> {};

// The luma term is then 346, so low chroma values keep blue and red off both limits: C1 = 10 gives
// 346 - 323 = 23 and C1 = 60 gives 134. Both factors are above 1, so neighbouring samples give
// different bytes. A new case should keep C1 below about 65, where C2 would still be clear of 255.
constexpr uint8_t kFullLuma = 255;
// Keeps the two chroma planes apart, so that swapping them would show. Adding 20 to each sample
// adds exactly 20 to the means as well, rounding included.
constexpr uint8_t kC2Shift = 20;

TEST_P(ConvertChroma, UsesTheDoubledSample)
{
    const ChromaCase& c = GetParam();
    Planes p = test::SolidPlanes(c.width, c.height, kFullLuma, 0, 0);
    for (size_t g = 0; g < c.groups.size(); ++g) {
        for (size_t k = 0; k < c.groups[g].size(); ++k) {
            p.C1(static_cast<int32_t>(g), static_cast<int32_t>(k)) = c.groups[g][k];
            p.C2(static_cast<int32_t>(g), static_cast<int32_t>(k)) = static_cast<uint8_t>(c.groups[g][k] + kC2Shift);
        }
    }
    const Dib d = Convert(p, 0);
    // The case counts y from the top of the picture, the bitmap from the bottom.
    const uint8_t* px = d.Pixel(c.height - 1 - c.y, c.x);
    // Blue does not depend on C2 and red does not depend on C1, so the other chroma can be given
    // as 0 here and below.
    EXPECT_EQ(px[0], ReferencePixel(kFullLuma, c.expected, 0)[0]) << "blue shows C1";
    EXPECT_EQ(px[2], ReferencePixel(kFullLuma, 0, c.expected + kC2Shift)[2]) << "red shows C2";
}

// In the three-group case, row 5 belongs to the last group, so its column 1 is the plain mean of
// 40 and 60. RoundedTwice gives 1 because 1 and 2 are first averaged to 1 and 2 and 3 to 2.
// RoundedTwiceBelow is the last row, which has only that second mean, 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertChroma,
    testing::Values(ChromaCase{"EvenColumnTakesSample", 4, 2, {{10, 50}}, 2, 0, 50},
                    ChromaCase{"OddColumnTakesMeanRoundedDown", 4, 2, {{10, 51}}, 1, 0, 30},
                    ChromaCase{"RightMostColumnRepeatsLast", 4, 2, {{10, 50}}, 3, 0, 50},
                    ChromaCase{"RightMostColumnOfWiderRow", 8, 2, {{1, 2, 3, 40}}, 7, 0, 40},
                    ChromaCase{"SingleGroupSecondRowOwnChroma", 4, 2, {{10, 50}}, 1, 1, 30},
                    ChromaCase{"OddRowMeanOfGroupAndBelow", 2, 4, {{10}, {51}}, 0, 1, 30},
                    ChromaCase{"EvenRowOwnGroup", 2, 4, {{10}, {51}}, 0, 2, 51},
                    ChromaCase{"BottomRowLastGroupUnaveraged", 2, 4, {{10}, {51}}, 0, 3, 51},
                    ChromaCase{"BottomRowOfThreeGroups", 4, 6, {{10, 10}, {20, 20}, {40, 60}}, 1, 5, 50},
                    ChromaCase{"RoundedTwice", 4, 4, {{1, 2}, {2, 3}}, 1, 1, 1},
                    ChromaCase{"RoundedTwiceBelow", 4, 4, {{1, 2}, {2, 3}}, 1, 3, 2}),
    test::CaseName());

// --- Orientation and header ------------------------------------------------------------

constexpr int32_t kStoredW = 6; // 18 bytes a row: the stride pads to 20 when not turned
// Differs from the width, so a mix-up of the two shows. Turned rows are 12 bytes and need no
// padding.
constexpr int32_t kStoredH = 4;

// The 24 pixels get luma 5 to 166 in steps of 7. Each has its own grey and the brightest is 225,
// below the limit, so a misplaced pixel cannot pass for another.
uint8_t DistinctLuma(int32_t x, int32_t y) { return static_cast<uint8_t>(5 + 7 * (y * kStoredW + x)); }

Planes DistinctPicture()
{
    Planes p = test::SolidPlanes(kStoredW, kStoredH, 0, kGreyC1, kGreyC2);
    for (int32_t y = 0; y < kStoredH; ++y)
        for (int32_t x = 0; x < kStoredW; ++x)
            p.Luma(y, x) = DistinctLuma(x, y);
    return p;
}

class ConvertOrientation : public testing::TestWithParam<uint8_t> {};

TEST_P(ConvertOrientation, PlacesEveryPixelAndWritesTheHeader)
{
    const uint8_t code = GetParam();
    const Dib d = Convert(DistinctPicture(), code);
    const int32_t width = Turned(code) ? kStoredH : kStoredW, height = Turned(code) ? kStoredW : kStoredH;

    for (int32_t y = 0; y < kStoredH; ++y) {
        for (int32_t x = 0; x < kStoredW; ++x) {
            const Place at = PlaceOf(code, x, y, kStoredW, kStoredH);
            const int grey = ReferencePixel(DistinctLuma(x, y), kGreyC1, kGreyC2)[0];
            const uint8_t* px = d.Pixel(at.row, at.col);
            EXPECT_EQ((Bgr{px[0], px[1], px[2]}), (Bgr{grey, grey, grey})) << "stored x " << x << " y " << y;
        }
    }
    // The padding must stay as the caller left it. For the quarter turns the row fills its stride
    // and the inner loop does not run.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t pad = width * 3; pad < d.stride; ++pad)
            EXPECT_EQ(d.bytes[kDibPixelOffset + static_cast<size_t>(row) * d.stride + pad], kUnwritten);

    const uint8_t* h = d.bytes.data();
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(GetLe32(h + 2), d.bytes.size());
    EXPECT_EQ(GetLe32(h + 2), static_cast<uint32_t>(d.stride * height + 54));
    EXPECT_EQ(GetLe32(h + 6), 0u);
    EXPECT_EQ(GetLe32(h + 10), 54u);
    EXPECT_EQ(GetLe32(h + 14), 40u);
    EXPECT_EQ(GetLe32Signed(h + 18), width);
    EXPECT_EQ(GetLe32Signed(h + 22), height);
    EXPECT_EQ(h[26] | h[27] << 8, 1);
    EXPECT_EQ(h[28] | h[29] << 8, 24);
    // The remaining header fields, compression and image size among them, are zero, which the
    // format allows for uncompressed pixels.
    EXPECT_TRUE(std::all_of(h + 30, h + 54, [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Codes, ConvertOrientation, testing::Values(0, 1, 2, 3),
                         test::NamedBy([](int code) { return test::Words("Orientation", code); }));

// The corners as the user sees them: display row 0 is the top, the last bitmap row.
TEST(ConvertCorners, ShowsStoredCornersWhereExpected)
{
    struct Corner {
        uint8_t code;
        int32_t storedX, storedY;
        int32_t displayCol, displayRowFromTop;
    };
    // The expected places are written by hand and do not come from PlaceOf, so they check its idea
    // of each turn. Turned pictures are 4 wide and 6 high, so kStoredW - 1 is their bottom row.
    const Corner corners[] = {
        {1, kStoredW - 1, 0, 0, 0},          // stored top-right at the top-left
        {1, 0, 0, 0, kStoredW - 1},          // stored top-left at the bottom-left
        {3, 0, 0, kStoredH - 1, 0},          // stored top-left at the top-right
        {2, 0, 0, kStoredW - 1, kStoredH - 1}, // turned half round
        {0, 0, 0, 0, 0},
    };
    const Planes p = DistinctPicture();
    for (const Corner& c : corners) {
        const Dib d = Convert(p, c.code);
        const int grey = ReferencePixel(DistinctLuma(c.storedX, c.storedY), kGreyC1, kGreyC2)[0];
        // Converts the row from the top into a bitmap row. The code is shown as an int because a
        // uint8_t would print as a character.
        EXPECT_EQ(d.Pixel(d.height - 1 - c.displayRowFromTop, c.displayCol)[0], grey) << "code " << int{c.code};
    }
}

// --- Refusals --------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    int32_t width, height; // bitmap size, orientation 0
    int32_t planesShort;   // bytes missing from the planes buffer
    int32_t dibShort;      // bytes missing from the bitmap buffer
    int32_t strideShort;
    int32_t pixelOffset;
};

class ConvertRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ConvertRefusal, ReturnsFalseAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    // Three bytes for two pixels: 8 x 4 needs 48, and the short case gets 47. The odd sizes still
    // come to whole numbers, 42 and 36, so there the oddness is the sole reason to refuse.
    const std::vector<uint8_t> planes(static_cast<size_t>(c.width) * c.height * 3 / 2 - c.planesShort, 128);
    const int32_t stride = DibStride(c.width) - c.strideShort;
    std::vector<uint8_t> dib(static_cast<size_t>(stride) * c.height + c.pixelOffset - c.dibShort, kUnwritten);
    EXPECT_FALSE(ConvertYccToDib(planes.data(), static_cast<int32_t>(planes.size()), 0, c.width, c.height, dib.data(),
                                 static_cast<int32_t>(dib.size()), c.pixelOffset, stride));
    // The header counts too, so the sizes have to be checked before the first byte is written.
    EXPECT_TRUE(std::all_of(dib.begin(), dib.end(), [](uint8_t b) { return b == kUnwritten; }));
}

// Each case breaks one condition and meets the others. The stride of 20 is a multiple of 4 but
// less than the 24 bytes of a row, and the excess width is kept even.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ConvertRefusal,
    testing::Values(RefusalCase{"PlanesOneByteShort", 8, 4, 1, 0, 0, 54},
                    RefusalCase{"DibOneByteShort", 8, 4, 0, 1, 0, 54},
                    RefusalCase{"StrideBelowRow", 8, 4, 0, 0, 4, 54},
                    RefusalCase{"PixelOffsetInsideHeader", 8, 4, 0, 0, 0, 53},
                    RefusalCase{"OddWidth", 7, 4, 0, 0, 0, 54},
                    RefusalCase{"OddHeight", 8, 3, 0, 0, 0, 54},
                    RefusalCase{"WiderThanLineBuffers", kMaxStoredWidth + 2, 2, 0, 0, 0, 54}),
    test::CaseName());

TEST(ConvertWidest, WidestStoredPictureConverts)
{
    const Dib d = Convert(test::SolidPlanes(kMaxStoredWidth, 2, 100, kGreyC1, kGreyC2), 0);
    // The last pixel of the top row, at the far end of the longest line: 1.3584 * 100 is 135.84,
    // truncated to 135.
    EXPECT_EQ(d.Pixel(1, kMaxStoredWidth - 1)[0], 135);
}

// --- Whole bitmaps ---------------------------------------------------------------------

// Random samples on sizes that leave partial blocks and padded rows, in every orientation.
TEST(ConvertRandomPicture, MatchesReferenceConversion)
{
    struct Size {
        int32_t sw, sh;
    };
    const Size sizes[] = {{2, 2}, {10, 70}, {6, 130}, {194, 2}, {4, 66}, {18, 128}};
    // A fixed start value, so a failure comes back on the next run.
    uint32_t seed = 0x9E3779B9u;
    for (const Size& size : sizes) {
        const Planes p = test::RandomPlanes(size.sw, size.sh, seed);
        for (uint8_t code = 0; code < 4; ++code) {
            const Dib d = Convert(p, code);
            // Compares the whole buffer: header, pixels and the untouched padding, which the
            // reference fills with the same byte.
            EXPECT_TRUE(d.bytes == ReferenceDib(p, code, kUnwritten))
                << size.sw << " x " << size.sh << " code " << int{code};
        }
    }
}

// Bands of displayed rows, of any length and start, hold the bitmap's rows top first;
// turned bands span several of the conversion's own column bands.
TEST(ConvertRows, BandsMatchTheBitmap)
{
    struct Size {
        int32_t sw, sh;
    };
    uint32_t seed = 0x2545F491u;
    for (const Size size : {Size{10, 70}, Size{300, 258}}) {
        const Planes p = test::RandomPlanes(size.sw, size.sh, seed);
        for (uint8_t code = 0; code < 4; ++code) {
            const Dib d = Convert(p, code);
            const ptrdiff_t rowBytes = 3 * static_cast<ptrdiff_t>(d.width);
            for (const int32_t band : {1, 3, 129, d.height}) {
                // The 5 extra bytes make a stride that is neither the bitmap's nor a multiple of
                // 4, so the conversion must use the one it is given.
                std::vector<uint8_t> rows(static_cast<size_t>(band * (rowBytes + 5)), kUnwritten);
                for (int32_t first = 0; first < d.height; first += band) {
                    // The last band may be shorter: 70 rows in bands of 3 leave 1 row for the
                    // 24th. A band of 129 rows covers those 70 at once.
                    const int32_t count = std::min(band, d.height - first);
                    ASSERT_TRUE(ConvertYccRows(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), code, d.width,
                                               d.height, first, count, rows.data(), rowBytes + 5));
                    for (int32_t r = 0; r < count; ++r) {
                        // Displayed row first + r counts from the top, so it is found that many
                        // rows below the bitmap's last one.
                        const uint8_t* want = d.Pixel(d.height - 1 - first - r, 0);
                        ASSERT_TRUE(std::equal(want, want + rowBytes, rows.data() + r * (rowBytes + 5)))
                            << size.sw << " x " << size.sh << " code " << int{code} << " band " << band << " row "
                            << first + r;
                    }
                }
            }
        }
        // Room for both rows, so the refusal that follows is due to the row range: it starts at
        // the last row and asks for one more. Such a request fails as a whole and is not
        // shortened.
        std::vector<uint8_t> rows(3 * static_cast<size_t>(size.sw) * 2);
        EXPECT_FALSE(ConvertYccRows(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), 0, size.sw, size.sh,
                                    size.sh - 1, 2, rows.data(), 3 * size.sw))
            << "rows past the bottom";
    }
}

// Photo packs through the driver, against the same reference.

struct WholeCase {
    ResolutionLevel level;
    uint8_t orientation;
};

class ConvertWholeBitmap : public testing::TestWithParam<WholeCase> {};

TEST_P(ConvertWholeBitmap, MatchesReferenceConversion)
{
    const WholeCase c = GetParam();
    const testpack::PhotoPack pack = testpack::MakePhotoPack({kLevelBase, c.orientation, 11});
    MemoryPackFile file(pack.bytes);
    PictureState state;
    ASSERT_EQ(LoadImagePack(state, file), kLoadOk);
    // The level is not an argument of DecodeLevel; it has to be in the state before the call.
    state.m_nLevel = c.level;
    test::RecordingReporter reporter;
    ASSERT_EQ(DecodeLevel(state, nullptr, reporter), DecodeStatus::Ok);

    // The reference uses its default filler here, so the driver's bitmap must have zeros in the
    // row padding.
    const std::vector<uint8_t> want = ReferenceDib(pack.expected[c.level], c.orientation);
    // Must hold before the comparison below, which reads want.size() bytes from the decoded bitmap
    // without knowing its length.
    ASSERT_EQ(static_cast<size_t>(state.m_nDibSize), want.size());
    const uint8_t* got = state.m_pDib.get();
    // Finds the first difference, so that the message gives a position: below 54 it is in the
    // header, from there on in the rows.
    const auto mismatch = std::mismatch(want.begin(), want.end(), got);
    EXPECT_EQ(mismatch.first, want.end()) << "first difference at byte " << (mismatch.first - want.begin());
}

INSTANTIATE_TEST_SUITE_P(PhotoPack, ConvertWholeBitmap,
                         testing::Values(WholeCase{1, 0}, WholeCase{1, 1}, WholeCase{1, 2}, WholeCase{1, 3},
                                         WholeCase{3, 0}, WholeCase{3, 1}, WholeCase{3, 2}, WholeCase{3, 3}),
                         test::NamedBy([](const WholeCase& c) {
                             return test::Words("Level", c.level, "Orientation", c.orientation);
                         }));

} // namespace
} // namespace mivo
