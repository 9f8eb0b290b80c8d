// The colour an output file carries: the profiles as lcms2 reads them, which format
// takes which colour and depth, the samples and tags of each writer read back with its
// format library, and the trim's rectangle for pictures beside the bitmap.
#include "AutoTrim.h"
#include "ColourOutput.h"
#include "ColourProfiles.h"
#include "ColourReadBack.h"
#include "DibImage.h"
#include "ImageFormat.h"
#include "ImageReadBack.h"
#include "OutputFile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace mivo {
namespace {

namespace fs = std::filesystem;

// --- Profiles ---------------------------------------------------------------------

struct Profile {
    // The handle is null when lcms2 cannot parse the bytes, an empty span included, so each test
    // asserts on it before using it. The size is cast because lcms2 counts in 32 bits.
    explicit Profile(std::span<const uint8_t> bytes)
        : handle(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())))
    {
    }
    ~Profile()
    {
        // The handle may be null after a failed open, and an ASSERT that stops the test still runs
        // this destructor.
        if (handle)
            cmsCloseProfile(handle);
    }
    // One object owns one handle; a copy would close the same profile twice.
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    cmsHPROFILE handle;
};

// Reads the profile's description as ASCII text. The cmsMLU belongs to the profile and is not
// freed here, so the text is copied out while the profile is still open. A profile without the tag
// gives an empty string, and text beyond 255 characters is cut to fit the buffer with its
// terminator.
std::string Description(cmsHPROFILE profile)
{
    auto* mlu = static_cast<cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
    if (!mlu)
        return {};
    char text[256] = {};
    cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
    return text;
}

// RGB through a float transform from `from` to lcms2's own sRGB, unbounded.
std::array<float, 3> ToSrgb(cmsHPROFILE from, std::array<float, 3> rgb)
{
    // The caller keeps ownership of `from`; only the sRGB profile and the transform made here are
    // released. Float formats on both sides are what let values below 0 and above 1 through, where
    // integer formats would clip them.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::array<float, 3> out{};
    // If no transform can be made the result stays at zeros, which the callers notice because they
    // also expect values well away from zero.
    if (t) {
        cmsDoTransform(t, rgb.data(), out.data(), 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(srgb);
    return out;
}

// Checks the header fields and structure of both built-in profiles as lcms2 reports them, without
// converting any colour; the two tests that follow do that.
TEST(ColourProfiles, ReadBackWithLcmsAsVersionTwoRgbDisplayProfiles)
{
    for (ColourTag tag : {ColourTag::Srgb, ColourTag::LinearRec709}) {
        const Profile p(ProfileFor(tag));
        ASSERT_NE(p.handle, nullptr);
        // lcms2 returns the version as a double worked out from the encoded header field, hence a
        // tolerance and not an exact comparison.
        EXPECT_NEAR(cmsGetProfileVersion(p.handle), 2.1, 1e-9);
        EXPECT_EQ(cmsGetColorSpace(p.handle), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(p.handle), cmsSigXYZData);
        EXPECT_EQ(cmsGetDeviceClass(p.handle), cmsSigDisplayClass);
        // A matrix-shaper profile describes RGB by three primaries and three tone curves instead
        // of lookup tables, which is also what allows the unbounded conversions tested below.
        EXPECT_TRUE(cmsIsMatrixShaper(p.handle));
    }
    // ColourTag::None stands for no profile, and that is expressed as an empty span.
    EXPECT_TRUE(ProfileFor(ColourTag::None).empty());
}

TEST(ColourProfiles, LinearProfileIsRec709WithAUnitGamma)
{
    const Profile p(LinearRec709Profile());
    ASSERT_NE(p.handle, nullptr);
    EXPECT_EQ(Description(p.handle), kLinearProfileName);
    // Linear light to sRGB: 18 % grey, white, and 2.0 and a negative kept (unbounded).
    const struct {
        float linear, srgb;
    } cases[] = {{0.18f, 0.46136f}, {1.0f, 1.0f}, {2.0f, 1.35326f}, {-0.1f, -0.1f * 12.92f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        // Equal channels must stay equal, so this loop tests the tone curve and the white point.
        // The primaries need a coloured sample, which comes after it.
        const auto out = ToSrgb(p.handle, {c.linear, c.linear, c.linear});
        for (float v : out)
            EXPECT_NEAR(v, c.srgb, 2e-3) << "linear " << c.linear;
    }
    // The primaries: pure linear red stays pure sRGB red.
    const auto red = ToSrgb(p.handle, {0.5f, 0.0f, 0.0f});
    // 0.5 linear is 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354 in sRGB. Different primaries would leak
    // into green and blue, so these two have to stay at zero.
    EXPECT_NEAR(red[0], 0.7354f, 2e-3);
    EXPECT_NEAR(red[1], 0.0f, 2e-3);
    EXPECT_NEAR(red[2], 0.0f, 2e-3);
}

TEST(ColourProfiles, SrgbProfileIsLcmsOwnSrgb)
{
    const Profile p(SrgbProfile());
    ASSERT_NE(p.handle, nullptr);
    // Red rises while blue falls and green stays put, so 0.2 tests the colour (0.2, 0.3, 0.8).
    // Converting sRGB to sRGB must hand it back, and a wrong curve, a wrong primary or a swapped
    // channel would move at least one value.
    for (float v : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        const auto out = ToSrgb(p.handle, {v, 0.3f, 1.0f - v});
        EXPECT_NEAR(out[0], v, 2e-3);
        EXPECT_NEAR(out[1], 0.3f, 2e-3);
        EXPECT_NEAR(out[2], 1.0f - v, 2e-3);
    }
}

// --- What each format takes -------------------------------------------------------

struct Combination {
    // One row of the table below: a format, a colour mode and a depth, with the answer
    // CheckColourOutput must give for them.
    ImageFormat format;
    ColourMode mode;
    SampleDepth depth;
    const char* refusal; // part of the message, or null when it is written
};

TEST(ColourOutput, EachFormatTakesItsColoursAndDepths)
{
    using F = ImageFormat;
    using M = ColourMode;
    using D = SampleDepth;
    // The rows without a refusal are the accepted combinations. The others each break one rule,
    // for instance linear colour at 8 bits, or BMP with anything but display colour.
    const Combination cases[] = {
        {F::Png, M::Display, D::Eight, nullptr},      {F::Tiff, M::Display, D::Eight, nullptr},
        {F::Jpeg, M::Display, D::Eight, nullptr},     {F::Bmp, M::Display, D::Eight, nullptr},
        {F::Png, M::Rolloff, D::Eight, nullptr},      {F::Png, M::Rolloff, D::Sixteen, nullptr},
        {F::Tiff, M::Rolloff, D::Eight, nullptr},     {F::Tiff, M::Rolloff, D::Sixteen, nullptr},
        {F::Jpeg, M::Rolloff, D::Eight, nullptr},     {F::Png, M::Linear, D::Sixteen, nullptr},
        {F::Tiff, M::Linear, D::Sixteen, nullptr},    {F::Tiff, M::Linear, D::Float, nullptr},
        {F::Png, M::Display, D::Sixteen, "display"},  {F::Tiff, M::Display, D::Float, "display"},
        {F::Bmp, M::Rolloff, D::Eight, "BMP"},        {F::Bmp, M::Linear, D::Sixteen, "BMP"},
        {F::Jpeg, M::Linear, D::Sixteen, "JPEG"},     {F::Jpeg, M::Rolloff, D::Sixteen, "JPEG cannot hold"},
        {F::Png, M::Linear, D::Eight, "8 bits"},      {F::Tiff, M::Linear, D::Eight, "8 bits"},
        {F::Png, M::Linear, D::Float, "PNG cannot"},  {F::Tiff, M::Rolloff, D::Float, "float"},
    };
    for (const Combination& c : cases) {
        // An empty string means the combination can be written; otherwise the string is the reason
        // for the refusal.
        const std::string why = CheckColourOutput(c.format, c.mode, c.depth);
        // Names the combination in a failure message, since the rows share the same expectations
        // and the line number alone would not tell them apart.
        SCOPED_TRACE(testing::Message() << FormatExtension(c.format) << " " << ColourModeName(c.mode) << " "
                                        << SampleDepthName(c.depth));
        // Only a fragment of the message is compared, so its wording can change around that
        // fragment. The fragment still has to name the right cause: 16-bit rolled-off JPEG must
        // fail for what JPEG can hold, not for the mode.
        if (c.refusal)
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        else
            EXPECT_EQ(why, "");
    }
    // A default depth has to be one the mode accepts. Linear therefore starts at 16, because the
    // table above refuses it at 8 bits.
    EXPECT_EQ(DefaultDepth(M::Display), D::Eight);
    EXPECT_EQ(DefaultDepth(M::Rolloff), D::Eight);
    EXPECT_EQ(DefaultDepth(M::Linear), D::Sixteen);
}

// --- The writers ------------------------------------------------------------------

class ColourFile : public ::testing::Test {
protected:
    // Gives each test its own directory, so that tests running side by side do not meet in the
    // same out file.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string. It holds the real directory name only after the call.
        std::string pattern = (fs::temp_directory_path() / "mivo-colour-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the picture as "out" plus the format's extension and returns the path for a reader.
    // Failures are recorded without stopping the test, and the path comes back all the same, so
    // the reader then reports its own failure. The OutputFile is destroyed on return, before the
    // caller opens the path.
    std::string Write(ImageFormat format, const OutputPicture& picture)
    {
        const std::string path = (m_dir / ("out" + std::string(FormatExtension(format)))).string();
        FileError error;
        auto out = OutputFile::Create(path, error);
        EXPECT_TRUE(out) << error.Describe();
        std::vector<uint8_t> rows;
        // Testing `out` first keeps a failed Create from being dereferenced.
        EXPECT_TRUE(out && WriteImage(*out, format, picture, WriteOptions{}, rows, error)) << error.Describe();
        return path;
    }

    fs::path m_dir;
};

// An odd width on purpose of padding: 37 * 3 = 111 bytes, which a bitmap row fills up to 112. Code
// that mixes up row length and stride goes wrong with it, while a width divisible by 4 would hide
// that.
constexpr int32_t kW = 37;
constexpr int32_t kH = 21;

// 16-bit samples: smooth (which deflate shrinks) or noise (which it does not).
std::vector<uint16_t> Samples16(bool noisy)
{
    // The fixed seed makes the noise the same in each run.
    std::mt19937 rng(3);
    std::vector<uint16_t> s(static_cast<size_t>(kW) * kH * 3);
    // The smooth samples are a ramp over the pixel index i / 3 with a step of 1000 between
    // channels. The last of the 777 pixels has blue at 2000 + 7 * 776 = 7432, so nothing wraps at
    // 16 bits.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = noisy ? static_cast<uint16_t>(rng()) : static_cast<uint16_t>(1000 * (i % 3) + 7 * (i / 3));
    return s;
}

TEST_F(ColourFile, LinearTiffKeepsSixteenBitSamplesProfileAndScale)
{
    // Both kinds of data are written because compression may treat them differently, and the
    // samples have to come back identical either way.
    for (bool noisy : {false, true}) {
        const std::vector<uint16_t> s = Samples16(noisy);
        const std::string path =
            Write(ImageFormat::Tiff, {PictureRows::OfRgb(s.data(), kW, kH, SampleDepth::Sixteen), ColourTag::LinearRec709});
        const test::TaggedImage back = test::ReadTaggedTiff(path);
        ASSERT_EQ(back.width, kW);
        ASSERT_EQ(back.height, kH);
        EXPECT_EQ(back.bits, 16);
        EXPECT_FALSE(back.isFloat);
        // The form of std::equal with four iterators also compares the lengths. The samples come
        // back as doubles, which hold each 16-bit code exactly.
        EXPECT_TRUE(std::equal(s.begin(), s.end(), back.samples.begin(), back.samples.end())) << "noisy " << noisy;
        const auto profile = LinearRec709Profile();
        EXPECT_EQ(back.icc, std::vector<uint8_t>(profile.begin(), profile.end()));
        EXPECT_EQ(back.description, LinearScaleText(SampleDepth::Sixteen));
        // The scale is also checked as literal text, so a change inside LinearScaleText cannot
        // slip through by altering both sides of the comparison above. With 1.0 at 32768, the
        // largest code, 65535, stands for just under 2.0.
        EXPECT_NE(back.description.find("1.0 = 32768"), std::string::npos);
    }
}

TEST_F(ColourFile, FloatTiffKeepsValuesUnclipped)
{
    std::vector<float> s(static_cast<size_t>(kW) * kH * 3);
    // With 37 * 21 * 3 = 2331 samples the ramp runs from -0.2 to about 2.13 and passes 1.0 near
    // sample 1200, so clipping at either end would show.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = -0.2f + 0.001f * static_cast<float>(i); // negatives to above 2
    const std::string path =
        Write(ImageFormat::Tiff, {PictureRows::OfRgb(s.data(), kW, kH, SampleDepth::Float), ColourTag::LinearRec709});
    const test::TaggedImage back = test::ReadTaggedTiff(path);
    EXPECT_EQ(back.bits, 32);
    EXPECT_TRUE(back.isFloat);
    // The length is asserted first because the loop indexes both arrays.
    ASSERT_EQ(back.samples.size(), s.size());
    // Exact equality is right here: the floats are stored losslessly and widening them to double
    // changes nothing. ASSERT stops at the first bad sample instead of reporting thousands.
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(back.samples[i], s[i]) << i;
    EXPECT_EQ(back.description, LinearScaleText(SampleDepth::Float));
    const auto profile = LinearRec709Profile();
    EXPECT_EQ(back.icc, std::vector<uint8_t>(profile.begin(), profile.end()));
}

TEST_F(ColourFile, DisplayTiffAndJpegCarryTheSrgbProfile)
{
    const std::vector<uint8_t> dib = test::MakeGradientDib(kW, kH);
    const auto view = DibView::Of(dib.data(), static_cast<int32_t>(dib.size()));
    ASSERT_TRUE(view);
    const auto profile = SrgbProfile();
    const std::vector<uint8_t> srgb(profile.begin(), profile.end());
    // The picture as a viewer shows the bitmap, top row first in RGB, which is the order the
    // readers return.
    const test::RgbImage want = test::DisplayedPicture(dib);
    for (ImageFormat format : {ImageFormat::Tiff, ImageFormat::Jpeg}) {
        SCOPED_TRACE(FormatExtension(format));
        const std::string path = Write(format, {PictureRows::OfDib(*view), ColourTag::Srgb, &*view});
        const test::TaggedImage back = format == ImageFormat::Tiff ? test::ReadTaggedTiff(path) : test::ReadTaggedJpeg(path);
        EXPECT_EQ(back.icc, srgb);
        EXPECT_EQ(back.description, "");
        EXPECT_EQ(back.bits, 8);
        // TIFF is lossless, so its pixels must match exactly. JPEG is not, so its mean error per
        // sample has to stay below 3 of 255 levels.
        if (format == ImageFormat::Tiff)
            EXPECT_EQ(test::ReadTiff(path), want);
        else
            EXPECT_LT(test::MeanAbsoluteDifference(test::ReadJpeg(path), want), 3.0);
    }
}

TEST_F(ColourFile, RgbRowsGoIntoJpegAsRgb)
{
    std::vector<uint8_t> s(static_cast<size_t>(kW) * kH * 3);
    // With red and blue exchanged the pixel would read 30, 90, 220, which is 190 levels off and
    // far beyond the tolerance of 4 below. A flat colour keeps JPEG's own error small enough for
    // that tolerance.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<uint8_t>(i % 3 == 0 ? 220 : i % 3 == 1 ? 90 : 30); // orange: a swap shows
    const std::string path =
        Write(ImageFormat::Jpeg, {PictureRows::OfRgb(s.data(), kW, kH, SampleDepth::Eight), ColourTag::Srgb});
    const test::TaggedImage back = test::ReadTaggedJpeg(path);
    ASSERT_EQ(back.samples.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_NEAR(back.samples[i], s[i], 4) << i;
    EXPECT_FALSE(back.icc.empty());
}

TEST_F(ColourFile, CroppedRowsWriteOnlyTheirPart)
{
    const std::vector<uint16_t> s = Samples16(false);
    // The crop starts at column 5 and row 3 and is 11 wide and 7 high, while the samples stay in
    // the full picture's buffer.
    const PictureRows rows = PictureRows::OfRgb(s.data(), kW, kH, SampleDepth::Sixteen).Cropped(5, 3, 11, 7);
    const test::TaggedImage back = test::ReadTaggedTiff(Write(ImageFormat::Tiff, {rows, ColourTag::LinearRec709}));
    ASSERT_EQ(back.width, 11);
    ASSERT_EQ(back.height, 7);
    // A cropped row has 11 * 3 = 33 samples, a source row 37 * 3 = 111, and the left edge lies 5 *
    // 3 = 15 samples in. The first sample written is thus source sample 3 * 111 + 15 = 348.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 11 * 3; ++x)
            ASSERT_EQ(back.samples[static_cast<size_t>(y) * 33 + x], s[static_cast<size_t>(y + 3) * kW * 3 + 15 + x]);
}

// --- The trim's rectangle ---------------------------------------------------------

TEST(TrimRect, IsTheRectangleAutoTrimCropsTo)
{
    const int32_t w = 40, h = 30;
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(w, h)), 250); // near-white all over
    // The header goes in after the fill, which has put 250 into the header bytes too.
    WriteDibHeader(dib.data(), w, h, kDibPixelOffset, DibStride(w));
    // Content at displayed columns 7..19 and rows 4..12 (stored rows h - 1 - row).
    for (int32_t row = 4; row <= 12; ++row)
        for (int32_t col = 7; col <= 19; ++col) {
            // Rows are stored bottom up: displayed row 4 is stored row 30 - 1 - 4 = 25.
            uint8_t* p = dib.data() + kDibPixelOffset + (h - 1 - row) * DibStride(w) + 3 * col;
            // Blue runs from 40 to 120 and green from 35 to 95, with red at 100, so the content is
            // far from the 250 around it and nearly each pixel differs from its neighbours. A crop
            // shifted by one row or column would therefore show.
            p[0] = static_cast<uint8_t>(row * 10);
            p[1] = static_cast<uint8_t>(col * 5);
            p[2] = 100;
        }
    const std::optional<TrimRect> rect = FindTrimRect(dib.data(), static_cast<int32_t>(dib.size()), 8);
    ASSERT_TRUE(rect);
    // Both ends of the content count: columns 7 to 19 make a width of 13, rows 4 to 12 a height of
    // 9.
    EXPECT_EQ(rect->left, 7);
    EXPECT_EQ(rect->top, 4);
    EXPECT_EQ(rect->width, 13);
    EXPECT_EQ(rect->height, 9);

    const test::RgbImage before = test::DisplayedPicture(dib);
    // AutoTrim works in the buffer it is given, so it gets a copy; `dib` is needed again for the
    // short-buffer check at the end.
    std::vector<uint8_t> cropped = dib;
    auto size = static_cast<int32_t>(cropped.size());
    // The same limit of 8 as for FindTrimRect, otherwise the two results could not be compared.
    // Afterwards `size` is taken as the length of the trimmed bitmap.
    ASSERT_EQ(AutoTrim(cropped.data(), size, 8), 1);
    cropped.resize(static_cast<size_t>(size));
    const test::RgbImage after = test::DisplayedPicture(cropped);
    ASSERT_EQ(after.width, rect->width);
    ASSERT_EQ(after.height, rect->height);
    // Compares each sample of the trimmed picture with the one at the same place inside the
    // rectangle, so an equal size with a different position would still fail.
    for (int32_t y = 0; y < rect->height; ++y)
        for (int32_t i = 0; i < 3 * rect->width; ++i)
            ASSERT_EQ(after.rgb[static_cast<size_t>(y) * 3 * rect->width + i],
                      before.rgb[static_cast<size_t>(y + rect->top) * 3 * w + 3 * rect->left + i]);

    std::vector<uint8_t> blank(static_cast<size_t>(DibSize(w, h)), 255);
    WriteDibHeader(blank.data(), w, h, kDibPixelOffset, DibStride(w));
    // A picture that is white throughout has no content to frame, so there is no rectangle.
    EXPECT_FALSE(FindTrimRect(blank.data(), static_cast<int32_t>(blank.size()), 8));
    // This bitmap has content, but it is declared one byte shorter than its header demands and is
    // refused for that.
    EXPECT_FALSE(FindTrimRect(dib.data(), static_cast<int32_t>(dib.size()) - 1, 8));
}

} // namespace
} // namespace mivo
