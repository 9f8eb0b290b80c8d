// mivo-convert's colour options end to end: every written combination read back with
// its format library (samples, depth, tags), the default outputs unchanged, and the
// combinations that are refused.
#include "CaseNames.h"
#include "ColourProfiles.h"
#include "ColourReadBack.h"
#include "ConvertRunner.h"
#include "DecodeDriver.h"
#include "HuffmanResiduals.h"
#include "ImageReadBack.h"
#include "PackLayout.h"
#include "YccToRgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace mivo::test {
namespace {

// Checks colour output by computing the expected samples a second way and comparing them with what
// a run wrote. StagePicture loads the pack in memory, builds its level planes and converts them
// with the same RgbConversion the command line asks for; ColourWritten then reads the written file
// back and compares samples, depth and tags. The display and trim tests use the driver's bitmap or
// a second run as their reference, and the refused command lines need no picture. The reporter
// defined here drops its messages, so building a reference prints nothing.
struct Silent final : DecodeReporter {
    void Report(std::string_view) override {}
};

// What the float stage makes of a pack at a level: the reference for the files.
template <typename T>
std::vector<T> StagePicture(const std::string& packPath, int level, RgbConversion conversion)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(packPath);
    MemoryPackFile file(bytes);
    PictureState state;
    // Checks in this function are EXPECT, since ASSERT returns without a value and would not
    // compile in a function that returns a vector. After a failure the code therefore runs on, and
    // later failures may just follow from the first.
    EXPECT_EQ(LoadImagePack(state, file), kLoadOk);
    state.m_nLevel = level;
    Silent reporter;
    LevelPlanes planes;
    // The factory hands out a new MemoryPackFile per call, apart from the one used for loading. It
    // captures bytes by reference, so bytes has to outlive this call.
    EXPECT_EQ(BuildLevelPlanes(state, [&bytes] { return std::make_unique<MemoryPackFile>(bytes); }, reporter, planes),
              DecodeStatus::Ok);
    // Three samples a pixel, with the cast first so that the product is formed in size_t. Base
    // turned, 512 x 768, gives 1,179,648 samples.
    std::vector<T> out(static_cast<size_t>(planes.width) * planes.height * 3);
    // The last argument is the buffer's size in bytes, not in samples: for that picture as float
    // it is 1,179,648 * 4 = 4,718,592.
    EXPECT_TRUE(ConvertYccToRgb(planes.planes, planes.size, planes.orientation, planes.width, planes.height,
                                conversion, out.data(), static_cast<int64_t>(out.size() * sizeof(T))));
    return out;
}

// std::span has no operator==, so profiles are copied into a vector before EXPECT_EQ compares them
// with the one read back.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s)
{
    return {s.begin(), s.end()};
}

// One command line and what its file must hold. The encoding, tag and bits are written out by hand
// rather than derived from args, so a new row has to keep them in agreement.
struct Written {
    std::vector<std::string> args; // before the pack
    const char* extension;
    RgbEncoding encoding;
    ColourTag tag;
    // Bits per sample in the file: 8, 16, or 32 for float. The value 32 also selects the float
    // wording of the linear profile's description.
    int bits;
};

// A case is named after its options: "f_tiff_colour_linear_depth_float".
std::string OptionWords(const std::vector<std::string>& args)
{
    std::string words;
    for (const std::string& arg : args)
        words = test::Words(words, arg);
    return words;
}

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter in
// failure messages, so it has to stay in the namespace of Written.
void PrintTo(const Written& c, std::ostream* os)
{
    for (const std::string& a : c.args)
        *os << a << " ";
}

class ColourWritten : public ConvertTest, public ::testing::WithParamInterface<Written> {};

TEST_P(ColourWritten, FileHoldsTheStagesSamplesAndItsTags)
{
    const Written& c = GetParam();
    const std::string pack = Pack(3, 1); // Base, turned
    std::vector<std::string> args = c.args;
    args.push_back(pack);
    const RunResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string path = Path(std::string("L3O1") + c.extension);
    const std::string ext = c.extension;
    const TaggedImage back = ext == ".tif" ? ReadTaggedTiff(path) : ext == ".png" ? ReadTaggedPng(path) : ReadTaggedJpeg(path);
    // Base is stored as 768 x 512 and this pack is turned, so the sides are swapped. ASSERT stops
    // here, before a picture of the wrong shape is compared sample by sample.
    ASSERT_EQ(back.width, 512);
    ASSERT_EQ(back.height, 768);
    EXPECT_EQ(back.bits, c.bits);

    // The knee is taken from the command line itself, so the reference cannot drift from the run.
    // Just the two-word form is recognised: a row written as "--knee=1.2" would leave the
    // reference at its default knee.
    RgbConversion conversion{c.encoding};
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--knee")
            conversion.kneeClip = std::stod(args[i + 1]);
    // Double holds 8-bit, 16-bit and float samples exactly, so one vector serves the three sample
    // types and equality still means equality.
    std::vector<double> want;
    // The template argument has to match the encoding's sample type: float for LinearFloat, 8 bits
    // for Rolloff8, and 16 bits for the two that remain, Linear16 and Rolloff16.
    if (c.encoding == RgbEncoding::LinearFloat) {
        const auto s = StagePicture<float>(pack, 3, conversion);
        want.assign(s.begin(), s.end());
    } else if (c.encoding == RgbEncoding::Rolloff8) {
        const auto s = StagePicture<uint8_t>(pack, 3, conversion);
        want.assign(s.begin(), s.end());
    } else {
        const auto s = StagePicture<uint16_t>(pack, 3, conversion);
        want.assign(s.begin(), s.end());
    }
    // ASSERT, because the JPEG loop below indexes both vectors with the same i.
    ASSERT_EQ(back.samples.size(), want.size());
    // JPEG is lossy, so its samples are held to a mean difference below 3 codes. TIFF and PNG must
    // match exactly.
    if (ext == ".jpg") {
        double sum = 0;
        for (size_t i = 0; i < want.size(); ++i)
            sum += std::fabs(back.samples[i] - want[i]);
        EXPECT_LT(sum / static_cast<double>(want.size()), 3.0);
    } else {
        EXPECT_EQ(back.samples, want);
    }

    if (ext == ".png" && c.tag == ColourTag::Srgb) {
        // sRGB chunk, gAMA and cHRM for older readers, no iCCP beside it.
        EXPECT_TRUE(back.hasSrgb);
        EXPECT_EQ(back.srgbIntent, 0);
        EXPECT_TRUE(back.icc.empty());
        // PNG stores gamma as an integer in units of 1/100000, so 1/2.2 becomes 45455 and the
        // tolerance is one such unit.
        EXPECT_NEAR(back.gamma, 0.45455, 1e-5);
    } else {
        // This branch also takes sRGB in TIFF and JPEG, and linear PNG; there the profile must
        // match byte for byte.
        EXPECT_EQ(back.icc, Bytes(ProfileFor(c.tag)));
        EXPECT_FALSE(back.hasSrgb);
    }
    if (c.tag == ColourTag::LinearRec709) {
        EXPECT_EQ(back.description, LinearScaleText(c.bits == 32 ? SampleDepth::Float : SampleDepth::Sixteen));
        if (ext == ".png") {
            EXPECT_NEAR(back.gamma, 1.0, 1e-5);
            EXPECT_TRUE(back.hasCicp);
            EXPECT_TRUE(back.hasChromaticities);
            // Index 0 is the white point's x and index 2 is red's x, at their Rec. 709 values of
            // 0.3127 and 0.64.
            EXPECT_NEAR(back.chromaticities[0], 0.3127, 1e-4);
            EXPECT_NEAR(back.chromaticities[2], 0.64, 1e-4);
        }
    }
}

// The rows mix "--colour linear" with "--colour=linear", and two leave out -f, so both spellings
// and the PNG default are exercised as well.
INSTANTIATE_TEST_SUITE_P(
    Combinations, ColourWritten,
    ::testing::Values(
        Written{{"-f", "tiff", "--colour", "linear"}, ".tif", RgbEncoding::Linear16, ColourTag::LinearRec709, 16},
        Written{{"-f", "tiff", "--colour=linear", "--depth=float"}, ".tif", RgbEncoding::LinearFloat,
                ColourTag::LinearRec709, 32},
        Written{{"-f", "tiff", "--colour", "rolloff"}, ".tif", RgbEncoding::Rolloff8, ColourTag::Srgb, 8},
        Written{{"-f", "tiff", "--colour", "rolloff", "--depth", "16", "--knee", "1.2"}, ".tif", RgbEncoding::Rolloff16,
                ColourTag::Srgb, 16},
        Written{{"-f", "jpeg", "--colour", "rolloff", "--knee", "1.1"}, ".jpg", RgbEncoding::Rolloff8, ColourTag::Srgb,
                8},
        Written{{"--colour", "linear"}, ".png", RgbEncoding::Linear16, ColourTag::LinearRec709, 16},
        Written{{"--colour", "rolloff"}, ".png", RgbEncoding::Rolloff8, ColourTag::Srgb, 8},
        Written{{"-f", "png", "--colour", "rolloff", "--depth", "16"}, ".png", RgbEncoding::Rolloff16, ColourTag::Srgb,
                16}),
    test::NamedBy([](const Written& c) { return OptionWords(c.args); }));

TEST_F(ConvertTest, DisplayOutputsKeepTheBitmapsPixelsAndSaySrgb)
{
    const std::string pack = Pack(3, 2);
    const RgbImage want = DisplayedPicture(DriverDib(pack, 3));
    // The four runs share one folder but differ in extension, so none of them finds its output
    // name taken.
    for (const char* format : {"tiff", "jpeg", "bmp", "png"}) {
        const RunResult r = Run({"-f", format, "--colour", "display", pack});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const TaggedImage tiff = ReadTaggedTiff(Path("L3O2.tif"));
    EXPECT_EQ(ReadTiff(Path("L3O2.tif")), want);
    EXPECT_EQ(tiff.icc, Bytes(SrgbProfile()));
    // For JPEG the profile alone is compared, as its pixels are not exact. The BMP below is
    // compared as a whole file with the driver's bitmap.
    EXPECT_EQ(ReadTaggedJpeg(Path("L3O2.jpg")).icc, Bytes(SrgbProfile()));
    EXPECT_EQ(ReadFileBytes(Path("L3O2.bmp")), DriverDib(pack, 3));
    const TaggedImage png = ReadTaggedPng(Path("L3O2.png"));
    EXPECT_EQ(ReadPng(Path("L3O2.png")), want);
    EXPECT_TRUE(png.hasSrgb);
    EXPECT_EQ(png.srgbIntent, 0);
    EXPECT_NEAR(png.gamma, 0.45455, 1e-5);
    EXPECT_TRUE(png.hasChromaticities);
    EXPECT_TRUE(png.icc.empty());
}

TEST_F(ConvertTest, RolloffWithKneeOneIsTheDisplayUpToTruncation)
{
    const std::string pack = Pack(4, 3);
    std::filesystem::create_directory(Path("r"));
    ASSERT_EQ(Run({"-f", "tiff", "--colour", "rolloff", "--knee", "1", "-o", "r", pack}).exitCode, 0);
    const RgbImage display = DisplayedPicture(DriverDib(pack, 4));
    const RgbImage rolled = ReadTiff(Path("r/L4O3.tif"));
    ASSERT_EQ(rolled.rgb.size(), display.rgb.size());
    // The tables' truncation (3 codes at most), and their truncated chroma means (a
    // half code of chroma, up to 1.1 codes of blue).
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < rolled.rgb.size(); ++i) {
        const int d = std::abs(rolled.rgb[i] - display.rgb[i]);
        worst = std::max(worst, d);
        sum += d;
    }
    // 3 codes plus 1.1 codes make 4.1, so a limit of 5 leaves less than one code of slack. The
    // mean limit below catches a small shift spread over the whole picture, which the worst case
    // would let through.
    EXPECT_LE(worst, 5);
    EXPECT_LT(sum / static_cast<double>(rolled.rgb.size()), 1.0);
}

TEST_F(ConvertTest, TrimCutsTheFloatPictureLikeTheBitmap)
{
    const std::string pack = Pack(2, 1);
    ASSERT_EQ(Run({"-f", "tiff", "--trim-level", "30", pack}).exitCode, 0);
    // The display file is read as the reference size before the linear run, which writes the same
    // file name into its own folder "l".
    const RgbImage display = ReadTiff(Path("L2O1.tif"));
    std::filesystem::create_directory(Path("l"));
    const RunResult r = Run({"-f", "tiff", "--trim-level", "30", "--colour", "linear", "-o", "l", pack});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const TaggedImage linear = ReadTaggedTiff(Path("l/L2O1.tif"));
    EXPECT_EQ(linear.width, display.width);
    EXPECT_EQ(linear.height, display.height);
    EXPECT_LT(display.width, 256) << "the trim must cut something for this test to mean anything";
    // The status line has to give the size after trimming, the one the file really has.
    EXPECT_NE(r.out.find("(Base/4, " + std::to_string(display.width) + " x " + std::to_string(display.height) + ")"),
              std::string::npos)
        << r.out;
}

TEST_F(ConvertTest, InfoSaysWhichLevelsLumaItCannotRead)
{
    std::vector<uint8_t> bytes = ReadFileBytes(Pack(4, 0));
    std::fill_n(bytes.begin() + k4BaseRegionOffset + k4BaseStreamOffset, 64, 0); // no sync left
    WriteFile("damaged.pcd", bytes);
    const RunResult r = Run({"--info", "--luma", Path("damaged.pcd")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The damage lies in the 4Base residuals, so Base still gets a luma figure. The exit code
    // stays 0: an unreadable level is information here, not a failure.
    EXPECT_NE(r.out.find("  3  Base       768 x 512   orientation 0: as stored; luma "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; luma not measured: damaged residual data (maker error)\n"), std::string::npos) << r.out;
}

struct Refused {
    std::vector<std::string> args;
    const char* complaint;
};

void PrintTo(const Refused& c, std::ostream* os)
{
    for (const std::string& a : c.args)
        *os << a << " ";
}

class ColourRefused : public ConvertTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(ColourRefused, IsAUsageErrorThatWritesNothing)
{
    std::vector<std::string> args = GetParam().args;
    // The pack is a good one, so the refusal can come from the options alone.
    args.push_back(Pack(1, 0));
    ExpectUsageError(args, GetParam().complaint);
}

// The knee rows lie on both sides of the range 1 to 1.3584 (0.9 and 1.4), plus a word that is no
// number. A row without -f is judged as PNG, as the message for "--depth float" shows.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ColourRefused,
    ::testing::Values(
        Refused{{"--colour", "linear", "-f", "jpeg"},
                "JPEG cannot hold linear colour (8 bits band); use PNG or TIFF for --colour linear"},
        Refused{{"--colour", "linear", "-f", "bmp"},
                "BMP holds the display bitmap only; use --colour display, or PNG or TIFF for --colour linear"},
        Refused{{"--colour", "rolloff", "-f", "bmp"},
                "BMP holds the display bitmap only; use --colour display, or PNG or TIFF for --colour rolloff"},
        Refused{{"--depth", "16"}, "display colour is the 8-bit bitmap; use --colour rolloff or linear for --depth 16"},
        Refused{{"--colour", "linear", "--depth", "8", "-f", "tiff"},
                "linear colour needs --depth 16 or float: 8 bits cannot keep its range"},
        Refused{{"--colour", "linear", "--depth", "float"},
                "PNG cannot hold --depth float (PNG 8 or 16, TIFF 8, 16 or float, JPEG and BMP 8)"},
        Refused{{"--colour", "rolloff", "--depth", "float", "-f", "tiff"}, "--depth float is for --colour linear only"},
        Refused{{"--colour", "rolloff", "--depth", "16", "-f", "jpeg"},
                "JPEG cannot hold --depth 16 (PNG 8 or 16, TIFF 8, 16 or float, JPEG and BMP 8)"},
        Refused{{"--knee", "1.2"}, "--knee applies to --colour rolloff only"},
        Refused{{"--colour", "rolloff", "--knee", "0.9"}, "--knee needs a number from 1 to 1.3584, not '0.9'"},
        Refused{{"--colour", "rolloff", "--knee", "1.4"}, "--knee needs a number from 1 to 1.3584, not '1.4'"},
        Refused{{"--colour", "rolloff", "--knee", "high"}, "--knee needs a number from 1 to 1.3584, not 'high'"},
        Refused{{"--colour", "purple"}, "unknown colour 'purple' (display, rolloff, linear)"},
        Refused{{"--depth", "12"}, "unknown depth '12' (8, 16, float)"}),
    test::NamedBy([](const Refused& c) { return OptionWords(c.args); }));

} // namespace
} // namespace mivo::test
