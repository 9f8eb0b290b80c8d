// What mivo-convert writes: the bytes and pixels of each format, the levels, the names,
// the trim, and the same files whatever the number of workers.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "DibImage.h"
#include "ImageReadBack.h"
#include "PackLayout.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// Cuts the folder and the last extension only: a path ending in L3O1.pcd gives L3O1.
std::string Title(const std::string& packPath)
{
    return fs::path(packPath).stem().string();
}

class BmpAtLevel : public ConvertTest, public ::testing::WithParamInterface<int> {};

// Every orientation in one run, on four workers.
TEST_P(BmpAtLevel, WritesTheDecodeDriversBytes)
{
    // The folder out is made first, and all four orientations go into a single run, so the workers
    // have several packs to convert at once.
    const int level = GetParam();
    std::vector<std::string> args = {"-f", "bmp", "-l", std::to_string(level), "-j", "4", "-o", "out"};
    for (int o = 0; o < 4; ++o)
        args.push_back(Pack(level, o));
    fs::create_directory(Path("out"));
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int o = 0; o < 4; ++o) {
        const std::string pack = Pack(level, o);
        const LevelSize s = LevelStoredSize(level);
        // Orientations 1 and 3 are quarter turns, so width and height change places. A Base
        // picture stored as 768 x 512 is reported as 512 x 768 for them.
        const bool turned = o % 2 == 1;
        const std::string line = pack + " -> out/" + Title(pack) + ".bmp (" + LevelName(level) + ", " +
                                 std::to_string(turned ? s.height : s.width) + " x " +
                                 std::to_string(turned ? s.width : s.height) + ")\n";
        // Each line is looked for by itself, so the test does not depend on the order in which
        // four workers finish.
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        // Header, row padding and pixels must all match the driver's bitmap. The comparison sits
        // inside EXPECT_TRUE so that a failure prints the pack's name and not the bytes.
        EXPECT_TRUE(ReadFileBytes(Path("out/" + Title(pack) + ".bmp")) == DriverDib(pack, level)) << pack;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BmpAtLevel, ::testing::Values(1, 2, 3, 4, 5),
                         test::NamedBy([](int level) { return test::Words("Level", level); }));

class Lossless : public ConvertTest, public ::testing::WithParamInterface<const char*> {};

// Base in all four orientations, and 4Base of a turned pack: read back with the format's
// own library, the pixels are the bitmap's as displayed.
TEST_P(Lossless, ReadsBackToTheDisplayedPixels)
{
    const std::string format = GetParam();
    // TIFF files get the short extension .tif, although the option's value is tiff.
    const std::string ext = format == "png" ? ".png" : ".tif";
    // The number is the level the run should pick. No -l is given, so each pack converts at its
    // highest level, which is also the level its bitmap is made at.
    const std::vector<std::pair<std::string, int>> packs = {
        {Pack(3, 0), 3}, {Pack(3, 1), 3}, {Pack(3, 2), 3}, {Pack(3, 3), 3}, {Pack(4, 1), 4}};
    std::vector<std::string> args = {"-f", format, "--quiet"};
    for (const auto& p : packs)
        args.push_back(p.first);
    const RunResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& [pack, level] : packs) {
        const std::string written = Path(Title(pack) + ext);
        const RgbImage got = format == "png" ? ReadPng(written) : ReadTiff(written);
        // File layouts differ between formats, so bytes cannot be compared. Both sides are brought
        // to an RgbImage, with the driver's bitmap put into displayed form first.
        EXPECT_TRUE(got == DisplayedPicture(DriverDib(pack, level))) << written;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Lossless, ::testing::Values("png", "tiff"),
                         test::NamedBy([](const char* format) { return format; }));

TEST_F(ConvertTest, JpegStaysCloseAndFollowsItsQuality)
{
    // No -q is given, so this run uses the default quality. The folder's name has no influence on
    // it.
    std::vector<std::string> args = {"-f", "jpeg", "-o", "q92"};
    for (int o = 0; o < 4; ++o)
        args.push_back(Pack(3, o));
    fs::create_directory(Path("q92"));
    ASSERT_EQ(Run(args).exitCode, 0);
    for (int o = 0; o < 4; ++o) {
        const RgbImage want = DisplayedPicture(DriverDib(Pack(3, o), 3));
        const RgbImage got = ReadJpeg(Path("q92/L3O" + std::to_string(o) + ".jpg"));
        // The sizes are asserted first because a mean difference between pictures of different
        // sizes would mean nothing.
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        // JPEG loses detail, so equality cannot be asked for. The bound is loose enough for
        // compression but would catch a wrong turn or swapped colours in most pictures.
        EXPECT_LT(MeanAbsoluteDifference(got, want), 4.0) << "orientation " << o;
    }
    // The format is spelled jpg here, the other accepted name. Quality 30 must take less than half
    // the bytes of the default, which shows that -q reaches the encoder.
    ASSERT_EQ(Run({"-f", "jpg", "-q", "30", Pack(3, 0)}).exitCode, 0);
    EXPECT_LT(fs::file_size(Path("L3O0.jpg")), fs::file_size(Path("q92/L3O0.jpg")) / 2);
}

TEST_F(ConvertTest, WorkersWriteTheSameFilesAsOne)
{
    std::vector<std::string> packs;
    // Three levels in four orientations make 12 packs, enough to keep four workers busy with jobs
    // of different size.
    for (int level = 2; level <= 4; ++level)
        for (int o = 0; o < 4; ++o)
            packs.push_back(Pack(level, o));
    for (const char* jobs : {"1", "4"}) {
        // Each run writes into its own folder, j1 or j4, so neither finds files of the other.
        std::vector<std::string> args = {"-j", jobs, "-o", std::string("j") + jobs};
        args.insert(args.end(), packs.begin(), packs.end());
        fs::create_directory(Path(std::string("j") + jobs));
        const RunResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The names are compared first, then their number. Without the count, two empty folders would
    // pass, since the loop below would have nothing to compare.
    ASSERT_EQ(Entries("j1"), Entries("j4"));
    ASSERT_EQ(Entries("j1").size(), packs.size());
    for (const std::string& name : Entries("j1"))
        EXPECT_TRUE(ReadFileBytes(Path("j1/" + name)) == ReadFileBytes(Path("j4/" + name))) << name;
}

// The arg is the level as typed by the user, and level is the number it has to lead to.
struct LevelCase {
    const char* arg; // nullptr: no --level
    int level;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << (c.arg ? c.arg : "(default)");
}

class LevelArgument : public ConvertTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelArgument, ConvertsAtThatLevel)
{
    // A level 5 pack holds all five levels, so no case can end in a fallback, and an empty error
    // stream can be demanded.
    std::vector<std::string> args = {"-f", "bmp", Pack(5, 0)};
    if (GetParam().arg)
        args.insert(args.begin(), {"--level", GetParam().arg});
    const RunResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The pack has orientation 0, so the stored size is also the displayed one and nothing needs
    // swapping.
    const LevelSize s = LevelStoredSize(GetParam().level);
    EXPECT_EQ(r.out, Pack(5, 0) + " -> L5O0.bmp (" + LevelName(GetParam().level) + ", " + std::to_string(s.width) +
                         " x " + std::to_string(s.height) + ")\n");
    // The size of the file confirms that the picture itself has the level named in the report
    // line.
    EXPECT_EQ(fs::file_size(Path("L5O0.bmp")), static_cast<uintmax_t>(DibSize(s.width, s.height)));
}

// Names are accepted in any mix of case, and numbers beside them. The word stored leads to level 3
// even though this pack goes up to 5, whereas max and no option at all lead to 5.
INSTANTIATE_TEST_SUITE_P(Names, LevelArgument,
                         ::testing::Values(LevelCase{"1", 1}, LevelCase{"BASE/16", 1}, LevelCase{"base/4", 2},
                                           LevelCase{"3", 3}, LevelCase{"Base", 3}, LevelCase{"4", 4},
                                           LevelCase{"4base", 4}, LevelCase{"16BASE", 5}, LevelCase{"max", 5},
                                           LevelCase{"stored", 3}, LevelCase{nullptr, 5}),
                         test::NamedBy([](const LevelCase& c) { return c.arg ? test::Words("Argument", c.arg) : "NoLevelOption"; }));

// The asked and level numbers are needed only for the messages and the expected bitmap; arg is
// what goes on the command line.
struct FallbackCase {
    int packLevel;
    const char* arg;
    int asked;
    int level;
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << "level " << c.arg << " of a level " << c.packLevel << " pack";
}

class Fallback : public ConvertTest, public ::testing::WithParamInterface<FallbackCase> {};

// A level the pack does not offer is replaced without --fallback, with a note and exit code 0.
// That differs from a level that is there but damaged, which makes the pack fail unless --fallback
// is given.
TEST_P(Fallback, ConvertsAtTheHighestLevelOfferedAndSaysSo)
{
    const FallbackCase& c = GetParam();
    const std::string pack = Pack(c.packLevel, 0);
    const RunResult r = Run({"-f", "bmp", "-l", c.arg, pack});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, pack + ": asked for " + LevelName(c.asked) + ", the pack offers " + LevelName(c.level) +
                         " at most: converting at " + LevelName(c.level) + "\n");
    EXPECT_TRUE(ReadFileBytes(Path(Title(pack) + ".bmp")) == DriverDib(pack, c.level));

    // The first run left its bitmap, so this one needs --overwrite to do the same work again. With
    // --quiet both the report line and the note about the level must be gone.
    const RunResult quiet = Run({"--quiet", "--overwrite", "-f", "bmp", "-l", c.arg, pack});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

// The first case asks a level 3 pack for 16base. The note then says that 16Base was asked for,
// that Base is the most on offer, and that Base is used.
INSTANTIATE_TEST_SUITE_P(Levels, Fallback,
                         ::testing::Values(FallbackCase{3, "16base", 5, 3}, FallbackCase{4, "5", 5, 4},
                                           FallbackCase{1, "base/4", 2, 1}, FallbackCase{2, "3", 3, 2}),
                         test::NamedBy([](const FallbackCase& c) {
                             return test::Words("Level", c.packLevel, "Pack Asked", c.arg);
                         }));

// "; luma LOW-HIGH, P% above 100% white", counted plainly over the planes' luma rows.
std::string LumaText(const testpack::Planes& planes)
{
    // The limits start at the wrong ends, so the first sample sets both of them.
    int lowest = 255;
    int highest = 0;
    int64_t above = 0;
    // The planes come in groups of 3 * width bytes, one for each pair of picture rows. The first 2
    // * width bytes are the two luma rows, and the rest of the group is skipped. For an even
    // height this visits width * height samples, the number the percentage is taken of.
    for (int32_t g = 0; g < planes.height / 2; ++g) {
        for (int32_t i = 0; i < 2 * planes.width; ++i) {
            const int y = planes.bytes[static_cast<size_t>(g) * 3 * planes.width + i];
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            // The comparison adds 0 or 1. A sample of exactly 182 is not counted.
            above += y > 182;
        }
    }
    char text[80];
    // The share is rounded to one decimal: 1000 samples above the mark in a 192 x 128 picture of
    // 24576 give 4.1%.
    std::snprintf(text, sizeof text, "; luma %d-%d, %.1f%% above 100%% white", lowest, highest,
                  100.0 * static_cast<double>(above) / (static_cast<double>(planes.width) * planes.height));
    return text;
}

TEST_F(ConvertTest, InfoWithLumaListsLevelsOrientationResidualSectorsAndLuma)
{
    const std::string pack = Pack(5, 1);
    const std::vector<uint8_t> bytes = ReadFileBytes(pack);
    // Reads a two-byte sector number, high byte first, from the pack itself. The expected text
    // thus follows the real size of the residual regions, which depends on the picture.
    auto sector = [&](int level, int byte) {
        const size_t at = static_cast<size_t>(DescriptorOffset(level) + byte);
        return bytes[at] * 256 + bytes[at + 1];
    };
    // The packs of the build: mivo-make-pack --level L --orientation O --seed 10 L + O.
    const testpack::PhotoPack made = testpack::MakePhotoPack({5, 1, 51});
    // The third number is the seed: 51 is 10 * 5 + 1 and 12 is 10 * 1 + 2. It has to agree with
    // the build's packs, or the luma figures below would belong to another picture.
    const testpack::PhotoPack small = testpack::MakePhotoPack({1, 2, 12});
    // The expected planes are indexed by the level's number, without subtracting one.
    auto luma = [&](int level) { return LumaText(made.expected[static_cast<size_t>(level)]); };
    const std::string turned = "orientation 1: turned 90 degrees anticlockwise";
    // Sizes are swapped because the pack is turned: 192 x 128 appears as 128 x 192. The
    // descriptors give the sector after a region's last one, so 1 is taken off to print an
    // inclusive range. For 4Base the end is at byte 3 of its descriptor; for 16Base the start is
    // at byte 3 and the end at byte 5.
    const std::string want =
        pack + ": " + std::to_string(bytes.size()) + " bytes, levels 1 to 5 (sizes as displayed)\n" +
        "  1  Base/16    128 x 192   " + turned + luma(1) + "\n" +
        "  2  Base/4     256 x 384   " + turned + luma(2) + "\n" +
        "  3  Base       512 x 768   " + turned + luma(3) + "\n" +
        "  4  4Base     1024 x 1536  " + turned + "; residuals in sectors 384-" + std::to_string(sector(4, 3) - 1) +
        luma(4) + "\n" + "  5  16Base    2048 x 3072  " + turned + "; residuals in sectors " +
        std::to_string(sector(5, 3)) + "-" + std::to_string(sector(5, 5) - 1) + luma(5) + "\n" + Pack(1, 2) +
        ": 45056 bytes, levels 1 to 1 (sizes as displayed)\n" + "  1  Base/16    192 x 128   orientation 2: turned 180 degrees" +
        LumaText(small.expected[1]) + "\n";
    const RunResult r = Run({"--info", "--luma", pack, Pack(1, 2)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, want);
    // The empty list shows that --info leaves no file in the working folder.
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(ConvertTest, OutputsAreNamedAfterThePackTitle)
{
    // Only a final .pcd, in any mix of case, is dropped. Another extension stays, so scan.tmp
    // gives scan.tmp.png and cannot clash with a scan.pcd. A dot at the end goes too, and so does
    // the folder: sub/IMG0003.PCD is written to the working folder.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"IMG0002.Pcd", "IMG0002.png"}, {"scan.tmp", "scan.tmp.png"}, {"a.b.pcd", "a.b.png"},
        {"frame.", "frame.png"},        {"noext", "noext.png"},       {"sub/IMG0003.PCD", "IMG0003.png"}};
    fs::create_directory(Path("sub"));
    std::vector<std::string> args = {"--quiet"};
    for (const auto& [pack, output] : names) {
        // The content is the same good pack each time, so only the name can make a difference.
        fs::copy_file(Pack(1, 0), Path(pack));
        args.push_back(pack);
    }
    const RunResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& [pack, output] : names)
        EXPECT_TRUE(fs::exists(Path(output))) << pack << " should give " << output;
    // The full list also catches stray files. Capitals come before small letters in it, and the
    // folder sub counts as one entry.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"IMG0002.Pcd", "IMG0002.png", "IMG0003.png", "a.b.pcd", "a.b.png",
                                                   "frame.", "frame.png", "noext", "noext.png", "scan.tmp",
                                                   "scan.tmp.png", "sub"}));
}

// The title is what the files are really called, and shown is how the same title must appear in a
// line of text.
struct ControlCase {
    const char* name;
    std::string title; // of the packs, with the control character in it
    std::string shown; // in the lines
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlCharacterName : public ConvertTest, public ::testing::WithParamInterface<ControlCase> {};

// A name is one line in every report, converted or failed; the files keep their names.
TEST_P(ControlCharacterName, ShowsAsOneLine)
{
    const ControlCase& c = GetParam();
    fs::copy_file(Pack(1, 0), Path(c.title + ".pcd"));
    // One byte is too short for a pack, so this file fails and brings the name into the error line
    // and the summary as well.
    WriteFile(c.title + "-cut.pcd", {'x'});
    const RunResult r = Run({"-j", "1", "-f", "bmp", "-o", "out", c.title + ".pcd", c.title + "-cut.pcd"});
    EXPECT_EQ(r.exitCode, 1);
    // Each control character is shown as a question mark, so a newline in a name cannot split the
    // report into two lines.
    EXPECT_EQ(r.out, c.shown + ".pcd -> out/" + c.shown + ".bmp (Base/16, 192 x 128)\n");
    EXPECT_EQ(r.err, c.shown + "-cut.pcd: not an image pack: file too short (File Invalid 1)\n");
    EXPECT_EQ(r.summary, "1 converted, 1 failed, 0 skipped in T s\nfailed: " + c.shown + "-cut.pcd\n");
    // The replacement is for display only. On disk the output carries the real character, so two
    // packs whose names look alike in the report still get separate files.
    EXPECT_EQ(Entries("out"), std::vector<std::string>{c.title + ".bmp"});
}

// In the escape case only the escape character itself is replaced. The rest of the sequence, [31m,
// is printable and stays, but has no effect on a terminal without it.
INSTANTIATE_TEST_SUITE_P(Names, ControlCharacterName,
                         ::testing::Values(ControlCase{"newline", "a\nb", "a?b"},
                                           ControlCase{"carriage return", "a\rb", "a?b"},
                                           ControlCase{"tab", "a\tb", "a?b"},
                                           ControlCase{"escape", "\x1b[31mred", "?[31mred"},
                                           ControlCase{"delete", "a\x7f", "a?"}),
                         test::CaseName());

// Both x.pcd and sub/x lead to x.bmp. The clash must be settled by the order of the arguments and
// not by which worker is quicker, hence the runs with one and two jobs.
TEST_F(ConvertTest, SecondPackOfTheSameNameIsRefused)
{
    fs::create_directory(Path("sub"));
    fs::copy_file(Pack(1, 0), Path("x.pcd"));
    fs::copy_file(Pack(1, 1), Path("sub/x"));
    // The older x.bmp may be replaced because of --overwrite. That permission does not extend to a
    // file made in the same run.
    WriteFile("x.bmp", {'o', 'l', 'd'});
    for (const char* jobs : {"1", "2"}) {
        const RunResult r = Run({"--overwrite", "-j", jobs, "-f", "bmp", "x.pcd", "sub/x"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "sub/x: the output name x.bmp is already taken by x.pcd in this run; not converted\n");
        EXPECT_EQ(r.out, "x.pcd -> x.bmp (Base/16, 192 x 128)\n");
        // The two packs have different orientations, so their bitmaps differ and this check tells
        // which one was written.
        EXPECT_TRUE(ReadFileBytes(Path("x.bmp")) == DriverDib(Pack(1, 0), 1));
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"sub", "x.bmp", "x.pcd"}));
}

// A pack whose Base is a background with a rectangle of content: rows 100..299 and
// columns 51..151 of the stored picture, an odd width, so the trimmed rows need padding.
std::vector<uint8_t> FramedPack(uint8_t backgroundLuma, uint8_t contentLuma, uint8_t orientation)
{
    testpack::PackBuilder builder(kBaseMinLength);
    for (int level = 1; level <= 3; ++level) {
        testpack::Planes planes = testpack::MakeBlankPlanes(level, backgroundLuma);
        // Only Base gets the rectangle; levels 1 and 2 are plain background. It spans 300 - 100 =
        // 200 rows and 152 - 51 = 101 columns, the size the trimmed picture must have.
        if (level == 3)
            for (int row = 100; row < 300; ++row)
                for (int x = 51; x < 152; ++x)
                    planes.Luma(row, x) = contentLuma;
        builder.SetStoredPlanes(level, planes);
        // All levels get the same orientation, so the pack describes one picture turned one way.
        builder.SetOrientation(level, orientation);
    }
    return builder.Bytes();
}

// The bitmap of a w x h picture of one grey.
std::vector<uint8_t> GreyDib(int32_t w, int32_t h, uint8_t grey)
{
    // Rows of a bitmap are padded to a multiple of four bytes. A width of 101 gives 303 bytes of
    // pixels and a stride of 304, while a width of 200 gives 600 and needs no padding.
    const int32_t stride = DibStride(w);
    // The buffer starts as zeros and the loop fills only 3 * w bytes of each row, so the padding
    // stays zero. The byte comparison covers the padding too.
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(w, h)), 0);
    WriteDibHeader(dib.data(), w, h, kDibPixelOffset, stride);
    for (int32_t y = 0; y < h; ++y)
        std::fill_n(dib.begin() + kDibPixelOffset + y * stride, 3 * w, grey);
    return dib;
}

constexpr uint8_t kWhiteLuma = 255;
constexpr uint8_t kGreyLuma = 100; // shows as 135
constexpr uint8_t kGrey = 135;
constexpr uint8_t kBlackLuma = 0;
constexpr uint8_t kDarkLuma = 8; // shows as 10: content at trim level 8, border at 10

TEST_F(ConvertTest, TrimCropsTheBorderInEitherOrientation)
{
    // The stored picture is the same in both packs, with only the orientation changed. The trimmed
    // size must therefore turn from 101 x 200 to 200 x 101.
    WriteFile("upright.pcd", FramedPack(kWhiteLuma, kGreyLuma, 0));
    WriteFile("turned.pcd", FramedPack(kWhiteLuma, kGreyLuma, 1));
    const RunResult r = Run({"--trim", "-f", "bmp", "upright.pcd", "turned.pcd"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("upright.pcd -> upright.bmp (Base, 101 x 200)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("turned.pcd -> turned.bmp (Base, 200 x 101)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadFileBytes(Path("upright.bmp")) == GreyDib(101, 200, kGrey));
    EXPECT_TRUE(ReadFileBytes(Path("turned.bmp")) == GreyDib(200, 101, kGrey));

    // The same crop is checked through PNG, so trimming is not tied to the way bitmaps are
    // written.
    ASSERT_EQ(Run({"--trim", "-f", "png", "upright.pcd"}).exitCode, 0);
    EXPECT_TRUE(ReadPng(Path("upright.png")) == DisplayedPicture(GreyDib(101, 200, kGrey)));
}

TEST_F(ConvertTest, TrimLevelDecidesWhatIsBlackAndEmptyPicturesWriteNothing)
{
    WriteFile("dark.pcd", FramedPack(kBlackLuma, kDarkLuma, 0));
    WriteFile("white.pcd", FramedPack(kWhiteLuma, kWhiteLuma, 0));

    // The content shows as 10, above the level of 8, so it counts as picture and the black around
    // it as border.
    RunResult r = Run({"--trim", "--trim-level", "8", "-f", "bmp", "dark.pcd"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(Path("dark.bmp")) == GreyDib(101, 200, 10));

    fs::create_directory(Path("t10"));
    // Here -t alone is enough to turn trimming on. At level 10 the content, which shows as 10,
    // counts as black, so the level itself belongs to the border. The white pack has no content
    // that differs from its background.
    r = Run({"-t", "10", "-f", "bmp", "-o", "t10", "dark.pcd", "white.pcd"});
    // A picture that is all border is counted as skipped, not failed, so the run still ends with
    // 0.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("dark.pcd: nothing but border at Base after trimming; nothing written\n"), std::string::npos);
    EXPECT_NE(r.err.find("white.pcd: nothing but border at Base after trimming; nothing written\n"), std::string::npos);
    EXPECT_EQ(r.summary, "0 converted, 0 failed, 2 skipped in T s\n");
    EXPECT_EQ(Entries("t10"), std::vector<std::string>{});
}

TEST_F(ConvertTest, ProgressLineOnlyOnATerminal)
{
    const RunResult piped = Run({"-f", "bmp", Pack(1, 0), Pack(1, 1)});
    EXPECT_EQ(piped.err, "");
    // One worker makes L1O1.pcd the last pack to be handled, so the progress line must reach 2/2
    // with that name.
    const RunResult terminal =
        Run({"--overwrite", "-f", "bmp", "-j", "1", Pack(1, 0), Pack(1, 1)}, RunLimits::Terminal());
    ASSERT_EQ(terminal.exitCode, 0);
    EXPECT_NE(terminal.err.find("2/2  L1O1.pcd"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("elapsed"), std::string::npos);
    // The carriage return goes back to the start of the line and the escape sequence erases to its
    // end, so the next output finds an empty line.
    EXPECT_TRUE(terminal.err.ends_with("\r\033[K")) << "the line is rubbed out at the end";
    const RunResult quiet = Run({"--quiet", "--overwrite", "-f", "bmp", Pack(1, 0)}, RunLimits::Terminal());
    EXPECT_EQ(quiet.err, "");
    // A dry run converts nothing: no progress line, and none left behind.
    const RunResult dry = Run({"-n", "-f", "bmp", "-o", "new", Pack(1, 0), Pack(1, 1)}, RunLimits::Terminal());
    EXPECT_EQ(dry.err, "");
    // The summary still appears in a dry run. It ends in \r\n because it passes through the
    // terminal.
    EXPECT_EQ(dry.summary, "dry run: 2 to convert, 0 failed, 0 skipped\r\n");
}

} // namespace
} // namespace mivo::test
