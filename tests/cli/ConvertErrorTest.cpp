// How mivo-convert fails: broken packs, bad command lines, outputs that cannot be written.
// A failing pack never stops the others, and never leaves a partial file behind.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "HuffmanResiduals.h"
#include "ImageReadBack.h"
#include "PackLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <functional>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// The pack is taken by value, so the caller's copy keeps its length. A length above b.size() would
// extend the bytes with zeros instead of cutting them.
Bytes Truncated(Bytes b, size_t length)
{
    b.resize(length);
    return b;
}

// Writes the values over the bytes from offset at and leaves the length as it was. std::copy does
// not grow the vector, so at plus the number of values must not exceed b.size().
Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> values)
{
    std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

// The name serves three ends: the file that make creates in the test's folder, the argument given
// to the converter, and the prefix expected on the error line. The cause is the rest of that line,
// without its newline.
struct BrokenCase {
    const char* name;
    // Makes the file (or folder) at path; nothing for a pack that does not exist.
    std::function<void(const std::string& path)> make;
    const char* cause;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Returns void because ASSERT_NE needs that. A failed open ends only this function: the calling
// test goes on, with the failure recorded.
void Save(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Reads the pack of that level in orientation 0 afresh on each call, so a case can damage its
// bytes without touching the pack on disk.
Bytes PackBytes(int level)
{
    return ReadFileBytes(std::string(MIVO_TEST_PACKS) + "/L" + std::to_string(level) + "O0.pcd");
}

// Counted from the start of the file: the stream's offset is relative to its region, so both have
// to be added before indexing the pack's bytes.
constexpr size_t k4BaseStream = k4BaseRegionOffset + k4BaseStreamOffset;

class BrokenPack : public ConvertTest, public ::testing::WithParamInterface<BrokenCase> {};

// The broken pack is given first and a good one second, so the good one's line shows that the run
// went on. Both streams are compared whole, so an extra warning or a second error line fails the
// test.
TEST_P(BrokenPack, FailsWithOneLineAndTheOthersStillConvert)
{
    const BrokenCase& c = GetParam();
    // A case built with nullptr holds an empty std::function, which tests as false. Calling it
    // would throw, and the file has to stay absent anyway.
    if (c.make)
        c.make(Path(c.name));
    const RunResult r = Run({"-f", "bmp", "-j", "2", c.name, Pack(1, 0)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string(c.name) + ": " + c.cause + "\n");
    EXPECT_EQ(r.out, Pack(1, 0) + " -> L1O0.bmp (Base/16, 192 x 128)\n");
    EXPECT_EQ(r.summary, std::string("1 converted, 1 failed, 0 skipped in T s\nfailed: ") + c.name + "\n");
    // The output is named after the stem, so short.pcd would have given short.bmp. That file must
    // not exist after the failure.
    const std::string title = fs::path(c.name).stem().string();
    EXPECT_FALSE(fs::exists(Path(title + ".bmp")));
}

// Each pack has one thing wrong. 45055 is one byte less than the 45056 of a whole level 1 pack.
// Changing byte 2048 makes the signature missing, while changing byte 2048 + 7 makes it damaged.
// For backwards.pcd the bytes {1, 0} set the end of the 4Base region to sector 1 * 256 + 0 = 256,
// below its start at sector 384.
INSTANTIATE_TEST_SUITE_P(
    Causes, BrokenPack,
    ::testing::Values(
        BrokenCase{"short.pcd", [](const std::string& p) { Save(p, Truncated(PackBytes(1), 45055)); },
                   "not an image pack: file too short (File Invalid 1)"},
        BrokenCase{"unsigned.pcd", [](const std::string& p) { Save(p, Patched(PackBytes(1), 2048, {'X'})); },
                   "not an image pack: signature missing (File Invalid 4)"},
        BrokenCase{"damaged.pcd", [](const std::string& p) { Save(p, Patched(PackBytes(1), 2048 + 7, {1})); },
                   "not an image pack: signature damaged (File Invalid 5)"},
        BrokenCase{"missing.pcd", nullptr, "cannot open: No such file or directory (File Invalid 11)"},
        // Neither may wait for a writer or read without end.
        BrokenCase{"pipe.pcd", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                   "cannot open: not a regular file (a named pipe) (File Invalid 16)"},
        BrokenCase{"device.pcd", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
                   "cannot open: not a regular file (a character device) (File Invalid 16)"},
        BrokenCase{"cut.pcd",
                   [](const std::string& p) {
                       const Bytes b = PackBytes(5);
                       // The region's first sector is stored in two bytes, high byte first, and a
                       // sector has 2048 bytes. Bytes 2 and 0, for example, give sector 512 and
                       // offset 1,048,576.
                       const size_t start = (b[DescriptorOffset(5) + 3] * 256 + b[DescriptorOffset(5) + 4]) * 2048;
                       // Two sectors of the 16Base region stay in the file, so it starts inside
                       // the file and ends outside. What lies before it is whole, which is why the
                       // message can offer 4base.
                       Save(p, Truncated(b, start + 4096));
                   },
                   "cannot build 16Base: the residual region of the level lies past the end of the file; --fallback or "
                   "-l 4base would convert it"},
        BrokenCase{"backwards.pcd",
                   [](const std::string& p) { Save(p, Patched(PackBytes(4), DescriptorOffset(4) + 3, {1, 0})); },
                   "cannot build 4Base: the residual region of the level ends before it starts; --fallback or -l base "
                   "would convert it"},
        BrokenCase{"nosync.pcd",
                   [](const std::string& p) {
                       Bytes b = PackBytes(4);
                       // Wipes only the first 64 bytes of the stream. Descriptors and file length
                       // stay valid, so the error has to come from decoding and not from the
                       // checks on the region's place.
                       std::fill_n(b.begin() + k4BaseStream, 64, 0);
                       Save(p, b);
                   },
                   "cannot build 4Base: damaged residual data (maker error); --fallback or -l base would convert it"},
        BrokenCase{"nosync5.pcd",
                   [](const std::string& p) {
                       // The same damage in a level 5 pack. 16Base is built on 4Base, so the
                       // message names both levels and offers base: 4base would fail on the same
                       // bytes.
                       Bytes b = PackBytes(5);
                       std::fill_n(b.begin() + k4BaseStream, 64, 0);
                       Save(p, b);
                   },
                   "cannot build 16Base: damaged 4Base residual data (maker error); --fallback or -l base would convert "
                   "it"},
        BrokenCase{"unfinished.pcd",
                   [](const std::string& p) {
                       Bytes b = PackBytes(4);
                       // The first 20,000 bytes of the stream stay good and zeros follow to the
                       // end of the file. Decoding therefore starts well and fails only when the
                       // closing header does not come.
                       std::fill(b.begin() + k4BaseStream + 20000, b.end(), 0);
                       Save(p, b);
                   },
                   "cannot build 4Base: damaged residual data (residual region ends before its closing header); "
                   "--fallback or -l base would convert it"}),
    test::CaseName());

// The args are the whole command line after the program name, and the complaint is the text
// expected for it.
struct UsageCase {
    std::vector<std::string> args;
    const char* complaint;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    for (const std::string& a : c.args)
        *os << a << " ";
}

class Usage : public ConvertTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, ErrorExitsWithTwoAndAHint)
{
    ExpectUsageError(GetParam().args, GetParam().complaint);
}

// Numbers are tried just outside their range: 0 and 101 for 1 to 100, 33 for 0 to 32. A bad value
// is reported under the long option name even if the short one was typed (-q 0 gives --quality),
// but a missing value under the name as typed (-t).
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Usage,
    ::testing::Values(
        UsageCase{{}, "no pack given"}, UsageCase{{"-o", "out"}, "no pack given"},
        UsageCase{{"--bogus", "x.pcd"}, "unknown option --bogus"}, UsageCase{{"-x", "x.pcd"}, "unknown option -x"},
        UsageCase{{"x.pcd", "-o"}, "-o needs a value"},
        UsageCase{{"--level", "6", "x.pcd"},
                  "unknown level '6' (1..5, base/16, base/4, base, 4base, 16base, max, stored)"},
        UsageCase{{"-f", "gif", "x.pcd"}, "unknown format 'gif' (png, bmp, tiff, jpeg)"},
        UsageCase{{"-q", "0", "x.pcd"}, "--quality needs a number from 1 to 100, not '0'"},
        UsageCase{{"--quality=101", "x.pcd"}, "--quality needs a number from 1 to 100, not '101'"},
        UsageCase{{"--trim-level=33", "x.pcd"}, "--trim-level needs a number from 0 to 32, not '33'"},
        UsageCase{{"-t", "x", "x.pcd"}, "--trim-level needs a number from 0 to 32, not 'x'"},
        UsageCase{{"x.pcd", "-t"}, "-t needs a value"},
        UsageCase{{"--trim=12", "x.pcd"}, "--trim takes no value; give the level with --trim-level N or -t N"},
        UsageCase{{"--overwrite", "--skip-existing", "x.pcd"}, "--overwrite and --skip-existing exclude each other"},
        UsageCase{{"-j", "0", "x.pcd"}, "--jobs needs a number from 1 to 1024, not '0'"},
        UsageCase{{"--jobs", "many", "x.pcd"}, "--jobs needs a number from 1 to 1024, not 'many'"},
        // Records and checks.
        UsageCase{{"--null", "x.pcd"}, "--null applies to the list of --from"},
        UsageCase{{"--from", "a", "--from", "b"}, "--from takes one source list"},
        UsageCase{{"--from", ""}, "--from needs a file name"},
        UsageCase{{"--manifest", "", "x.pcd"}, "--manifest needs a file name"},
        UsageCase{{"--manifest", "m.jsonl", "--info", "x.pcd"}, "--manifest records a conversion; --info converts nothing"},
        UsageCase{{"--manifest", "m.jsonl"}, "no pack given"},
        UsageCase{{"--verify", "m.jsonl", "x.pcd"}, "--verify checks the files of a manifest and takes no packs"},
        UsageCase{{"--verify", "m.jsonl", "--from", "list"}, "--verify checks the files of a manifest and takes no packs"},
        UsageCase{{"--verify", "m.jsonl", "--manifest", "n.jsonl"}, "--verify goes with -o only"},
        UsageCase{{"--verify", "m.jsonl", "-n"}, "--verify goes with -o only"}),
    test::NamedBy([](const UsageCase& c) {
        // GoogleTest needs a different name for each case of a suite, so all arguments go into it.
        // Several cases share their first two, such as --verify m.jsonl, and differ only after
        // them.
        std::string args = c.args.empty() ? "NoArguments" : "";
        for (const std::string& arg : c.args)
            args = test::Words(args, arg);
        return args;
    }));

// Only the fixed beginnings and one heading are compared, so a new option or version number does
// not break the test.
TEST_F(ConvertTest, HelpAndVersion)
{
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: mivo-convert [OPTIONS] PACK|FOLDER|IMAGE...\n")) << help.out;
    EXPECT_NE(help.out.find("\nExample:\n"), std::string::npos);
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("mivo-convert ")) << version.out;
}

// Both halves share one folder, so what the first run made is still there in the last check.
TEST_F(ConvertTest, MissingDestinationFolderIsMadeOrOneErrorBeforeAnyWork)
{
    RunResult r = Run({"-o", "nowhere/deeper", Pack(1, 0)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Entries("nowhere/deeper"), std::vector<std::string>{"L1O0.png"});

    // A plain file where a folder is needed cannot be mended by creating folders. The run ends
    // with 2, not the 1 of a failed pack, and prints one line for two packs. That line names file,
    // the part in the way, and not file/out.
    WriteFile("file", {'x'});
    r = Run({"-o", "file/out", Pack(1, 0), Pack(1, 1)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: file: not a folder\n");
    EXPECT_EQ(r.out, "");
    // The folder nowhere is left from the first run. No picture and no other folder may have been
    // added.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "nowhere"}));
}

class FullDisk : public ConvertTest, public ::testing::WithParamInterface<const char*> {};

// A file size limit makes every write past it fail, as a full disk would.
TEST_P(FullDisk, LeavesTheOlderFileAndNoPartialOne)
{
    const std::string format = GetParam();
    // The format's name is not always the extension: tiff gives tif and jpeg gives jpg, while bmp
    // and png stay as they are.
    const std::string ext = format == "tiff" ? "tif" : format == "jpeg" ? "jpg" : format;
    fs::create_directory(Path("out"));
    // Five bytes that no format would write, so that any change to the older file shows.
    WriteFile("out/L3O0." + ext, {'o', 'l', 'd', 'e', 'r'});
    // The limit is 16,384 bytes, while the pixels of a 768 x 512 bitmap alone take 1,179,648.
    // Without --overwrite the existing file would stand in the way before any write was tried.
    const RunResult r = Run({"--overwrite", "-f", format, "-o", "out", Pack(3, 0)}, RunLimits::FileSize(16 * 1024));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, Pack(3, 0) + ": cannot write out/L3O0." + ext + ": File too large (File Invalid 13)\n");
    // First the names, then the bytes: a temporary file left behind shows in the list, and an
    // older file emptied too early shows in its content. The old picture may be replaced only
    // after the new one is complete.
    EXPECT_EQ(Entries("out"), std::vector<std::string>{"L3O0." + ext});
    EXPECT_EQ(ReadFileBytes(Path("out/L3O0." + ext)), (Bytes{'o', 'l', 'd', 'e', 'r'}));
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk, ::testing::Values("bmp", "png", "tiff", "jpeg"),
                         test::NamedBy([](const char* format) { return format; }));

// Opening a named pipe to read normally waits for a writer, and none comes here. A converter that
// opened it that way would hang, so the kind of file has to be found out without waiting.
TEST_F(ConvertTest, InfoOnAPipeEndsAtOnce)
{
    ASSERT_EQ(::mkfifo(Path("pipe.pcd").c_str(), 0600), 0);
    const RunResult r = Run({"--info", "pipe.pcd", Pack(1, 0)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "pipe.pcd: cannot open: not a regular file (a named pipe) (File Invalid 16)\n");
    EXPECT_TRUE(r.out.starts_with(Pack(1, 0) + ": 45056 bytes")) << r.out;
}

// Every line of --info is whole and in the order of the packs, also where the failures
// share its stream (2>&1) or go to a terminal.
TEST_F(ConvertTest, InfoLinesStayWholeAmongFailures)
{
    const Bytes whole = PackBytes(5);
    // The cut falls inside the 16Base region. For --info this is something to report and no
    // failure, so the run on this file alone ends with 0. Its output is the yardstick for the runs
    // below.
    Save(Path("cut.pcd"), Truncated(whole, 3'000'000));
    const RunResult alone = Run({"--info", "--luma", "cut.pcd"});
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_TRUE(alone.out.ends_with(" (past the end of the file); luma not measured: the residual region of the level "
                                    "lies past the end of the file\n"))
        << alone.out;
    const std::string missing = "missing.pcd: cannot open: No such file or directory (File Invalid 11)\n";

    // The failure stands between two good packs, and both streams go into one. The text comes out
    // in order only if each --info line is written out before the next error line.
    const RunResult shared = Run({"--info", "--luma", "cut.pcd", "missing.pcd", "cut.pcd"}, RunLimits::OneStream());
    EXPECT_EQ(shared.exitCode, 1);
    EXPECT_EQ(shared.out, alone.out + missing + alone.out);

    // Here the error and the report are kept apart again. The error ends in \r\n because a
    // terminal turns a newline into carriage return and newline.
    const RunResult terminal = Run({"--info", "--luma", "missing.pcd", "cut.pcd"}, RunLimits::Terminal());
    EXPECT_EQ(terminal.exitCode, 1);
    EXPECT_EQ(terminal.out, alone.out);
    EXPECT_EQ(terminal.err, "missing.pcd: cannot open: No such file or directory (File Invalid 11)\r\n")
        << "no progress line is left on the terminal for the next line to run on";
}

// Under a limit of 150 MB of address space: a pack made sparse to 2 GiB converts like
// the small one it was; a pack whose 16Base region claims all 65,535 sectors needs more
// and fails alone, with a clear line; the packs after them convert.
TEST_F(ConvertTest, MemoryLimitFailsOnlyThePackThatNeedsMore)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The test for __has_feature has a line of its own because a compiler without it could not
    // parse the call, even behind a defined() in the same condition.
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
#endif
    // The shift is done in uintmax_t because 2,147,483,648 does not fit a 32-bit int.
    constexpr uintmax_t kTwoGiB = uintmax_t{1} << 31;
    Save(Path("sparse.pcd"), PackBytes(3));
    // Growing the file adds zeros, which a file system with sparse files does not store. A
    // converter that read the whole file into memory would go far over the limit here.
    fs::resize_file(Path("sparse.pcd"), kTwoGiB);
    // Bytes 5 and 6 of the descriptor hold the sector where the region ends. At 65,535 the region
    // reaches to byte 134,215,680, which leaves little of the 150,000,000 for the picture. The
    // file is grown to 2 GiB so that the region lies inside it; otherwise the pack would be
    // refused for its length before memory mattered.
    Save(Path("huge.pcd"), Patched(PackBytes(5), DescriptorOffset(5) + 5, {0xFF, 0xFF}));
    fs::resize_file(Path("huge.pcd"), kTwoGiB);
    RunLimits limits;
    limits.memoryLimit = 150'000'000;
    // One worker keeps two packs from sharing the limit at the same time, and keeps the output
    // lines in the order of the arguments, as the exact comparison needs.
    const RunResult r = Run({"-j", "1", "sparse.pcd", "huge.pcd", Pack(5, 0), Pack(1, 0)}, limits);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "huge.pcd: cannot build 16Base: not enough memory for the level\n");
    EXPECT_EQ(r.out, "sparse.pcd -> sparse.png (Base, 768 x 512)\n" + Pack(5, 0) +
                         " -> L5O0.png (16Base, 3072 x 2048)\n" + Pack(1, 0) + " -> L1O0.png (Base/16, 192 x 128)\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"L1O0.png", "L5O0.png", "huge.pcd", "sparse.pcd", "sparse.png"}));
}

} // namespace
} // namespace mivo::test
