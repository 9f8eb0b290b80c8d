// mivo-convert --verify: a changed byte, a missing file, and a manifest that is input
// like any other: lines that are no record, and paths that would lead out of -o, are
// problems of their own and are never read.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "ImageReadBack.h"
#include "ManifestLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// Runs --verify on manifests and compares exit code, problem lines and counts with exact texts.
// The Verify tests mostly convert real packs first, then damage the files or convert again before
// checking. The HostileManifest cases instead write a manifest of two lines by hand, a run record
// and one bad or misleading line, after setUp has put in place what that line points at. Each of
// them must end in one problem and no file counted as fine.
class Verify : public ConvertTest {
protected:
    // Three packs converted into out with their manifest.
    void Convert(const std::vector<std::string>& extra = {})
    {
        // One job keeps the records in a fixed order, and the tests expect the problem lines in
        // the order of these packs.
        std::vector<std::string> args = {"-j", "1", "-f", "bmp", "--manifest", "m.jsonl", "-o", "out"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string& pack : {Pack(1, 0), Pack(1, 1), Pack(2, 2)})
            args.push_back(pack);
        // ASSERT works here because Convert returns void; on failure it leaves Convert, while the
        // calling test goes on.
        ASSERT_EQ(Run(args).exitCode, 0);
    }
};

TEST_F(Verify, FindsAChangedByteAChangedLengthAndAMissingFile)
{
    Convert();
    // The untouched files must pass first, so that the problems found below can come only from the
    // damage done here.
    ASSERT_EQ(Run({"--verify", "m.jsonl", "-o", "out"}).exitCode, 0);
    std::vector<uint8_t> bytes = ReadFileBytes(Path("out/L1O0.bmp"));
    // Flipping one bit keeps the length, so only the checksum can tell the file has changed.
    bytes[bytes.size() / 2] ^= 1;
    WriteFile("out/L1O0.bmp", bytes);
    fs::remove(Path("out/L1O1.bmp"));
    const RunResult r = Run({"--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "out/L1O0.bmp: changed (SHA-256 differs)\n"
                     "out/L1O1.bmp: missing\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.summary, "1 fine, 1 changed, 1 missing, 0 not read, 0 bad lines in T s\n");

    // The two earlier problems stay in place, so this run reports three. A wrong length is
    // reported with both sizes instead of the checksum.
    fs::resize_file(Path("out/L2O2.bmp"), 10);
    const RunResult cut = Run({"--quiet", "--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(cut.exitCode, 1);
    // The size the manifest should hold is taken from the expected picture, not written as a
    // number.
    const std::string size = std::to_string(DriverDib(Pack(2, 2), 2).size());
    EXPECT_EQ(cut.out, "out/L1O0.bmp: changed (SHA-256 differs)\n"
                       "out/L1O1.bmp: missing\n"
                       "out/L2O2.bmp: changed (10 bytes, the manifest says " + size + ")\n");
    EXPECT_EQ(cut.err + cut.summary, ""); // --quiet: the problems only
}

// A pack converted again with --overwrite is checked against its latest record.
TEST_F(Verify, LaterRecordOfAPathReplacesTheEarlierOne)
{
    // This run asks for -l 1 and the next does not, so the files left at the end need not match
    // the records of the first run.
    Convert({"-l", "1"});
    Convert({"--overwrite"});
    const RunResult r = Run({"--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Both runs cover the same three packs, and each path counts once: 3 fine, not 6.
    EXPECT_EQ(r.summary, "3 fine, 0 changed, 0 missing, 0 not read, 0 bad lines in T s\n");
}

TEST_F(Verify, ManifestOrFolderThatCannotBeReadIsOneErrorBeforeAnyCheck)
{
    fs::create_directories(Path("out"));
    RunResult r = Run({"--verify", "none.jsonl", "-o", "out"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: cannot read the manifest none.jsonl: No such file or directory\n");
    // An empty manifest can be read, so the error that follows is about the folder alone. With out
    // in place the same manifest passes with all counts at zero.
    WriteFile("m.jsonl", {});
    r = Run({"--verify", "m.jsonl", "-o", "nowhere"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "mivo-convert: cannot open the folder nowhere: No such file or directory\n");
    r = Run({"--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.summary, "0 fine, 0 changed, 0 missing, 0 not read, 0 bad lines in T s\n");
}

struct HostileCase {
    const char* name;
    // Makes what the line points at, in the test's folder; out/ is made already.
    std::function<void(const fs::path& dir)> setUp;
    // ABSOLUTE stands for the full path of secret.bmp, here and in problem; it is known only once
    // the test has its folder.
    std::string line;     // SECRET stands for the SHA-256 of secret.bmp, beside out/
    std::string problem;  // the line --verify prints
    const char* counts;   // "C changed, M missing, N not read, B bad lines"
};

// Must stay in the namespace of HostileCase, or GoogleTest would not find it and would print the
// case in its own way.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the inside of the file object without its braces and escapes nothing, so the argument must
// be JSON text, broken on purpose or not.
std::string Converted(const std::string& file)
{
    return R"({"record":"pack","source":"x.pcd","result":"converted","file":{)" + file + "}}";
}

// The 6 is the true length of the text "secret". With length and checksum both right, a checker
// that reached the file would count it as fine, and the test would fail.
const std::string kSecretFile = R"("path":"PATH","bytes":6,"sha256":"SECRET")";

// The search is case-sensitive, so it hits the value PATH and not the key before it. For
// "../secret.bmp" the record starts with "path":"../secret.bmp" and keeps its length and checksum.
std::string SecretAt(const std::string& path)
{
    std::string file = kSecretFile;
    file.replace(file.find("PATH"), 4, path);
    return Converted(file);
}

void Nothing(const fs::path&) {}

class HostileManifest : public ConvertTest, public ::testing::WithParamInterface<HostileCase> {};

// Each such line counts as a problem, and a file it would reach outside out/ (whose
// checksum it gives rightly) is never taken for fine.
TEST_P(HostileManifest, LineIsAProblemAndNothingOutsideIsRead)
{
    const HostileCase& c = GetParam();
    fs::create_directories(Path("out"));
    WriteFile("secret.bmp", {'s', 'e', 'c', 'r', 'e', 't'});
    // Comes after out/ and secret.bmp are made, because several cases create links, folders or a
    // pipe inside out/.
    c.setUp(m_dir);
    std::string line = c.line;
    // Ends because a checksum in hex digits cannot contain the word SECRET again. Lines without
    // the word pass unchanged.
    for (size_t at; (at = line.find("SECRET")) != std::string::npos;)
        line.replace(at, 6, Sha256Of(ReadFileBytes(Path("secret.bmp"))));
    for (size_t at; (at = line.find("ABSOLUTE")) != std::string::npos;)
        line.replace(at, 8, Path("secret.bmp"));
    const std::string run = R"({"record":"run","manifest":1})";
    const std::string text = run + "\n" + line + "\n";
    WriteFile("m.jsonl", std::vector<uint8_t>(text.begin(), text.end()));
    const RunResult r = Run({"--verify", "m.jsonl", "-o", "out"});
    EXPECT_EQ(r.exitCode, 1);
    std::string problem = c.problem;
    // One replacement is enough, as a problem names the path once.
    if (const size_t at = problem.find("ABSOLUTE"); at != std::string::npos)
        problem.replace(at, 8, Path("secret.bmp"));
    // The whole output is compared, so a second problem for the same line would fail too.
    EXPECT_EQ(r.out, problem + "\n");
    EXPECT_EQ(r.summary, std::string("0 fine, ") + c.counts + " in T s\n");
}

// Problems starting with m.jsonl:2 are bad lines, refused for their text; those starting with out/
// depend on what is on disk and count as not read or missing. In dot_dot_inside the folder a
// exists, so the path really would resolve to secret.bmp. The link called up points to the parent
// of out/, so up/secret.bmp would reach it as well. Opening a pipe for reading normally waits for
// a writer, so a checker that did so could hang. Where a is a plain file, nothing can lie below
// it, hence missing.
INSTANTIATE_TEST_SUITE_P(
    Lines, HostileManifest,
    ::testing::Values(
        HostileCase{"not_json", Nothing, R"({"record":"pack",)", "m.jsonl:2: not JSON",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"empty_line", Nothing, "", "m.jsonl:2: not JSON", "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"not_utf8", Nothing, "{\"record\":\"pack\",\"source\":\"caf\xe9\"}", "m.jsonl:2: not JSON",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"array", Nothing, "[1,2]", "m.jsonl:2: not a record of a manifest",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"unknown_kind", Nothing, R"({"record":"other"})", "m.jsonl:2: a record of an unknown kind",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"no_path", Nothing, Converted(R"("bytes":6,"sha256":"SECRET")"),
                    "m.jsonl:2: a converted pack without a file path", "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"path_not_text", Nothing, Converted(R"("path":7,"sha256":"SECRET")"),
                    "m.jsonl:2: a converted pack without a file path", "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"bad_hex", Nothing, Converted(R"("path_bytes":"7g","sha256":"SECRET")"),
                    "m.jsonl:2: a converted pack without a file path", "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"no_checksum", Nothing, Converted(R"("path":"a.bmp","sha256":"abc")"),
                    "m.jsonl:2: a converted pack without a SHA-256", "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"dot_dot", Nothing, SecretAt("../secret.bmp"),
                    "m.jsonl:2: the path ../secret.bmp would lead out of the destination; not read",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"dot_dot_inside", [](const fs::path& d) { fs::create_directories(d / "out/a"); },
                    SecretAt("a/../../secret.bmp"),
                    "m.jsonl:2: the path a/../../secret.bmp would lead out of the destination; not read",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"absolute", Nothing, SecretAt("ABSOLUTE"),
                    "m.jsonl:2: the path ABSOLUTE would lead out of the destination; not read",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"nul_byte", Nothing, Converted(R"("path_bytes":"612e626d7000","sha256":"SECRET")"),
                    "m.jsonl:2: the path a.bmp? would lead out of the destination; not read",
                    "0 changed, 0 missing, 0 not read, 1 bad lines"},
        HostileCase{"link_to_a_folder_out", [](const fs::path& d) { fs::create_directory_symlink("..", d / "out/up"); },
                    SecretAt("up/secret.bmp"), "out/up/secret.bmp: up is a link; not followed",
                    "0 changed, 0 missing, 1 not read, 0 bad lines"},
        HostileCase{"link_to_a_file_out",
                    [](const fs::path& d) { fs::create_symlink("../secret.bmp", d / "out/a.bmp"); },
                    SecretAt("a.bmp"), "out/a.bmp: a.bmp is a link; not followed",
                    "0 changed, 0 missing, 1 not read, 0 bad lines"},
        HostileCase{"pipe",
                    [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "out/a.bmp").c_str(), 0600), 0); },
                    SecretAt("a.bmp"), "out/a.bmp: not a regular file; not read",
                    "0 changed, 0 missing, 1 not read, 0 bad lines"},
        HostileCase{"file_where_a_folder_was", [](const fs::path& d) { std::fclose(std::fopen((d / "out/a").c_str(), "w")); },
                    SecretAt("a/secret.bmp"), "out/a/secret.bmp: missing",
                    "0 changed, 1 missing, 0 not read, 0 bad lines"}),
    CaseName());

} // namespace
} // namespace mivo::test
