// mivo-convert --manifest: the run, each pack and the summary as JSON Lines, every file
// with the SHA-256 of its bytes; appended to across runs, never a half line, valid JSON
// whatever bytes a name holds, and nothing else of a run changed by it.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "DiscImages.h"
#include "ImageReadBack.h"
#include "ManifestLines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

std::string ProgramVersion(const RunResult& version)
{
    // The prefix is 13 characters and the newline at the end one more, hence size minus 14: of
    // "mivo-convert 1.2\n", 17 characters, the 3 from position 13 on are kept, "1.2".
    return version.out.substr(std::string("mivo-convert ").size(), version.out.size() - 14);
}

// "2026-05-01T12:34:56Z"
bool IsUtcTime(const std::string& text)
{
    // Each 'd' stands for one digit and every other character for itself. Only the shape is held
    // to, not the ranges, so a month of 99 would pass.
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

// One output format: the options that ask for it, and what the manifest and the file name must
// then say. An option left out of args tests the program's default.
struct FormatCase {
    const char* name;
    std::vector<std::string> args;
    const char* format; // as the manifest names them
    const char* extension;
    const char* colour;
    const char* depth;
};

// GoogleTest finds this by its name and argument types and prints the case with it; without it a
// failure would show the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManifestOfFormat : public ConvertTest, public ::testing::WithParamInterface<FormatCase> {};

// TIFF's writer goes back to its header, PNG's and the others' write front to back: the
// checksum holds for either.
TEST_P(ManifestOfFormat, RecordsTheRunEachPackWithItsChecksumAndTheSummary)
{
    const FormatCase& c = GetParam();
    // One job keeps the pack records in the order of the arguments, which the fixed indexes into
    // the lines below rely on.
    std::vector<std::string> args = {"-j", "1", "--manifest", "m.jsonl", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const std::string& pack : {Pack(3, 0), Pack(1, 1), std::string("missing.pcd")})
        args.push_back(pack);
    const RunResult r = Run(args);
    // The missing pack alone makes this 1; the two before it convert.
    EXPECT_EQ(r.exitCode, 1) << r.err;

    const std::vector<Json> lines = ReadManifest(Path("m.jsonl"));
    // One run record, three packs and one summary. It is an ASSERT because the lines are indexed
    // from here on.
    ASSERT_EQ(lines.size(), 5U);
    const Json& run = lines[0];
    EXPECT_EQ(run["record"], "run");
    EXPECT_EQ(run["manifest"], 1);
    EXPECT_EQ(run["program"], "mivo-convert");
    // This second run is given no manifest, so it adds no lines to the one under test.
    EXPECT_EQ(run["version"], ProgramVersion(Run({"--version"})));
    EXPECT_TRUE(IsUtcTime(run["started"])) << run["started"];
    EXPECT_EQ(run["output"], "out");
    EXPECT_EQ(run["options"]["format"], c.format);
    EXPECT_EQ(run["options"]["colour"], c.colour);
    EXPECT_EQ(run["options"]["depth"], c.depth);
    EXPECT_EQ(run["options"]["level"], "max");

    // The three arrays go together by index. The second pack is stored as 192 x 128 and turned by
    // its orientation, so its sides are expected swapped, 128 x 192: the manifest gives the size
    // as written, not as stored.
    const std::pair<int, int> packs[] = {{3, 0}, {1, 1}};
    const char* const titles[] = {"L3O0", "L1O1"};
    const std::pair<int, int> sizes[] = {{768, 512}, {128, 192}};
    for (size_t i = 0; i < 2; ++i) {
        const Json& pack = lines[1 + i];
        const std::string title = titles[i];
        // The size and checksum are worked out again from the file on disk, so a record made
        // before the last byte was in place would not match.
        const std::vector<uint8_t> bytes = ReadFileBytes(Path("out/" + title + c.extension));
        EXPECT_EQ(pack["record"], "pack");
        EXPECT_EQ(pack["source"], Pack(packs[i].first, packs[i].second));
        EXPECT_FALSE(pack.contains("image"));
        EXPECT_EQ(pack["result"], "converted");
        const Json& file = pack["file"];
        // The path is relative to the folder given with -o: "L3O0.png", not "out/L3O0.png".
        EXPECT_EQ(file["path"], title + c.extension);
        EXPECT_EQ(file["format"], c.format);
        EXPECT_EQ(file["level"], i == 0 ? "Base" : "Base/16");
        EXPECT_EQ(file["width"], sizes[i].first);
        EXPECT_EQ(file["height"], sizes[i].second);
        EXPECT_EQ(file["colour"], c.colour);
        EXPECT_EQ(file["depth"], c.depth);
        EXPECT_EQ(file["bytes"], bytes.size());
        EXPECT_EQ(file["sha256"], Sha256Of(bytes));
    }
    // A failed pack still names the output it would have had, under "output". The "file" object,
    // with its size and checksum, belongs to files that were really written.
    EXPECT_EQ(lines[3]["source"], "missing.pcd");
    EXPECT_EQ(lines[3]["result"], "failed");
    EXPECT_EQ(lines[3]["error"], "cannot open: No such file or directory (File Invalid 11)");
    EXPECT_EQ(lines[3]["output"], std::string("missing") + c.extension);
    EXPECT_FALSE(lines[3].contains("file"));

    const Json& summary = lines[4];
    EXPECT_EQ(summary["record"], "summary");
    EXPECT_EQ(summary["converted"], 2);
    EXPECT_EQ(summary["failed"], 1);
    EXPECT_EQ(summary["skipped"], 0);
    // Every pack was tried, the missing one too, so none counts as not started: 2 converted and 1
    // failed make up the 3 arguments.
    EXPECT_EQ(summary["not_started"], 0);
    EXPECT_EQ(summary["interrupted"], false);
    EXPECT_TRUE(summary["seconds"].is_number());
}

// The manifest's name for a format and the file's extension differ for JPEG and TIFF, so both are
// listed. "png_linear" asks for no depth and expects 16: linear colour changes the default from 8.
INSTANTIATE_TEST_SUITE_P(
    Formats, ManifestOfFormat,
    ::testing::Values(FormatCase{"png", {}, "png", ".png", "display", "8"},
                      FormatCase{"bmp", {"-f", "bmp"}, "bmp", ".bmp", "display", "8"},
                      FormatCase{"tiff", {"-f", "tiff"}, "tiff", ".tif", "display", "8"},
                      FormatCase{"jpeg", {"-f", "jpeg"}, "jpeg", ".jpg", "display", "8"},
                      FormatCase{"png_linear", {"--colour", "linear"}, "png", ".png", "linear", "16"},
                      FormatCase{"tiff_float", {"-f", "tiff", "--colour", "linear", "--depth", "float"}, "tiff",
                                 ".tif", "linear", "float"}),
    CaseName());

TEST_F(ConvertTest, PacksOfADiscImageNameTheImageAndThePathInIt)
{
    // The folder tree becomes the disc's contents, so the paths made here are the inner paths the
    // records must hold.
    fs::create_directories(Path("disc/PHOTO_CD/IMAGES"));
    fs::copy_file(Pack(2, 0), Path("disc/PHOTO_CD/IMAGES/IMG0001.PCD"));
    fs::copy_file(Pack(1, 0), Path("disc/PHOTO_CD/OVERVIEW.PCD"));
    std::string error;
    ASSERT_TRUE(testdisc::MakeIso(Path("disc"), Path("disc.iso"), error)) << error;
    const RunResult r = Run({"--manifest", "m.jsonl", "-o", "out", "disc.iso"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Json> packs = RecordsOf(ReadManifest(Path("m.jsonl")), "pack");
    ASSERT_EQ(packs.size(), 1U); // the overview pack is a notice, not a record
    EXPECT_EQ(packs[0]["source"], "disc.iso/PHOTO_CD/IMAGES/IMG0001.PCD");
    EXPECT_EQ(packs[0]["image"], "disc.iso");
    EXPECT_EQ(packs[0]["inner"], "PHOTO_CD/IMAGES/IMG0001.PCD");
    // The output tree starts with the image's name without its extension, then repeats the folders
    // inside: disc.iso gives disc/PHOTO_CD/IMAGES. That keeps packs of the same name on different
    // discs apart.
    EXPECT_EQ(packs[0]["file"]["path"], "disc/PHOTO_CD/IMAGES/IMG0001.png");
    EXPECT_EQ(packs[0]["file"]["sha256"], Sha256Of(ReadFileBytes(Path("out/disc/PHOTO_CD/IMAGES/IMG0001.png"))));
}

TEST_F(ConvertTest, PackRecordsCarryTheInformationBlockWhenThereIsOne)
{
    // One pack has its information block filled and the other has it blank.
    const RunResult r = Run({"--manifest", "m.jsonl", "-o", "out", std::string(MIVO_TEST_PACKS) + "/INFO2.pcd",
                             Pack(2, 0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Json> packs = RecordsOf(ReadManifest(Path("m.jsonl")), "pack");
    ASSERT_EQ(packs.size(), 2U);
    // No job count is given, so the records may come in either order; the filled pack is found by
    // its source name instead of its place.
    const Json& filled = packs[0]["source"].get<std::string>().ends_with("INFO2.pcd") ? packs[0] : packs[1];
    // Both sides of the choice above are elements of packs, so filled refers to one of them and
    // not to a copy. That is what lets the addresses tell which one is left.
    const Json& blank = &filled == &packs[0] ? packs[1] : packs[0];
    ASSERT_TRUE(filled.contains("metadata")) << filled.dump();
    EXPECT_EQ(filled["metadata"]["scan_time"], "1994-06-15T12:34:56Z");
    EXPECT_EQ(filled["metadata"]["scanner_vendor"], "ACME Imaging");
    EXPECT_EQ(filled["metadata"]["photofinisher"], "Lab <&> Co");
    // The pixel size is a string here, with both decimals kept; --info --json gives the same value
    // as a number.
    EXPECT_EQ(filled["metadata"]["scanner_pixel_size_um"], "12.00");
    EXPECT_FALSE(blank.contains("metadata")) << blank.dump();
}

// One refusal, or a conversion with something to say about it. The expected records leave out
// "record" and give "file" as its path alone, the form the test brings the real ones into before
// comparing.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // before the sources
    std::vector<std::string> sources;
    std::vector<Json> records; // the pack records expected, in order
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedInManifest : public ConvertTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Lays out every source that the cases name, so each case differs only in its options and
    // arguments.
    void SetUp() override
    {
        // The base goes first, since Path and WriteFile below are its helpers and work in the
        // folder of the test.
        ConvertTest::SetUp();
        fs::create_directories(Path("out"));
        fs::copy_file(Pack(1, 0), Path("IMG0001.PCD"));
        // This old file stands where IMG0001.PCD would be written, which is what the "exists",
        // "skip_existing" and "overwrite" cases turn on.
        WriteFile("out/IMG0001.bmp", {'o', 'l', 'd'});
        fs::create_directories(Path("empty"));
        // This pack and b/a.pcd below both lead to the output name a.bmp, so one run cannot write
        // the two.
        fs::copy_file(Pack(1, 1), Path("a.pcd"));
        fs::create_directories(Path("b"));
        fs::copy_file(Pack(1, 2), Path("b/a.pcd"));
        // Nothing is left of this name once the extension is taken off, so there is no output name
        // to give.
        fs::copy_file(Pack(1, 3), Path(".pcd"));
    }
};

// A pack refused before any work, or an argument that gives none, has its record too.
TEST_P(RefusedInManifest, HasARecordThatSaysWhy)
{
    const RefusalCase& c = GetParam();
    // One job again fixes the order of the records, which are compared by index.
    std::vector<std::string> args = {"-j", "1", "-f", "bmp", "--manifest", "m.jsonl", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    // The exit code is not looked at, because it differs from case to case; the records are what
    // is tested.
    Run(args);
    const std::vector<Json> packs = RecordsOf(ReadManifest(Path("m.jsonl")), "pack");
    ASSERT_EQ(packs.size(), c.records.size());
    for (size_t i = 0; i < packs.size(); ++i) {
        // A copy, since the keys that are not compared are taken out of it.
        Json got = packs[i];
        got.erase("record");
        if (got.contains("file"))
            got["file"] = got["file"]["path"]; // the rest is checked elsewhere
        // Whole objects are compared, so a key too many fails the case just as a missing one does.
        EXPECT_EQ(got, c.records[i]) << i;
    }
}

// In "name_taken" the record of b/a.pcd comes first although a.pcd is the first argument: the
// refusal is recorded before any pack is converted. In "fallback_notice" the pack has level 1
// only, so asking for 16Base still converts, at Base/16, and the record carries the notice beside
// the result.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedInManifest,
    ::testing::Values(
        RefusalCase{"exists",
                    {},
                    {"IMG0001.PCD"},
                    {Json{{"source", "IMG0001.PCD"},
                          {"result", "failed"},
                          {"error", "out/IMG0001.bmp exists; --overwrite replaces it"},
                          {"output", "IMG0001.bmp"}}}},
        RefusalCase{"skip_existing",
                    {"--skip-existing"},
                    {"IMG0001.PCD"},
                    {Json{{"source", "IMG0001.PCD"}, {"result", "skipped"}, {"why", "exists"}, {"output", "IMG0001.bmp"}}}},
        RefusalCase{"overwrite",
                    {"--overwrite"},
                    {"IMG0001.PCD"},
                    {Json{{"source", "IMG0001.PCD"}, {"result", "converted"}, {"file", "IMG0001.bmp"}}}},
        RefusalCase{"folder_without_packs",
                    {},
                    {"empty"},
                    {Json{{"source", "empty"}, {"result", "failed"}, {"error", "no packs here"}}}},
        RefusalCase{"name_taken",
                    {},
                    {"a.pcd", "b/a.pcd"},
                    {Json{{"source", "b/a.pcd"},
                          {"result", "failed"},
                          {"error", "the output name a.bmp is already taken by a.pcd in this run; not converted"},
                          {"output", "a.bmp"}},
                     Json{{"source", "a.pcd"}, {"result", "converted"}, {"file", "a.bmp"}}}},
        RefusalCase{"no_output_name",
                    {},
                    {".pcd"},
                    {Json{{"source", ".pcd"}, {"result", "failed"}, {"error", "its name gives no output name; not converted"}}}},
        RefusalCase{"fallback_notice",
                    {"-l", "16base"},
                    {"a.pcd"},
                    {Json{{"source", "a.pcd"},
                          {"result", "converted"},
                          {"notice", "asked for 16Base, the pack offers Base/16 at most: converting at Base/16"},
                          {"file", "a.bmp"}}}}),
    CaseName());

// Options for a pair of runs, one with a manifest and one without, from the same starting state.
struct SameRunCase {
    const char* name;
    std::vector<std::string> args;
    bool oldFile; // out/L1O0.bmp there before the run
};

void PrintTo(const SameRunCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManifestOnly : public ConvertTest, public ::testing::WithParamInterface<SameRunCase> {};

// What a run prints, writes and exits with is the same with a manifest and without.
TEST_P(ManifestOnly, ChangesNothingElseOfTheRun)
{
    const SameRunCase& c = GetParam();
    // The output folder is made anew for each run. Otherwise the second run would find the files
    // of the first and refuse or skip them, and the two could not be compared.
    const auto runOnce = [&](bool manifest) {
        fs::remove_all(Path("out"));
        fs::create_directories(Path("out"));
        if (c.oldFile)
            WriteFile("out/L1O0.bmp", {'o', 'l', 'd'});
        // A copy, since the packs and perhaps the manifest option are added to it, and the case's
        // own list must serve both runs.
        std::vector<std::string> args = c.args;
        if (manifest)
            args.insert(args.begin(), {"--manifest", "m.jsonl"});
        // The missing pack is in the list so that each case prints an error as well; the packs
        // around it differ in level and orientation.
        for (const std::string& pack : {Pack(1, 0), Pack(2, 1), std::string("missing.pcd"), Pack(3, 2)})
            args.push_back(pack);
        return std::make_pair(Run(args), FilesUnder(Path("out")));
    };
    const auto [plain, plainFiles] = runOnce(false);
    const auto [recorded, recordedFiles] = runOnce(true);
    EXPECT_EQ(recorded.exitCode, plain.exitCode);
    EXPECT_EQ(recorded.out, plain.out);
    EXPECT_EQ(recorded.err, plain.err);
    // The summaries can be compared as text because the time in them stands as "T", so two runs of
    // different length still read the same.
    EXPECT_EQ(recorded.summary, plain.summary);
    EXPECT_TRUE(recordedFiles == plainFiles);
}

// With the old file in place, "refuse" has an error for L1O0 and "skip" passes it over, so the
// refusing and skipping paths are compared as well as the converting one.
INSTANTIATE_TEST_SUITE_P(Runs, ManifestOnly,
                         ::testing::Values(SameRunCase{"refuse", {"-j", "1", "-f", "bmp", "-o", "out"}, true},
                                           SameRunCase{"skip", {"-j", "1", "-f", "bmp", "--skip-existing", "-o", "out"}, true},
                                           SameRunCase{"overwrite_png", {"-j", "1", "--overwrite", "-o", "out"}, true},
                                           SameRunCase{"tiff_quiet", {"-j", "1", "-f", "tiff", "--quiet", "-o", "out"}, false}),
                         CaseName());

// Interrupted, then resumed with --skip-existing into the same manifest: each file is
// recorded once as converted, and the manifest checks out against the archive.
TEST_F(ConvertTest, InterruptedRunResumesIntoTheSameManifest)
{
    // The packs lie in one folder that is given as a single argument, so the resumed run finds the
    // same list by itself.
    fs::create_directories(Path("disc"));
    constexpr int kPacks = 30; // far more than can be done before the signal arrives
    for (int i = 1; i <= kPacks; ++i)
        fs::copy_file(Pack(4, i % 4), Path("disc/IMG" + std::to_string(1000 + i) + ".PCD"));
    const std::vector<std::string> args = {"-j", "2", "-f", "bmp", "--manifest", "m.jsonl", "-o", "out", "disc"};
    const RunResult cut = Run(args, RunLimits::Interrupt(SIGINT));
    // 130 is 128 plus 2, the number of SIGINT, the shell's way to show a run ended by that signal.
    ASSERT_EQ(cut.exitCode, 130) << cut.err;
    // The count of lines before the resumed run is the border between the two: index firstLines -
    // 1 is the last line of the first run and index firstLines the first line of the second.
    const size_t firstLines = ReadManifest(Path("m.jsonl")).size();
    std::vector<std::string> resume = args;
    resume.insert(resume.begin(), "--skip-existing");
    const RunResult rest = Run(resume);
    ASSERT_EQ(rest.exitCode, 0) << rest.err;

    const std::vector<Json> lines = ReadManifest(Path("m.jsonl"));
    // Two runs write at least a run record and a summary each, even if neither had recorded a
    // pack.
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines.front()["record"], "run");
    EXPECT_EQ(lines[firstLines - 1]["record"], "summary");
    EXPECT_EQ(lines[firstLines - 1]["interrupted"], true);
    // At least one pack must have been left over, or the signal came too late and nothing was
    // resumed.
    EXPECT_GT(lines[firstLines - 1]["not_started"], 0);
    EXPECT_EQ(lines[firstLines]["record"], "run");
    EXPECT_EQ(lines.back()["record"], "summary");
    EXPECT_EQ(lines.back()["interrupted"], false);
    EXPECT_EQ(RecordsOf(lines, "run").size(), 2U);
    EXPECT_EQ(RecordsOf(lines, "summary").size(), 2U);

    // A multiset keeps repeats: a file recorded as converted in both runs would be in it twice and
    // no longer match the list of files on disk.
    std::multiset<std::string> converted;
    // These two must come out equal: what the second run skips is exactly what the first one
    // finished.
    std::set<std::string> convertedFirst, skippedLater;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Json& r = lines[i];
        if (r["record"] != "pack")
            continue;
        if (r["result"] == "converted") {
            converted.insert(r["file"]["path"].get<std::string>());
            if (i < firstLines)
                convertedFirst.insert(r["file"]["path"].get<std::string>());
        } else {
            // "skipped" is the one other result allowed, so a pack that the signal cut off may not
            // appear as failed.
            EXPECT_EQ(r["result"], "skipped") << r;
            // Skips belong to the second run alone. The test is "greater" because index firstLines
            // itself holds that run's own run record.
            EXPECT_GT(i, firstLines) << r;
            skippedLater.insert(r["output"].get<std::string>());
        }
    }
    EXPECT_EQ(skippedLater, convertedFirst);
    // Read from the disk and not from the manifest, so a file left behind without a record, or a
    // record without its file, shows up as a difference.
    std::multiset<std::string> files;
    for (const auto& [name, bytes] : FilesUnder(Path("out")))
        files.insert(name);
    EXPECT_EQ(converted, files);
    EXPECT_EQ(files.size(), static_cast<size_t>(kPacks));

    const RunResult check = Run({"--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    // The count is 30 however many packs were skipped: their records describe no file of their own
    // and add nothing to it.
    EXPECT_EQ(check.summary, "30 fine, 0 changed, 0 missing, 0 not read, 0 bad lines in T s\n");
}

TEST_F(ConvertTest, ManifestThatCannotBeOpenedIsOneErrorBeforeAnyWork)
{
    const RunResult r = Run({"--manifest", "nowhere/m.jsonl", "-o", "out", Pack(1, 0)});
    // 2 sets this apart from the 1 of a run whose packs failed: here the run never gets as far as
    // a pack.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: cannot open the manifest nowhere/m.jsonl: No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries("out"), std::vector<std::string>{});
    // A dry run writes no manifest.
    EXPECT_EQ(Run({"-n", "--manifest", "m.jsonl", "-o", "out", Pack(1, 0)}).exitCode, 0);
    EXPECT_FALSE(fs::exists(Path("m.jsonl")));
}

// A line an earlier writer left open is closed first: this run's records are lines of
// their own, and the open line stays one bad line for --verify to find.
TEST_F(ConvertTest, ManifestLeftWithAnOpenLineGetsItClosedFirst)
{
    // The start of a pack record, stopped in the middle of a key and without a newline, as a
    // writer that was cut off leaves it.
    const std::string open = R"({"record":"pack","sou)";
    WriteFile("m.jsonl", std::vector<uint8_t>(open.begin(), open.end()));
    ASSERT_EQ(Run({"-f", "bmp", "--manifest", "m.jsonl", "-o", "out", Pack(1, 0)}).exitCode, 0);
    // Read as raw bytes, since ReadManifest would fail the test on the open line.
    const std::vector<uint8_t> bytes = ReadFileBytes(Path("m.jsonl"));
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_TRUE(text.starts_with(open + "\n{\"record\":\"run\"")) << text;
    const RunResult check = Run({"--verify", "m.jsonl", "-o", "out"});
    // The one bad line is enough for 1, although the file that this run recorded is fine.
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "m.jsonl:1: not JSON\n");
    EXPECT_EQ(check.summary, "1 fine, 0 changed, 0 missing, 0 not read, 1 bad lines in T s\n");
}

// A place for the manifest that opens but cannot take what is written, and the system's message
// for it. A limit above 0 also makes the test fill the file beforehand.
struct FullCase {
    const char* name;
    const char* manifest;
    int64_t sizeLimit; // -1: none
    const char* cause;
};

void PrintTo(const FullCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullManifest : public ConvertTest, public ::testing::WithParamInterface<FullCase> {};

// A manifest that cannot take a record fails the run once; the packs still convert, and
// what the manifest held stays as it was, without a half line.
TEST_P(FullManifest, FailsTheRunOnceAndLeavesNoHalfLine)
{
    const FullCase& c = GetParam();
    std::vector<uint8_t> before;
    if (c.sizeLimit > 0) {
        // Lines of an earlier run up to just short of the limit: this run's first line is
        // cut by it.
        const std::string line = "{\"record\":\"pack\",\"note\":\"" + std::string(c.sizeLimit - 130, 'x') + "\"}\n";
        // The text around the x's is 28 bytes, so the line is limit - 130 + 28 bytes long: 199898
        // for a limit of 200000. That leaves 102 bytes, too few for the run record.
        before.assign(line.begin(), line.end());
        WriteFile(c.manifest, before);
    }
    const std::vector<std::string> args = {"-j", "1", "-f", "bmp", "-o", "out", "--manifest", c.manifest,
                                           Pack(1, 0), Pack(1, 1)};
    // The limit holds for each file the run writes, the images included, so it must stay above
    // their size: 192 x 128 pixels at three bytes each are 73728 bytes, well under 200000.
    const RunResult r = Run(args, c.sizeLimit > 0 ? RunLimits::FileSize(c.sizeLimit) : RunLimits{});
    EXPECT_EQ(r.exitCode, 1);
    // The whole of the error output is compared, so a second message, for a later record that
    // could not be written either, would fail this.
    EXPECT_EQ(r.err, std::string("mivo-convert: cannot write the manifest ") + c.manifest + ": " + c.cause + "\n");
    // The summary counts packs and none of them failed; the manifest's failure shows in the exit
    // code and the error only.
    EXPECT_EQ(r.summary, "2 converted, 0 failed, 0 skipped in T s\n");
    EXPECT_TRUE(ReadFileBytes(Path("out/L1O0.bmp")) == DriverDib(Pack(1, 0), 1));
    EXPECT_TRUE(ReadFileBytes(Path("out/L1O1.bmp")) == DriverDib(Pack(1, 1), 1));
    // The device keeps nothing to compare, and reading it would give NUL bytes without end.
    if (c.sizeLimit > 0) {
        // Equal to the last byte: the part of the run record that still fitted has been taken off
        // again.
        EXPECT_TRUE(ReadFileBytes(Path(c.manifest)) == before);
    }
}

// /dev/full opens like any file and refuses each write for lack of space. The size limit instead
// lets a write begin and stops it partway, which is how a half line could come about.
INSTANTIATE_TEST_SUITE_P(Manifests, FullManifest,
                         ::testing::Values(FullCase{"dev_full", "/dev/full", -1, "No space left on device"},
                                           FullCase{"size_limit", "m.jsonl", 200000, "File too large"}),
                         CaseName());

// Names hold any byte but '/' and NUL: each line stays valid JSON, and each name comes
// back exactly, from "path" when it is UTF-8 and from "path_bytes" when it is not.
TEST_F(ConvertTest, OddNamesAreValidJsonAndComeBackExactly)
{
    // The flag says whether the name is valid UTF-8. Those that are not: a lone Latin-1 byte, an
    // encoded surrogate (U+D800), an overlong form of '/', a three-byte sequence without its last
    // byte, and U+110000, one past the end of Unicode. The last literal is split because "be"
    // would be read as more hex digits of the escape.
    const std::pair<std::string, bool> names[] = {
        {"new\nline", true},           {"tab\tand \"quote\\\"", true}, {"\xce\xbb\xe2\x82\xac", true},
        {"caf\xe9", false},            {"\xed\xa0\x80surrogate", false}, {"over\xc0\xaflong", false},
        {"cut\xe2\x82", false},       {"\xf4\x90\x80\x80" "beyond", false}};
    fs::create_directories(Path("src"));
    for (const auto& [name, utf8] : names)
        fs::copy_file(Pack(1, 0), Path("src/" + name + ".pcd"));
    const RunResult r = Run({"-f", "bmp", "--manifest", "m.jsonl", "-o", "out", "src"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, Json> bySource;
    for (const Json& record : RecordsOf(ReadManifest(Path("m.jsonl")), "pack")) {
        // The key is the name itself or the hex of its bytes, whichever the record holds, and the
        // lookup below builds the same one from the original name.
        std::string source;
        if (record.contains("source")) {
            source = record["source"];
            EXPECT_FALSE(record.contains("source_bytes"));
        } else {
            source = record["source_bytes"];
        }
        bySource[source] = record;
    }
    // Two records under one name would fall together in the map and leave it too small, so this
    // also shows that the names stay distinct.
    ASSERT_EQ(bySource.size(), std::size(names));
    for (const auto& [name, utf8] : names) {
        const std::string source = "src/" + name + ".pcd";
        const auto found = bySource.find(utf8 ? source : Hex(source));
        ASSERT_NE(found, bySource.end()) << name;
        const Json& file = found->second["file"];
        const std::string path = "src/" + name + ".bmp";
        if (utf8) {
            EXPECT_EQ(file["path"], path);
        } else {
            EXPECT_EQ(file["path_bytes"], Hex(path));
            EXPECT_FALSE(file.contains("path"));
        }
        // The file is opened by its original bytes, so the output's name on disk must be exact
        // too, not only the name in the record.
        EXPECT_EQ(file["sha256"], Sha256Of(ReadFileBytes(Path("out/" + path))));
    }
    // --verify finds each file again by its name.
    const RunResult check = Run({"--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(check.summary, "8 fine, 0 changed, 0 missing, 0 not read, 0 bad lines in T s\n");
}

} // namespace
} // namespace mivo::test
