// mivo-convert --from FILE (or standard input), one source a line or NUL-separated with
// --null: each entry behaves as the same argument on the command line, odd ones too.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "DiscImages.h"
#include "ImageReadBack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// Runs the converter twice on the same sources, first as arguments and then from a list built out
// of the same strings, and expects the same exit code, texts and files. The argument run is the
// expectation, so no expected output is kept for these cases. Two further tests, with results
// written out, cover a name holding a newline and lists that yield no work.
struct ListCase {
    const char* name;
    std::vector<std::string> sources;
    bool nullSeparated;
    bool lastEnded;     // the last entry ends in its separator too
    bool standardInput; // --from -
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class SourceList : public ConvertTest, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        fs::copy_file(Pack(1, 0), Path("a.pcd"));
        // The byte E9 before a dot is not valid UTF-8, so the list must hand names on byte for
        // byte.
        fs::copy_file(Pack(1, 1), Path("caf\xe9.pcd"));
        fs::copy_file(Pack(1, 2), Path("two words.pcd"));
        fs::create_directories(Path("disc/IMAGES"));
        fs::copy_file(Pack(1, 3), Path("disc/IMAGES/IMG0001.PCD"));
        std::string error;
        ASSERT_TRUE(testdisc::MakeIso(Path("disc"), Path("disc.iso"), error)) << error;
    }
};

TEST_P(SourceList, BehavesAsTheSameSourcesOnTheCommandLine)
{
    const ListCase& c = GetParam();
    // One job, because the messages of both runs are compared as text and their order must not
    // vary.
    const std::vector<std::string> options = {"-j", "1", "-r", "-f", "bmp", "-o", "out"};
    std::vector<std::string> args = options;
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    const RunResult given = Run(args);
    const auto givenFiles = FilesUnder(Path("out"));
    // The files are already held in givenFiles; left on disk, they could pass for output of the
    // second run.
    fs::remove_all(Path("out"));

    std::string list;
    const char end = c.nullSeparated ? '\0' : '\n';
    // Without lastEnded, a.pcd and disc.iso become "a.pcd\ndisc.iso". The separator is added as a
    // string of length 1 because a NUL in a C string would add nothing.
    for (size_t i = 0; i < c.sources.size(); ++i)
        list += c.sources[i] + (i + 1 < c.sources.size() || c.lastEnded ? std::string(1, end) : "");
    WriteFile("list", std::vector<uint8_t>(list.begin(), list.end()));
    std::vector<std::string> listed = options;
    listed.insert(listed.end(), {"--from", c.standardInput ? "-" : "list"});
    if (c.nullSeparated)
        listed.push_back("--null");
    const RunResult fromList = Run(listed, c.standardInput ? RunLimits::Stdin(Path("list")) : RunLimits{});

    EXPECT_EQ(fromList.exitCode, given.exitCode);
    EXPECT_EQ(fromList.out, given.out);
    EXPECT_EQ(fromList.err, given.err);
    EXPECT_EQ(fromList.summary, given.summary);
    EXPECT_TRUE(FilesUnder(Path("out")) == givenFiles);
    // Two runs that both wrote nothing would also compare equal.
    EXPECT_FALSE(givenFiles.empty());
}

// SetUp makes no file called " a.pcd" with a leading blank, so a reader that trimmed blanks would
// convert a.pcd and differ from the argument run.
INSTANTIATE_TEST_SUITE_P(
    Lists, SourceList,
    ::testing::Values(ListCase{"lines", {"a.pcd", "disc", "disc.iso"}, false, true, false},
                      ListCase{"last_line_unended", {"a.pcd", "disc.iso"}, false, false, false},
                      ListCase{"empty_line_and_missing_file", {"a.pcd", "", "missing.pcd", "disc"}, false, true, false},
                      ListCase{"not_utf8_and_blanks", {"caf\xe9.pcd", "two words.pcd", " a.pcd"}, false, true, false},
                      ListCase{"standard_input", {"a.pcd", "caf\xe9.pcd"}, false, true, true},
                      ListCase{"null_separated", {"a.pcd", "", "caf\xe9.pcd", "disc"}, true, true, false},
                      ListCase{"null_unended_from_standard_input", {"two words.pcd", "disc.iso"}, true, false, true}),
    CaseName());

// With --null a newline is part of a name, as find -print0 hands it over.
TEST_F(ConvertTest, NullSeparatedListKeepsNewlinesInNames)
{
    fs::copy_file(Pack(1, 0), Path("new\nline.pcd"));
    // The NUL is added as a character, since inside the literal it would end the string.
    const std::string list = std::string("new\nline.pcd") + '\0';
    WriteFile("list", std::vector<uint8_t>(list.begin(), list.end()));
    const RunResult r = Run({"-f", "bmp", "--from", "list", "--null"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(Path("new\nline.bmp")) == DriverDib(Pack(1, 0), 1));
}

TEST_F(ConvertTest, SourceListThatCannotBeReadOrIsEmptyIsOneErrorBeforeAnyWork)
{
    RunResult r = Run({"-o", "out", "--from", "nolist"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: cannot read the source list nolist: No such file or directory\n");
    fs::create_directory(Path("folder"));
    r = Run({"-o", "out", "--from", "folder"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: cannot read the source list folder: Is a directory\n");
    WriteFile("empty", {});
    r = Run({"-o", "out", "--from", "empty"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: no pack given (the source list is empty)\n"
                     "Try 'mivo-convert --help' for more information.\n");
    // One check serves all three runs, as each named out as its destination.
    EXPECT_FALSE(fs::exists(Path("out")));
}

} // namespace
} // namespace mivo::test
