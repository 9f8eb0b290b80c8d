// The trim: which pixels are content, the rectangle found, the moved rows and the header.
#include "AutoTrim.h"
#include "CaseNames.h"
#include "DibImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace mivo {
namespace {

using Bgr = std::array<uint8_t, 3>;
constexpr Bgr kWhite = {255, 255, 255};
constexpr Bgr kBlack = {0, 0, 0};
constexpr Bgr kContent = {40, 90, 140};

// A DibImage filled with one colour; pixels addressed in storage order (y = 0 is the
// first stored row).
struct Dib {
    int32_t width;
    int32_t height;
    int32_t stride;
    std::vector<uint8_t> bytes;
    int32_t size;

    Dib(int32_t w, int32_t h, Bgr fill) : width(w), height(h), stride(DibStride(w))
    {
        size = static_cast<int32_t>(DibSize(w, h));
        bytes.assign(static_cast<size_t>(size), 0xAB); // padding bytes start as junk
        WriteDibHeader(bytes.data(), w, h, kDibPixelOffset, stride);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                Set(x, y, fill);
    }
    void Set(int32_t x, int32_t y, Bgr c)
    {
        uint8_t* p = bytes.data() + kDibPixelOffset + y * stride + 3 * x;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    // A pixel value that tells where it came from.
    static Bgr Marker(int32_t x, int32_t y)
    {
        return {static_cast<uint8_t>(x % 180), static_cast<uint8_t>(y % 180), static_cast<uint8_t>(20 + (x + y) % 100)};
    }
    int Trim(int32_t level = kDefaultTrim) { return AutoTrim(bytes.data(), size, level); }
    static constexpr int32_t kDefaultTrim = 8;
};

// The pixel rule, tested through AutoTrim on one tested pixel in a white picture.
struct PixelCase {
    Bgr pixel;
    int32_t trimLevel;
    bool content;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << "bgr(" << int{c.pixel[0]} << "," << int{c.pixel[1]} << "," << int{c.pixel[2]} << ") T=" << c.trimLevel;
}

class PixelRule : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelRule, DecidesWhetherThePictureHasContent)
{
    const PixelCase& c = GetParam();
    Dib dib(6, 4, kWhite);
    dib.Set(2, 1, c.pixel);
    EXPECT_EQ(dib.Trim(c.trimLevel), c.content ? 1 : 0);
    if (c.content) {
        EXPECT_EQ(GetLe32Signed(dib.bytes.data() + kDibWidthField), 1);
        EXPECT_EQ(GetLe32Signed(dib.bytes.data() + kDibHeightField), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PixelRule,
    ::testing::Values(PixelCase{{192, 192, 192}, 8, false}, PixelCase{{191, 255, 255}, 8, true},
                      PixelCase{{255, 255, 0}, 8, true},   // AND is 0
                      PixelCase{{8, 0, 0}, 8, false},      // OR 8
                      PixelCase{{9, 0, 0}, 8, true},       // OR 9
                      PixelCase{{8, 1, 0}, 8, true},       // OR 9
                      PixelCase{{4, 2, 1}, 8, false},      // OR 7, though a component sum would pass
                      PixelCase{{8, 4, 0}, 8, true},       // OR 12, though the largest is 8
                      PixelCase{{0, 0, 1}, 0, true},       // at 0 only all-zero pixels are black
                      PixelCase{{0, 0, 0}, 0, false},
                      PixelCase{{100, 100, 100}, 255, false}, // no OR exceeds 255
                      PixelCase{{0, 0, 0}, -1, true},         // negative: black is content
                      PixelCase{{200, 192, 255}, -1, false}), // white stays background
    test::NamedBy([](const PixelCase& c) {
        return test::Words("Bgr", c.pixel[0], c.pixel[1], c.pixel[2], "Trim", c.trimLevel < 0 ? "Minus" : "",
                           c.trimLevel < 0 ? -c.trimLevel : c.trimLevel);
    }));

TEST(AutoTrim, NoContentLeavesPictureAndSizeAlone)
{
    for (const bool mixed : {false, true}) {
        for (const Bgr fill : {kWhite, kBlack}) {
            Dib dib(9, 7, fill);
            if (mixed)
                for (int32_t x = 0; x < 9; ++x)
                    dib.Set(x, 3, fill == kWhite ? kBlack : kWhite);
            const std::vector<uint8_t> before = dib.bytes;
            const int32_t sizeBefore = dib.size;
            EXPECT_EQ(dib.Trim(), 0);
            EXPECT_EQ(dib.bytes, before);
            EXPECT_EQ(dib.size, sizeBefore);
        }
    }
}

TEST(AutoTrim, ContentOnAllFourEdgesChangesNothing)
{
    Dib dib(10, 6, kWhite);
    dib.Set(0, 3, kContent); // left
    dib.Set(9, 2, kContent); // right
    dib.Set(4, 0, kContent); // first stored row
    dib.Set(6, 5, kContent); // last stored row
    const std::vector<uint8_t> before = dib.bytes;
    const int32_t sizeBefore = dib.size;
    EXPECT_EQ(dib.Trim(), 1);
    EXPECT_EQ(dib.bytes, before);
    EXPECT_EQ(dib.size, sizeBefore);
}

TEST(AutoTrim, SinglePixelBecomesOneByOnePicture)
{
    Dib dib(768, 512, kWhite);
    dib.Set(10, 20, kContent);
    ASSERT_EQ(dib.Trim(), 1);
    EXPECT_EQ(dib.size, 58);
    const uint8_t* b = dib.bytes.data();
    EXPECT_EQ(GetLe32(b + kDibFileSizeField), 58u);
    EXPECT_EQ(GetLe32Signed(b + kDibWidthField), 1);
    EXPECT_EQ(GetLe32Signed(b + kDibHeightField), 1);
    EXPECT_EQ(GetLe32(b + kDibPixelOffsetField), 54u);
    EXPECT_EQ(GetLe32(b + 34), 0u); // image size field untouched
    EXPECT_EQ(std::vector<uint8_t>(b + 54, b + 58), (std::vector<uint8_t>{40, 90, 140, 0}));
}

// The rectangle is the bounding box of content scattered so that each edge is set by a
// different pixel, none of them on a corner of the box.
TEST(AutoTrim, FindsTheBoundingRectangleOfScatteredContent)
{
    Dib dib(40, 30, kBlack);
    dib.Set(5, 17, kContent);  // left
    dib.Set(31, 8, kContent);  // right
    dib.Set(12, 4, kContent);  // first row
    dib.Set(20, 25, kContent); // last row
    dib.Set(18, 12, kContent); // inside
    ASSERT_EQ(dib.Trim(), 1);
    const int32_t w = 31 - 5 + 1, h = 25 - 4 + 1;
    EXPECT_EQ(GetLe32Signed(dib.bytes.data() + kDibWidthField), w);
    EXPECT_EQ(GetLe32Signed(dib.bytes.data() + kDibHeightField), h);
    const int32_t stride = DibStride(w);
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = dib.bytes.data() + 54 + y * stride + 3 * x;
        return Bgr{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 17 - 4), kContent);
    EXPECT_EQ(at(31 - 5, 8 - 4), kContent);
    EXPECT_EQ(at(12 - 5, 0), kContent);
    EXPECT_EQ(at(20 - 5, h - 1), kContent);
    EXPECT_EQ(at(18 - 5, 12 - 4), kContent);
    EXPECT_EQ(at(1, 1), kBlack);
}

// Every kept pixel lands where it belongs, and rows whose length is not a multiple of
// four end in zero bytes.
class CropWidth : public ::testing::TestWithParam<int32_t> {};

TEST_P(CropWidth, MovesRowsAndZeroesThePadding)
{
    const int32_t keptWidth = GetParam();
    constexpr int32_t kLeft = 3, kFirst = 2, kKeptHeight = 5;
    Dib dib(16, 11, kWhite);
    for (int32_t y = kFirst; y < kFirst + kKeptHeight; ++y)
        for (int32_t x = kLeft; x < kLeft + keptWidth; ++x)
            dib.Set(x, y, Dib::Marker(x, y));
    ASSERT_EQ(dib.Trim(), 1);

    const int32_t stride = DibStride(keptWidth);
    EXPECT_EQ(dib.size, stride * kKeptHeight + 54);
    EXPECT_EQ(GetLe32(dib.bytes.data() + kDibFileSizeField), static_cast<uint32_t>(dib.size));
    for (int32_t r = 0; r < kKeptHeight; ++r) {
        const uint8_t* row = dib.bytes.data() + 54 + r * stride;
        for (int32_t c = 0; c < keptWidth; ++c) {
            const Bgr want = Dib::Marker(kLeft + c, kFirst + r);
            EXPECT_EQ((Bgr{row[3 * c], row[3 * c + 1], row[3 * c + 2]}), want) << "row " << r << " col " << c;
        }
        for (int32_t i = 3 * keptWidth; i < stride; ++i)
            EXPECT_EQ(row[i], 0) << "padding of row " << r;
    }
}

// Stride 12 without padding, 16 with one zero byte, 20 with two, 24 with three.
INSTANTIATE_TEST_SUITE_P(Widths, CropWidth, ::testing::Values(4, 5, 6, 7),
                         test::NamedBy([](int width) { return test::Words("Width", width); }));

TEST(AutoTrim, BaseFrameLosesItsBorder)
{
    Dib dib(768, 512, kWhite);
    for (int32_t y = 6; y < 512 - 6; ++y)
        for (int32_t x = 10; x < 768 - 10; ++x)
            dib.Set(x, y, Dib::Marker(x, y));
    ASSERT_EQ(dib.Trim(), 1);
    EXPECT_EQ(GetLe32Signed(dib.bytes.data() + kDibWidthField), 748);
    EXPECT_EQ(GetLe32Signed(dib.bytes.data() + kDibHeightField), 500);
    EXPECT_EQ(DibStride(748), 2244);
    EXPECT_EQ(dib.size, 1122054);
    const uint8_t* last = dib.bytes.data() + 54 + 499 * 2244 + 3 * 747;
    EXPECT_EQ((Bgr{last[0], last[1], last[2]}), Dib::Marker(757, 505));
}

TEST(AutoTrim, HeaderThatOverstatesTheBufferIsNoContent)
{
    Dib dib(8, 8, kContent);
    PutLe32(dib.bytes.data() + kDibHeightField, 9);
    EXPECT_EQ(dib.Trim(), 0);
    PutLe32(dib.bytes.data() + kDibHeightField, 8);
    PutLe32(dib.bytes.data() + kDibWidthField, 0x7FFFFFFF);
    EXPECT_EQ(dib.Trim(), 0);
    int32_t tiny = 20;
    EXPECT_EQ(AutoTrim(dib.bytes.data(), tiny, 8), 0);
}

// The rows start at byte 54 whatever the header's pixel-offset field says; only the bit
// depth is checked. Each case trims a picture with that field and compares it with the
// same picture trimmed under a plain header.
struct HeaderCase {
    const char* name;
    uint32_t pixelOffsetField;
    uint16_t bitsPerPixel;
    bool trims;
    int32_t slack = 0; // bytes of buffer beyond the picture
};

class HeaderFields : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFields, RowsAreReadFromByte54AndOnlyTwentyFourBitsTrim)
{
    constexpr int32_t kBitsPerPixelField = 28;
    const HeaderCase& c = GetParam();
    Dib plain(13, 9, kWhite);
    for (int32_t y = 2; y < 7; ++y)
        for (int32_t x = 4; x < 9; ++x)
            plain.Set(x, y, Dib::Marker(x, y));
    Dib dib = plain;
    PutLe32(dib.bytes.data() + kDibPixelOffsetField, c.pixelOffsetField);
    dib.bytes[kBitsPerPixelField] = static_cast<uint8_t>(c.bitsPerPixel);
    dib.bytes[kBitsPerPixelField + 1] = static_cast<uint8_t>(c.bitsPerPixel >> 8);
    dib.bytes.resize(dib.bytes.size() + static_cast<size_t>(c.slack), 0xCD);
    dib.size += c.slack;
    const std::vector<uint8_t> before = dib.bytes;

    const std::optional<TrimRect> rect = FindTrimRect(dib.bytes.data(), dib.size, 8);
    ASSERT_EQ(dib.Trim(), c.trims ? 1 : 0);
    if (!c.trims) {
        EXPECT_FALSE(rect);
        EXPECT_EQ(dib.bytes, before);
        EXPECT_EQ(dib.size, plain.size + c.slack);
        return;
    }
    const std::optional<TrimRect> plainRect = FindTrimRect(plain.bytes.data(), plain.size, 8);
    ASSERT_EQ(plain.Trim(), 1);
    ASSERT_TRUE(rect && plainRect);
    EXPECT_EQ(std::tie(rect->left, rect->top, rect->width, rect->height),
              std::tie(plainRect->left, plainRect->top, plainRect->width, plainRect->height));
    EXPECT_EQ(dib.size, plain.size);
    // The same bytes, but for the fields the case set, which the trim leaves as they were.
    std::vector<uint8_t> want = plain.bytes;
    want.resize(want.size() + static_cast<size_t>(c.slack), 0xCD);
    std::copy_n(before.begin() + kDibPixelOffsetField, 4, want.begin() + kDibPixelOffsetField);
    std::copy_n(before.begin() + kBitsPerPixelField, 2, want.begin() + kBitsPerPixelField);
    EXPECT_EQ(dib.bytes, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFields,
    ::testing::Values(HeaderCase{"offset 54", 54, 24, true}, HeaderCase{"offset 0", 0, 24, true},
                      HeaderCase{"offset inside the file header", 14, 24, true},
                      HeaderCase{"offset one short of the rows", 53, 24, true},
                      // Rows read from 60 would run past the end of the picture.
                      HeaderCase{"offset past the rows start", 60, 24, true},
                      // Here they would fit, shifted by six bytes.
                      HeaderCase{"offset past the rows start with room", 60, 24, true, 64},
                      HeaderCase{"offset past the end", 0x7FFFFFFF, 24, true},
                      HeaderCase{"offset all ones", 0xFFFFFFFF, 24, true},
                      HeaderCase{"32 bits a pixel", 54, 32, false}, HeaderCase{"8 bits a pixel", 54, 8, false},
                      HeaderCase{"16 bits a pixel and offset 60", 60, 16, false},
                      HeaderCase{"24 bits in the high byte", 54, 24 << 8, false}),
    test::CaseName());

} // namespace
} // namespace mivo
