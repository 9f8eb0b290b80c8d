// mivo-convert on whole discs and archives: folder trees, mirrored output, existing
// files, interrupts, stale temporaries, damaged higher levels and the summary.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "DiscImages.h"
#include "HuffmanResiduals.h"
#include "ImageReadBack.h"
#include "PackLayout.h"
#include "TextCase.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Every file under root, by relative path, with its bytes, mode and modification time.
struct Snapshot {
    // Equality covers bytes, mode and time together, so a file rewritten with the same content
    // still counts as changed.
    struct File {
        Bytes bytes;
        mode_t mode;
        int64_t mtime;
        bool operator==(const File&) const = default;
    };
    std::map<std::string, File> files;

    // Folders are left out of the result, so a newly made empty folder does not show up in a
    // comparison of two snapshots; tests that care check for it separately.
    static Snapshot Of(const fs::path& root)
    {
        Snapshot s;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file())
                continue;
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            // The time is kept in nanoseconds, so that two writes within the same second differ: 2
            // s and 5 ns become 2,000,000,005.
            s.files[fs::relative(e.path(), root).string()] = {
                ReadFileBytes(e.path().string()), st.st_mode,
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
        return s;
    }
};

// Names of everything under root, folders with a trailing "/", sorted.
std::vector<std::string> Tree(const fs::path& root)
{
    std::vector<std::string> names;
    // is_directory follows links, so a link to a folder would get the slash too without the
    // is_symlink test. The iterator itself does not descend into such links.
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(e.path(), root).string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
    // Directory iteration has no defined order, so the names are sorted before a test compares
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool HasTemporaries(const fs::path& root)
{
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".part")
            return true;
    return false;
}

class Archive : public ConvertTest {
protected:
    // A disc as it is copied to disk: the image packs, the overview pack, an extension
    // folder with a pack-named file, a link back up the tree and a file that is no pack.
    void MakeDisc(const std::string& disc)
    {
        fs::create_directories(Path(disc + "/PHOTO_CD/IMAGES/IPE"));
        fs::copy_file(Pack(1, 0), Path(disc + "/PHOTO_CD/IMAGES/IMG0001.PCD"));
        // The lower-case name checks that packs are recognised whatever the case of their
        // extension, and that the output keeps the name's own case.
        fs::copy_file(Pack(1, 1), Path(disc + "/PHOTO_CD/IMAGES/img0002.pcd"));
        // This has the same file name as a real image of the disc, so a search that entered IPE
        // would turn up a third pack.
        fs::copy_file(Pack(1, 2), Path(disc + "/PHOTO_CD/IMAGES/IPE/IMG0001.PCD"));
        fs::copy_file(Pack(1, 3), Path(disc + "/PHOTO_CD/OVERVIEW.PCD"));
        WriteFile(disc + "/PHOTO_CD/INFO.PCD.txt", {'i'});
        // The target is relative to the link's own folder, so "../.." from PHOTO_CD/IMAGES is the
        // disc's root. A search that followed it would come round to the same packs again.
        fs::create_directory_symlink("../..", Path(disc + "/PHOTO_CD/IMAGES/up"));
    }
};

TEST_F(Archive, FolderTreeIsMirroredInOrderAndSkipsWhatIsNoImagePack)
{
    MakeDisc("disc1996");
    // One job keeps the status lines in a fixed order, so standard output can be compared as a
    // whole.
    const RunResult r = Run({"-r", "-j", "1", "-f", "bmp", "-o", "archive", "disc1996"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "disc1996/PHOTO_CD/IMAGES/IMG0001.PCD -> archive/disc1996/PHOTO_CD/IMAGES/IMG0001.bmp "
                     "(Base/16, 192 x 128)\n"
                     "disc1996/PHOTO_CD/IMAGES/img0002.pcd -> archive/disc1996/PHOTO_CD/IMAGES/img0002.bmp "
                     "(Base/16, 128 x 192)\n");
    EXPECT_EQ(r.err, "disc1996/PHOTO_CD/IMAGES/IPE: extension folder, not searched\n"
                     "disc1996/PHOTO_CD/IMAGES/up: link to a folder, not followed\n"
                     "disc1996/PHOTO_CD/OVERVIEW.PCD: the overview pack, not converted\n");
    // The expected text has T where the elapsed seconds belong, since these differ from run to
    // run.
    EXPECT_EQ(r.summary, "2 converted, 0 failed, 0 skipped in T s\n");
    EXPECT_EQ(Tree(Path("archive")),
              (std::vector<std::string>{"disc1996/", "disc1996/PHOTO_CD/", "disc1996/PHOTO_CD/IMAGES/",
                                        "disc1996/PHOTO_CD/IMAGES/IMG0001.bmp",
                                        "disc1996/PHOTO_CD/IMAGES/img0002.bmp"}));
    EXPECT_TRUE(ReadFileBytes(Path("archive/disc1996/PHOTO_CD/IMAGES/img0002.bmp")) == DriverDib(Pack(1, 1), 1));
}

TEST_F(Archive, FolderArgumentsAndSinglePacksShareOneRun)
{
    MakeDisc("discs/a");
    fs::create_directory(Path("discs/b"));
    fs::copy_file(Pack(1, 0), Path("discs/b/IMG0001.PCD"));
    // A folder with a pack's extension: it has to be searched as a folder, not opened as a pack.
    fs::create_directory(Path("folder.pcd"));
    fs::copy_file(Pack(1, 2), Path("folder.pcd/IMG0003.PCD"));
    // A file named on the command line is taken as a pack whatever its extension. Since that is
    // not .pcd it is kept, and the output becomes loose.any.png.
    fs::copy_file(Pack(1, 0), Path("loose.any"));
    // "discs/b/" and "." are mirrored under their own names too.
    const RunResult r = Run({"--quiet", "-r", "-o", "out", "discs/a/PHOTO_CD", "discs/b/", "loose.any", "folder.pcd"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A folder is mirrored under its last name alone, so "discs" does not appear, and the trailing
    // slash of "discs/b/" must not leave an empty name in place of "b".
    EXPECT_EQ(Tree(Path("out")), (std::vector<std::string>{"PHOTO_CD/", "PHOTO_CD/IMAGES/",
                                                           "PHOTO_CD/IMAGES/IMG0001.png",
                                                           "PHOTO_CD/IMAGES/img0002.png", "b/", "b/IMG0001.png",
                                                           "folder.pcd/", "folder.pcd/IMG0003.png",
                                                           "loose.any.png"}));
    // Without -r only the folder itself is searched, and the user hears why nothing came.
    const RunResult flat = Run({"-n", "-o", "out2", "discs/a"});
    EXPECT_EQ(flat.exitCode, 1);
    EXPECT_EQ(flat.out, "");
    // The count is of direct sub-folders: the disc's root holds PHOTO_CD and nothing else, so it
    // is 1 although more folders lie below it.
    EXPECT_EQ(flat.err, "discs/a: no packs here; -r searches its 1 sub-folder\n");
    EXPECT_FALSE(fs::exists(Path("out2")));
}

TEST_F(Archive, UnreadableFolderIsReportedAndTheRestGoesOn)
{
    for (const char* folder : {"disc/A", "disc/B", "disc/C"}) {
        fs::create_directories(Path(folder));
        fs::copy_file(Pack(1, 0), Path(std::string(folder) + "/IMG0001.PCD"));
    }
    // Mode bits do not stop a privileged user, so the run below is made unprivileged; otherwise
    // the folder would be read and the test would fail when run as root.
    fs::permissions(Path("disc/B"), fs::perms::none);
    const RunResult r = Run({"-r", "-j", "1", "-f", "bmp", "-o", "out", "disc"}, RunLimits::Unprivileged());
    // Access is given back straight after the run and before the checks, so that the folder can be
    // removed again whatever they find.
    fs::permissions(Path("disc/B"), fs::perms::owner_all);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "disc/B: cannot read the folder: Permission denied\n");
    // The unreadable folder counts as one failure, however many packs it holds, and is listed by
    // its own name.
    EXPECT_EQ(r.summary, "2 converted, 1 failed, 0 skipped in T s\nfailed: disc/B\n");
    EXPECT_EQ(Tree(Path("out")), (std::vector<std::string>{"disc/", "disc/A/", "disc/A/IMG0001.bmp", "disc/C/",
                                                           "disc/C/IMG0001.bmp"}));
}

TEST_F(Archive, DryRunListsWithoutDecodingOrWriting)
{
    MakeDisc("disc");
    WriteFile("broken.pcd", {'n', 'o'}); // listed: a dry run does not read the packs
    fs::create_directories(Path("out/disc/PHOTO_CD/IMAGES"));
    WriteFile("out/disc/PHOTO_CD/IMAGES/img0002.png", {'o'});
    // Taken over the whole test folder, inputs included, so that a write in the wrong place is
    // noticed as well.
    const Snapshot before = Snapshot::Of(m_dir);
    RunResult r = Run({"-n", "-r", "-o", "out", "disc", "broken.pcd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "disc/PHOTO_CD/IMAGES/IMG0001.PCD -> out/disc/PHOTO_CD/IMAGES/IMG0001.png\n"
                     "broken.pcd -> out/broken.png\n");
    // Searched for rather than compared, since standard error also carries the notes about IPE,
    // the link and the overview pack.
    EXPECT_NE(r.err.find("disc/PHOTO_CD/IMAGES/img0002.pcd: out/disc/PHOTO_CD/IMAGES/img0002.png exists; "
                         "--overwrite replaces it\n"),
              std::string::npos)
        << r.err;
    // Three packs are considered: IMG0001 and broken.pcd would be converted, and img0002 fails
    // because its output exists. That failure is what makes the exit code 1.
    EXPECT_EQ(r.summary, "dry run: 2 to convert, 1 failed, 0 skipped\nfailed: disc/PHOTO_CD/IMAGES/img0002.pcd\n");
    r = Run({"--dry-run", "--overwrite", "-r", "-o", "new", "disc"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(" -> new/disc/PHOTO_CD/IMAGES/img0002.png\n"), std::string::npos);
    // Snapshots hold files and no folders, so the check that "new" was not created has to be made
    // on its own.
    EXPECT_TRUE(Snapshot::Of(m_dir).files == before.files);
    EXPECT_FALSE(fs::exists(Path("new")));
}

// One way of dealing with an output that already exists, and what the run must then say and do.
struct ExistingCase {
    const char* option; // nullptr: none
    int exitCode;
    // The text that follows the pack's path on standard error; an empty string means that nothing
    // may be printed there.
    const char* errLine;
    // Without the "failed:" line, which the test adds itself when the exit code is not 0.
    const char* summary;
    bool replaced;
};

void PrintTo(const ExistingCase& c, std::ostream* os)
{
    *os << (c.option ? c.option : "(no option)");
}

class Existing : public ConvertTest, public ::testing::WithParamInterface<ExistingCase> {};

// A second disc whose pictures have the first one's names: never a silent replacement.
TEST_P(Existing, OutputIsRefusedReplacedOrSkipped)
{
    const ExistingCase& c = GetParam();
    fs::create_directory(Path("out"));
    WriteFile("out/L1O0.bmp", {'o', 'l', 'd'});
    // A mode narrower than new files usually get, so a replacement that forgot to carry the old
    // mode over would show.
    ASSERT_EQ(::chmod(Path("out/L1O0.bmp").c_str(), 0600), 0);
    // The second pack's output name is free in the three cases, so its file shows that trouble
    // with the first does not stop the run.
    std::vector<std::string> args = {"-f", "bmp", "-o", "out", Pack(1, 0), Pack(1, 1)};
    if (c.option)
        args.insert(args.begin(), c.option);
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.errLine[0] ? Pack(1, 0) + c.errLine : "");
    EXPECT_EQ(r.summary, std::string(c.summary) + (c.exitCode ? "failed: " + Pack(1, 0) + "\n" : ""));
    // Compares two truth values: the file must equal the new bitmap exactly when the case expects
    // a replacement.
    EXPECT_EQ(ReadFileBytes(Path("out/L1O0.bmp")) == DriverDib(Pack(1, 0), 1), c.replaced);
    struct stat st {};
    ASSERT_EQ(::stat(Path("out/L1O0.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U) << "the mode of a replaced file stays";
    EXPECT_TRUE(ReadFileBytes(Path("out/L1O1.bmp")) == DriverDib(Pack(1, 1), 1));
    // The exact listing also proves that no temporary stays behind, whether the old file was
    // replaced or kept.
    EXPECT_EQ(Entries("out"), (std::vector<std::string>{"L1O0.bmp", "L1O1.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(
    Options, Existing,
    ::testing::Values(ExistingCase{nullptr, 1, ": out/L1O0.bmp exists; --overwrite replaces it\n",
                                   "1 converted, 1 failed, 0 skipped in T s\n", false},
                      ExistingCase{"--overwrite", 0, "", "2 converted, 0 failed, 0 skipped in T s\n", true},
                      ExistingCase{"--skip-existing", 0, ": out/L1O0.bmp exists; skipped\n",
                                   "1 converted, 0 failed, 1 skipped in T s\n", false}),
    test::NamedBy([](const ExistingCase& c) { return c.option ? c.option : "NoOption"; }));

struct LateNameCase {
    const char* option; // nullptr: none
    // The message after "x.pcd: ", without its newline.
    const char* errLine;
};

void PrintTo(const LateNameCase& c, std::ostream* os)
{
    *os << (c.option ? c.option : "(no option)");
}

class NameTakenDuringRun : public ConvertTest, public ::testing::WithParamInterface<LateNameCase> {};

// The output name of x.pcd is free when the run starts, and by the time its file is
// renamed into place the folder of the run's first pack holds it. Found only at the
// commit, that is still the failure of x.pcd alone: not reported or counted as
// converted, a non-zero exit, no temporary, and the next pack converts.
TEST_P(NameTakenDuringRun, FailsThatPackAtItsCommit)
{
    const LateNameCase& c = GetParam();
    fs::create_directory(Path("x.bmp"));
    fs::copy_file(Pack(1, 0), Path("x.bmp/IMG0001.PCD"));
    fs::copy_file(Pack(1, 1), Path("x.pcd"));
    fs::copy_file(Pack(1, 2), Path("y.pcd"));
    // The order and the single job matter. The folder x.bmp comes first, so its mirror out/x.bmp
    // exists before x.pcd is committed, and y.pcd comes last to show that the run goes on.
    std::vector<std::string> args = {"-j", "1", "-f", "bmp", "-o", "out", "x.bmp", "x.pcd", "y.pcd"};
    if (c.option)
        args.insert(args.begin(), c.option);
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string("x.pcd: ") + c.errLine + "\n");
    EXPECT_EQ(r.out, "x.bmp/IMG0001.PCD -> out/x.bmp/IMG0001.bmp (Base/16, 192 x 128)\n"
                     "y.pcd -> out/y.bmp (Base/16, 192 x 128)\n");
    EXPECT_EQ(r.summary, "2 converted, 1 failed, 0 skipped in T s\nfailed: x.pcd\n");
    EXPECT_EQ(Tree(Path("out")), (std::vector<std::string>{"x.bmp/", "x.bmp/IMG0001.bmp", "y.bmp"}));
    EXPECT_TRUE(ReadFileBytes(Path("out/y.bmp")) == DriverDib(Pack(1, 2), 1));
}

// Without an option the late discovery reads like an early one. With --overwrite the replacement
// is tried, and the system refuses it because a file cannot be renamed over a folder.
INSTANTIATE_TEST_SUITE_P(
    Options, NameTakenDuringRun,
    ::testing::Values(LateNameCase{nullptr, "out/x.bmp exists; --overwrite replaces it"},
                      LateNameCase{"--overwrite", "cannot write out/x.bmp: Is a directory (File Invalid 16)"}),
    test::NamedBy([](const LateNameCase& c) { return c.option ? c.option : "NoOption"; }));

// The exit code follows the shell's convention of 128 plus the signal number: SIGINT is 2 and
// gives 130, SIGTERM is 15 and gives 143.
struct SignalCase {
    int signal;
    int exitCode;
    int jobs = 1;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << strsignal(c.signal) << ", -j " << c.jobs;
}

class Interrupted : public ConvertTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupted, StopsBetweenPacksWithoutTemporariesOrChanges)
{
    fs::create_directories(Path("disc"));
    constexpr int kPacks = 30; // far more than can be done before the signal arrives
    // The orientation cycles with i, so IMG1001 is pack orientation 1 and IMG1004 is orientation
    // 0. The checks below rebuild the expected bitmap from the same i % 4, so both have to change
    // together.
    for (int i = 1; i <= kPacks; ++i)
        fs::copy_file(Pack(4, i % 4), Path("disc/IMG" + std::to_string(1000 + i) + ".PCD"));
    fs::create_directories(Path("out/disc"));
    // The last pack's output name is taken beforehand, which leaves 29 packs that can be written.
    WriteFile("out/disc/IMG1030.bmp", {'o', 'l', 'd'});
    const Snapshot before = Snapshot::Of(Path("out"));
    const RunResult r = Run({"-j", std::to_string(GetParam().jobs), "-f", "bmp", "-o", "out", "disc"},
                            RunLimits::Interrupt(GetParam().signal));
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_FALSE(HasTemporaries(Path("out")));
    EXPECT_NE(r.summary.find(" not started in T s (interrupted)\n"), std::string::npos) << r.summary;
    // What was reported as written is complete; nothing older changed.
    const Snapshot after = Snapshot::Of(Path("out"));
    EXPECT_TRUE(after.files.at("disc/IMG1030.bmp") == before.files.at("disc/IMG1030.bmp"));
    // Standard output has one line per written file, so its newlines give the number of finished
    // packs.
    const size_t written = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
    EXPECT_GE(written, 1U);
    // Fewer than the 29 possible ones, which proves that the signal really cut the run short.
    EXPECT_LT(written, static_cast<size_t>(kPacks - 1));
    // The one extra file is the old IMG1030.bmp. A finished file that was not reported, or a
    // leftover temporary, would break this count.
    EXPECT_EQ(after.files.size(), written + 1);
    EXPECT_TRUE(ReadFileBytes(Path("out/disc/IMG1001.bmp")) == DriverDib(Pack(4, 1), 4));
    // Files whose commit was still pending at the signal are in place and reported too.
    for (int i = 1; i < kPacks; ++i) {
        const std::string name = "IMG" + std::to_string(1000 + i);
        const bool reported = r.out.find("disc/" + name + ".PCD -> out/disc/" + name + ".bmp ") != std::string::npos;
        const auto file = after.files.find("disc/" + name + ".bmp");
        // Checked both ways: a file without its status line is as wrong as a status line without
        // its file. IMG1030 is outside the loop because its file was there from the start.
        EXPECT_EQ(file != after.files.end(), reported) << name;
        if (reported && file != after.files.end()) {
            EXPECT_TRUE(file->second.bytes == DriverDib(Pack(4, i % 4), 4)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143},
                                           SignalCase{SIGHUP, 129}, SignalCase{SIGINT, 130, 4}),
                         test::NamedBy([](const SignalCase& c) {
                             // SIGINT occurs twice, and GoogleTest demands unique parameter names,
                             // so the job count is added when it is above 1.
                             return std::string(sigabbrev_np(c.signal)) + (c.jobs > 1 ? " j" + std::to_string(c.jobs) : "");
                         }));

class Killed : public ConvertTest, public ::testing::WithParamInterface<int> {};

// A signal that cannot be caught (or is not) may leave a temporary, never a partial
// file under an output's name.
TEST_P(Killed, LeavesOnlyCompleteFilesUnderOutputNames)
{
    fs::create_directories(Path("disc"));
    for (int i = 1; i <= 30; ++i)
        fs::copy_file(Pack(4, i % 4), Path("disc/IMG" + std::to_string(1000 + i) + ".PCD"));
    const RunResult r = Run({"-j", "4", "-f", "bmp", "-o", "out", "disc"}, RunLimits::Interrupt(GetParam()));
    // SIGKILL is 9 and gives 137, SIGQUIT is 3 and gives 131.
    EXPECT_EQ(r.exitCode, 128 + GetParam());
    // The iterator throws if the folder is missing, so the run must have got as far as creating
    // out/disc before the signal reached it.
    for (const auto& e : fs::directory_iterator(Path("out/disc"))) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".part"))
            continue;
        // Recovers the pack from the output's name: "IMG1007.bmp" gives 1007, so i is 7 and the
        // picture must be that of orientation 7 % 4 = 3.
        const int i = std::stoi(name.substr(3, 4)) - 1000;
        EXPECT_TRUE(ReadFileBytes(e.path().string()) == DriverDib(Pack(4, i % 4), 4)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Killed, ::testing::Values(SIGKILL, SIGQUIT),
                         test::NamedBy([](int signal) { return sigabbrev_np(signal); }));

// Sets access and modification time back by the given seconds. It returns void because ASSERT
// needs that, and a failure leaves this function but not the calling test.
void Age(const std::string& path, int seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(Archive, LaterRunRemovesOnlyItsOwnStaleTemporaries)
{
    MakeDisc("disc");
    const std::string folder = "out/disc/PHOTO_CD/IMAGES/";
    fs::create_directories(Path(folder));
    const pid_t child = ::fork(); // a pid that is surely gone
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program. The parent then waits for it, since a child not yet collected would still occupy
    // its pid.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child);
    // The complete pattern: a leading dot, the output's name, ".mivo-", a pid, a number and
    // ".part". The second is named after a JPEG, so temporaries of an earlier run in another
    // format are cleared too.
    const std::vector<std::string> stale = {".IMG0001.png.mivo-" + gone + "-0.part", ".x.jpg.mivo-" + gone + "-12.part"};
    // Each of these misses one condition: the first is too young, the second has no "mivo-" mark,
    // the third has no leading dot, and the last carries no pid.
    const std::vector<std::string> kept = {".young.png.mivo-" + gone + "-1.part", ".notes." + gone + "-0.part",
                                           "IMG0009.png.mivo-" + gone + "-0.part", ".a.png.part"};
    for (const std::string& name : stale) {
        WriteFile(folder + name, {'p'});
        Age(Path(folder + name), 120);
    }
    for (const std::string& name : kept) {
        WriteFile(folder + name, {'p'});
        // The young file keeps its present time; the others are two minutes old, like the stale
        // ones, so age is not what saves them.
        if (name.find("young") == std::string::npos)
            Age(Path(folder + name), 120);
    }
    WriteFile("out/.IMG0001.png.mivo-" + gone + "-0.part", {'p'}); // a folder this run does not write to
    Age(Path("out/.IMG0001.png.mivo-" + gone + "-0.part"), 120);
    const RunResult r = Run({"--quiet", "-r", "-o", "out", "disc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // What has to remain is the kept names plus the two new pictures, put in sorted order for the
    // comparison with the folder's listing.
    std::vector<std::string> want = kept;
    want.insert(want.end(), {"IMG0001.png", "img0002.png"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Entries(folder), want);
    EXPECT_TRUE(fs::exists(Path("out/.IMG0001.png.mivo-" + gone + "-0.part")));
}

// A pack of packLevel whose damagedLevel cannot be read, and the level that --fallback then has to
// write.
struct FallbackCase {
    const char* name;
    int packLevel;
    int damagedLevel;
    // One below the damaged level, even when the pack goes higher: with 4Base damaged in a 16Base
    // pack the result is Base, since 16Base is built on 4Base.
    int cleanLevel;
    // The level's spelling as -l takes it, which the error message must suggest.
    const char* hint;
    // Cut short: the bytes left, as a copy broken off leaves them. Backwards: the damaged
    // level's region ends before it starts. Otherwise its residuals lose their first sync.
    size_t cutTo = 0;
    const char* why = "residual data is damaged";
    bool backwards = false;
};

// Makes the damaged copy in one of three ways, tested in this order: cut short, region end moved
// before its start, or residual stream overwritten. A case with cutTo set does not reach the other
// two.
Bytes Damaged(const FallbackCase& c)
{
    Bytes b = ReadFileBytes(std::string(MIVO_TEST_PACKS) + "/L" + std::to_string(c.packLevel) + "O0.pcd");
    if (c.cutTo != 0) {
        b.resize(c.cutTo);
        return b;
    }
    if (c.backwards) {
        // The end sector is a two-byte number, high byte first, so the bytes 1 and 0 written below
        // make 1 * 256 + 0 = 256. Its place within the descriptor differs between 4Base and
        // 16Base.
        const size_t end = static_cast<size_t>(DescriptorOffset(c.damagedLevel)) +
                           (c.damagedLevel == 4 ? k4BaseEndSectorByte : kRegionEndSectorByte);
        b[end] = 1; // sector 256, before the region of either level starts
        b[end + 1] = 0;
        return b;
    }
    size_t stream = k4BaseRegionOffset + k4BaseStreamOffset;
    // The 4Base region has a fixed place, but the start of the 16Base region must be read from its
    // descriptor. Bytes 3 and 4 hold the start sector, high byte first: 2 and 5 would mean sector
    // 517, which is then scaled to bytes.
    if (c.damagedLevel == 5)
        stream = (b[DescriptorOffset(5) + 3] * 256 + b[DescriptorOffset(5) + 4]) * kSectorSize + k16BaseStreamOffset;
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(stream), 64, 0);
    return b;
}

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedLevel : public ConvertTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(DamagedLevel, FallbackWritesTheHighestCleanLevelAndSaysSo)
{
    const FallbackCase& c = GetParam();
    WriteFile("x.pcd", Damaged(c));
    RunResult r = Run({"-f", "bmp", "x.pcd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(std::string("; --fallback or -l ") + c.hint + " would convert it\n"), std::string::npos)
        << r.err;
    // The failed run must leave nothing behind, neither a temporary nor a picture at a lower level
    // that nobody asked for.
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.pcd"});

    r = Run({"--fallback", "-f", "bmp", "x.pcd"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The packs used here have orientation 0, so the stored size is also the size of the output,
    // with no sides to swap.
    const LevelSize s = LevelStoredSize(c.cleanLevel);
    EXPECT_EQ(r.out, "x.pcd -> x.bmp (" + std::string(LevelName(c.cleanLevel)) + ", " + std::to_string(s.width) +
                         " x " + std::to_string(s.height) + ", fallback: the " + LevelName(c.damagedLevel) + " " +
                         c.why + ")\n");
    const std::vector<uint8_t> bytes = ReadFileBytes(Path("x.bmp"));
    // The expected bitmap comes from the undamaged pack at the fallback level, which proves that
    // damage higher up does not alter the levels below it.
    WriteFile("clean.pcd", ReadFileBytes(std::string(MIVO_TEST_PACKS) + "/L" + std::to_string(c.packLevel) + "O0.pcd"));
    EXPECT_TRUE(bytes == DriverDib(Path("clean.pcd"), c.cleanLevel));
}

// The cuts are placed by level. 3,000,000 bytes keep 4Base whole but break off 16Base, while
// 1,000,000 bytes keep Base and break off 4Base. The backwards rows spell out cutTo as 0 in order
// to reach the members after it.
INSTANTIATE_TEST_SUITE_P(Levels, DamagedLevel,
                         ::testing::Values(FallbackCase{"16Base", 5, 5, 4, "4base"},
                                           FallbackCase{"4Base of a 16Base pack", 5, 4, 3, "base"},
                                           FallbackCase{"4Base", 4, 4, 3, "base"},
                                           // Cut short, as a copy broken off leaves a pack.
                                           FallbackCase{"16Base cut", 5, 5, 4, "4base", 3'000'000,
                                                        "residual region lies past the end of the file"},
                                           FallbackCase{"4Base of a 16Base pack cut", 5, 4, 3, "base", 1'000'000,
                                                        "residual region lies past the end of the file"},
                                           FallbackCase{"4Base cut", 4, 4, 3, "base", 1'000'000,
                                                        "residual region lies past the end of the file"},
                                           FallbackCase{"16Base backwards", 5, 5, 4, "4base", 0,
                                                        "residual region ends before it starts", true},
                                           FallbackCase{"4Base backwards", 4, 4, 3, "base", 0,
                                                        "residual region ends before it starts", true}),
                         test::CaseName());

TEST_F(ConvertTest, SummaryListsTheFailuresAgainAndQuietKeepsOnlyThem)
{
    WriteFile("bad.pcd", {'x'});
    RunResult r = Run({"-f", "bmp", "-o", "out", Pack(1, 0), "bad.pcd", Pack(1, 1)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bad.pcd: not an image pack: file too short (File Invalid 1)\n");
    EXPECT_EQ(r.summary, "2 converted, 1 failed, 0 skipped in T s\nfailed: bad.pcd\n");
    // --overwrite is needed because the run before has already written both good pictures to the
    // same folder.
    r = Run({"--quiet", "--overwrite", "-f", "bmp", "-o", "out", Pack(1, 0), "bad.pcd", Pack(1, 1)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // Quiet drops the status lines and the counts, but the list of failures still comes, now on
    // standard error right after the message itself.
    EXPECT_EQ(r.err, "bad.pcd: not an image pack: file too short (File Invalid 1)\nfailed: bad.pcd\n");
    r = Run({"-f", "bmp", "-o", "one", Pack(1, 0)});
    EXPECT_EQ(r.summary, "") << "one pack, no summary";
}

// Past the file size limit the kernel sends SIGXFSZ: that pack fails, the run goes on.
TEST_F(ConvertTest, FileSizeLimitFailsThatPackOnly)
{
    fs::create_directory(Path("out"));
    // The limit is 102,400 bytes. At three bytes a pixel Base/16 takes 192 * 128 * 3 = 73,728 and
    // fits, while Base takes 768 * 512 * 3 = 1,179,648 and does not. The large pack goes first, so
    // the small one proves that the run goes on.
    const RunResult r =
        Run({"-j", "1", "-f", "bmp", "-o", "out", Pack(3, 0), Pack(1, 0)}, RunLimits::FileSize(100 * 1024, true));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, Pack(3, 0) + ": cannot write out/L3O0.bmp: File too large (File Invalid 13)\n");
    EXPECT_EQ(Entries("out"), std::vector<std::string>{"L1O0.bmp"});
}

TEST_F(ConvertTest, LongTitlesAndBackslashesMakeTheirOwnNames)
{
    const std::string longTitle(251, 'x'); // the output name is 255 bytes, the most there is
    const std::string tooLong(252, 'y');   // no extension to drop: its output name is 256 bytes
    // On this platform a backslash is an ordinary character in a name, so it must neither split
    // the path nor be replaced in the output's name.
    for (const std::string& name : {longTitle + ".pcd", tooLong, std::string("back\\slash.pcd")})
        fs::copy_file(Pack(1, 0), Path(name));
    const RunResult r = Run({"-o", "out", longTitle + ".pcd", tooLong, "back\\slash.pcd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, tooLong + ": cannot write out/" + tooLong + ".png: File name too long (File Invalid 12)\n");
    EXPECT_EQ(Entries("out"), (std::vector<std::string>{"back\\slash.png", longTitle + ".png"}));
}

TEST_F(ConvertTest, WriteErrorOnStandardOutputFails)
{
    // Writes to /dev/full fail with "No space left on device", which stands in for a full disk
    // behind a redirected output.
    RunResult r = Run({"--info", Pack(1, 0)}, RunLimits::Stdout("/dev/full"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "mivo-convert: write error on standard output: No space left on device\n");
    r = Run({"-f", "bmp", Pack(1, 0)}, RunLimits::Stdout("/dev/full"));
    // The picture is written, but its status line is lost, and that alone makes the exit code 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(ReadFileBytes(Path("L1O0.bmp")) == DriverDib(Pack(1, 0), 1)) << "the conversion itself stands";
}

// On a destination that does not fold letter case, a.pcd and A.pcd are two outputs, and
// finding that out leaves nothing behind.
TEST_F(ConvertTest, NamesDifferingInCaseAreTwoFilesWhereCaseCounts)
{
    // This needs a test folder where case counts: otherwise the second copy would find its target
    // in place and throw.
    fs::copy_file(Pack(1, 0), Path("a.pcd"));
    fs::copy_file(Pack(1, 1), Path("A.pcd"));
    fs::create_directory(Path("empty"));
    const RunResult r = Run({"--quiet", "-o", "empty", "a.pcd", "A.pcd"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The exact listing would also show a probe file left over from finding out whether the folder
    // folds case.
    EXPECT_EQ(Entries("empty"), (std::vector<std::string>{"A.png", "a.png"}));
}

// A FAT stick: an image made by mkfs.vfat and mounted in user space by fusefat, so that
// no privileges are needed. Where FUSE or the tools are missing, the test is skipped.
class FatStick {
public:
    explicit FatStick(const fs::path& dir) : m_mount(dir / "stick")
    {
        fs::create_directory(m_mount);
        const std::string image = (dir / "stick.img").string();
        // mkfs.vfat often lives in an sbin folder that is not on a user's PATH, so these are
        // appended. -C creates the image file itself, 2048 blocks of 1 KiB or 2 MiB, and "&&"
        // keeps fusefat from running when that fails.
        const std::string command = "PATH=$PATH:/usr/sbin:/sbin; mkfs.vfat -C '" + image + "' 2048 >/dev/null 2>&1 && " +
                                    "fusefat -o rw+ '" + image + "' '" + m_mount.string() + "' >/dev/null 2>&1";
        m_mounted = std::system(command.c_str()) == 0;
    }
    // Unmounts in the destructor, so it also happens when an ASSERT leaves the test early, and
    // before the fixture clears away the folder the mount point lies in.
    ~FatStick()
    {
        if (m_mounted)
            std::system(("fusermount -u '" + m_mount.string() + "'").c_str());
    }
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_mount;
    bool m_mounted = false;
};

TEST_F(ConvertTest, DestinationThatFoldsCaseRefusesNamesDifferingInCaseOnly)
{
    const FatStick stick(m_dir);
    if (!stick.Mounted())
        GTEST_SKIP() << "no FAT file system in user space here (mkfs.vfat, fusefat, /dev/fuse)";
    fs::copy_file(Pack(1, 0), Path("a.pcd"));
    fs::copy_file(Pack(1, 1), Path("A.pcd"));
    // The two names are distinct in the source folder but give one file on the stick. The first
    // pack gets the name and the second is refused before it can replace it.
    RunResult r = Run({"-f", "bmp", "-o", "stick", "a.pcd", "A.pcd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "A.pcd: the output name A.bmp is already taken by a.pcd in this run; not converted\n");
    EXPECT_EQ(Entries("stick"), std::vector<std::string>{"a.bmp"});
    // The file the first run wrote stands for both spellings.
    r = Run({"-f", "bmp", "-o", "stick", "A.pcd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "A.pcd: stick/A.bmp exists; --overwrite replaces it\n");
    EXPECT_TRUE(ReadFileBytes(Path("stick/a.bmp")) == DriverDib(Pack(1, 0), 1));
}

// One thing that goes wrong in a run over the archive: through the arguments, the limits the run
// is put under, or both.
struct HarmCase {
    const char* name;
    std::vector<std::string> args;
    RunLimits limits;
};

void PrintTo(const HarmCase& c, std::ostream* os)
{
    *os << c.name;
}

class NothingLost : public ConvertTest, public ::testing::WithParamInterface<HarmCase> {};

// An archive with a file in the way of every output: whatever goes wrong, without
// --overwrite no existing file changes and no temporary stays.
TEST_P(NothingLost, ExistingFilesStayAsTheyWere)
{
    fs::create_directories(Path("disc/sub"));
    fs::copy_file(Pack(3, 0), Path("disc/IMG0001.PCD"));
    fs::copy_file(Pack(3, 1), Path("disc/sub/IMG0001.PCD"));
    fs::copy_file(Pack(1, 0), Path("disc/IMG0002.PCD"));
    // Three bytes that are no pack, so a run which gets as far as reading this file has a failure
    // of its own.
    WriteFile("disc/IMG0003.PCD", {'b', 'a', 'd'});
    fs::create_directories(Path("archive/disc/sub"));
    for (const char* name : {"archive/IMG0001.png", "archive/disc/IMG0001.png", "archive/disc/sub/IMG0001.png", "archive/disc/IMG0003.png",
                             "archive/disc/img0002.png"})
        WriteFile(name, {'o', 'l', 'd'});
    const Snapshot before = Snapshot::Of(Path("archive"));
    std::vector<std::string> args = GetParam().args;
    // The folder argument comes last, so packs named in a case's own args are handled before it.
    // They go straight into "archive", which is why a file lies in wait there too.
    args.insert(args.end(), {"-o", "archive", "disc"});
    const RunResult r = Run(args, GetParam().limits);
    EXPECT_NE(r.exitCode, 0);
    const Snapshot after = Snapshot::Of(Path("archive"));
    // Just the files from before are compared, since a run may rightly add new ones. at() throws
    // if one of the old files is gone, which fails the test as well.
    for (const auto& [name, file] : before.files)
        EXPECT_TRUE(after.files.at(name) == file) << name << " changed";
    EXPECT_FALSE(HasTemporaries(Path("archive")));
}

// The last case shows why the exit code is not 0 even when skipping: disc/IMG0003.PCD named on its
// own would go to archive/IMG0003.png, which does not exist, so the bad pack is read and fails. In
// the collision case both named packs want archive/IMG0001.png.
INSTANTIATE_TEST_SUITE_P(
    Harms, NothingLost,
    ::testing::Values(HarmCase{"existing", {"-r"}, {}}, HarmCase{"full disk", {"-r"}, RunLimits::FileSize(4096)},
                      HarmCase{"file size signal", {"-r"}, RunLimits::FileSize(4096, true)},
                      HarmCase{"interrupt", {"-r", "-j", "1"}, RunLimits::Interrupt(SIGINT)},
                      HarmCase{"collision", {"-r", "disc/IMG0001.PCD", "disc/sub/IMG0001.PCD"}, {}},
                      HarmCase{"skip existing", {"-r", "--skip-existing", "disc/IMG0003.PCD"}, {}}),
    test::CaseName());

struct ImageCase {
    const char* name;
    const char* argument; // what the run is given
    bool raw;             // raw 2352-byte Mode 2 sectors
    bool cue;             // a cue sheet beside the bin
    const char* mirror = "disc1996"; // the folder under -o the packs go to
};

void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Derives from Archive for MakeDisc, so the image is made from the same disc layout that the
// folder tests use.
class DiscImageRun : public Archive, public ::testing::WithParamInterface<ImageCase> {};

// Packs read straight from the image give the same files, in the same mirrored places,
// as the same disc copied to a folder.
TEST_P(DiscImageRun, ConvertsLikeTheSameDiscInAFolder)
{
    const ImageCase& c = GetParam();
    MakeDisc("disc1996");
    fs::remove(Path("disc1996/PHOTO_CD/IMAGES/up")); // the image holds no links
    std::string error;
    ASSERT_TRUE(testdisc::MakeIso(Path("disc1996"), Path("cooked.iso"), error)) << error;
    // The image is named after the argument with its last extension exchanged: disc1996.cue gives
    // disc1996.bin. With names of dots just the last dot is dropped, so "...iso" becomes ".." plus
    // ".iso", the same name again.
    const fs::path image = Path(std::string(c.argument).substr(0, std::string(c.argument).rfind('.')) +
                                (c.cue ? ".bin" : ".iso"));
    if (c.raw)
        testdisc::WriteBytes(image, testdisc::WrapSectors(testdisc::ReadBytes(Path("cooked.iso"))));
    else
        fs::rename(Path("cooked.iso"), image);
    if (c.cue)
        testdisc::WriteText(Path(c.argument), testdisc::CueSheet(image.filename().string()));

    RunResult folder = Run({"--quiet", "-r", "-f", "bmp", "-o", "folder", "disc1996"});
    ASSERT_EQ(folder.exitCode, 0) << folder.err;
    // Listed after the image, the cue sheet and the folder run are in place, so the output folder
    // must be the one new entry later on.
    const std::vector<std::string> before = Entries();
    // There is no -r here, unlike in the folder run: a disc image is searched through all its
    // folders without it.
    const RunResult r = Run({"-j", "1", "-f", "bmp", "-o", "archive", c.argument});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string shown = std::string(c.argument) + "/PHOTO_CD/";
    EXPECT_EQ(r.err, shown + "IMAGES/IPE: extension folder, not searched\n" + shown +
                         "OVERVIEW.PCD: the overview pack, not converted\n");
    EXPECT_NE(r.out.find(shown + "IMAGES/IMG0001.PCD -> archive/" + c.mirror +
                         "/PHOTO_CD/IMAGES/IMG0001.bmp (Base/16, 192 x 128)\n"),
              std::string::npos)
        << r.out;
    std::vector<std::string> after = before;
    after.push_back("archive");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Entries(), after) << "nothing is written beside -o";
    ASSERT_EQ(Entries("archive"), std::vector<std::string>{c.mirror});
    const Snapshot fromFolder = Snapshot::Of(Path("folder/disc1996"));
    const Snapshot fromImage = Snapshot::Of(Path("archive/" + std::string(c.mirror)));
    ASSERT_EQ(fromImage.files.size(), 2U);
    // Names on the disc may differ in letter case from the folder's; the bytes may not.
    auto byLowerName = [](const Snapshot& s) {
        std::map<std::string, const Bytes*> all;
        for (const auto& [name, file] : s.files)
            all[AsciiLowercase(name)] = &file.bytes;
        return all;
    };
    const auto read = byLowerName(fromImage);
    const auto copied = byLowerName(fromFolder);
    // ASSERT, because the loop below moves both iterators but tests just one for its end. Both
    // maps are sorted by lower-case name, so equal positions belong to the same picture.
    ASSERT_EQ(read.size(), copied.size());
    for (auto i = read.begin(), f = copied.begin(); i != read.end(); ++i, ++f) {
        EXPECT_EQ(i->first, f->first);
        EXPECT_TRUE(*i->second == *f->second) << i->first;
    }
}

// The raw image keeps the .iso extension although its sectors are 2352 bytes long, so the sector
// format has to be found from the content and not from the name.
INSTANTIATE_TEST_SUITE_P(Images, DiscImageRun,
                         ::testing::Values(ImageCase{"iso", "disc1996.iso", false, false},
                                           ImageCase{"raw Mode 2", "disc1996.iso", true, false},
                                           ImageCase{"cue and bin", "disc1996.cue", true, true},
                                           // Nothing left but dots once .iso or .cue is
                                           // dropped: mirrored under the whole name.
                                           ImageCase{"three dots iso", "...iso", false, false, "...iso"},
                                           ImageCase{"two dots iso", "..iso", false, false, "..iso"},
                                           ImageCase{"dot iso", ".iso", false, false, ".iso"},
                                           ImageCase{"three dots cue", "...cue", true, true, "...cue"},
                                           ImageCase{"two dots cue", "..cue", true, true, "..cue"},
                                           ImageCase{"dot cue", ".cue", true, true, ".cue"}),
                         test::CaseName());

struct EmptyCase {
    const char* name;
    std::vector<std::string> args;
    const char* err;
    // Empty where the one argument gives nothing to convert; only the case with packs beside it
    // has a summary to print.
    const char* summary = "";
    size_t converted = 0; // packs of the other arguments
};

void PrintTo(const EmptyCase& c, std::ostream* os)
{
    *os << c.name;
}

class NothingToConvert : public Archive, public ::testing::WithParamInterface<EmptyCase> {};

// An argument that gives no pack to convert is a failure of the run: most likely a wrong
// folder or a forgotten -r.
TEST_P(NothingToConvert, ArgumentIsOneErrorAndTheRunFails)
{
    const EmptyCase& c = GetParam();
    // Every input is made for every case, and args then picks the ones to use.
    MakeDisc("disc");
    fs::create_directory(Path("empty"));
    fs::create_directory(Path("overview"));
    fs::copy_file(Pack(1, 0), Path("overview/OVERVIEW.PCD"));
    fs::create_directory(Path("text"));
    WriteFile("text/README.TXT", {'r'});
    std::string error;
    ASSERT_TRUE(testdisc::MakeIso(Path("text"), Path("text.iso"), error)) << error;
    std::vector<std::string> args = {"-f", "bmp", "-o", "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.converted) << r.out;
    size_t written = 0;
    // The iterator throws on a folder that does not exist, and a run that converts nothing need
    // not create its output folder.
    if (fs::exists(Path("out")))
        for (const auto& e : fs::recursive_directory_iterator(Path("out")))
            written += e.is_regular_file();
    EXPECT_EQ(written, c.converted);
}

// The quiet rows show that this error is not silenced. For the overview folder quiet does hide the
// note about the skipped pack, so the error stands alone. In the last row the IPE line is a note,
// and just "empty" counts as failed.
INSTANTIATE_TEST_SUITE_P(
    Arguments, NothingToConvert,
    ::testing::Values(
        EmptyCase{"empty folder", {"empty"}, "empty: no packs here\n"},
        EmptyCase{"folder without -r", {"disc"}, "disc: no packs here; -r searches its 1 sub-folder\n"},
        EmptyCase{"quiet folder without -r", {"--quiet", "disc"}, "disc: no packs here; -r searches its 1 sub-folder\n"},
        EmptyCase{"overview pack only", {"--quiet", "overview"}, "overview: no packs here\n"},
        EmptyCase{"disc image without packs", {"text.iso"}, "text.iso: no packs here\n"},
        EmptyCase{"dry run", {"-n", "empty"}, "empty: no packs here\n"},
        EmptyCase{"info", {"--info", "-r", "empty"}, "empty: no packs here\n"},
        EmptyCase{"beside packs", {"empty", "disc/PHOTO_CD/IMAGES"},
                  "empty: no packs here\ndisc/PHOTO_CD/IMAGES/IPE: extension folder, not searched\n",
                  "2 converted, 1 failed, 0 skipped in T s\nfailed: empty\n", 2}),
    test::CaseName());

// --info takes what a conversion takes: the packs of folders (with -r) and of disc
// images, shown under the names a conversion shows.
TEST_F(Archive, InfoReadsFoldersAndDiscImages)
{
    MakeDisc("disc1996");
    const std::string images = "disc1996/PHOTO_CD/IMAGES/";
    // Naming the two packs one by one gives the reference text, which the folder and the image
    // must then reproduce.
    const RunResult packs = Run({"--info", images + "IMG0001.PCD", images + "img0002.pcd"});
    ASSERT_EQ(packs.exitCode, 0) << packs.err;

    const RunResult folder = Run({"--info", "-r", "disc1996"});
    EXPECT_EQ(folder.exitCode, 0) << folder.err;
    EXPECT_EQ(folder.out, packs.out);
    EXPECT_EQ(folder.err, "disc1996/PHOTO_CD/IMAGES/IPE: extension folder, not searched\n"
                          "disc1996/PHOTO_CD/IMAGES/up: link to a folder, not followed\n"
                          "disc1996/PHOTO_CD/OVERVIEW.PCD: the overview pack, not converted\n");

    fs::remove(Path("disc1996/PHOTO_CD/IMAGES/up"));
    std::string error;
    ASSERT_TRUE(testdisc::MakeIso(Path("disc1996"), Path("disc1996.iso"), error)) << error;
    const RunResult image = Run({"--info", "disc1996.iso"});
    EXPECT_EQ(image.exitCode, 0) << image.err;
    // The names on the disc may differ in letter case from the folder's.
    std::string want = packs.out;
    // "disc1996/" is 9 characters and its replacement is 13, so the search goes on right behind
    // the text just put in.
    for (size_t at = 0; (at = want.find("disc1996/", at)) != std::string::npos; at += 13)
        want.replace(at, 9, "disc1996.iso/");
    EXPECT_EQ(AsciiLowercase(image.out), AsciiLowercase(want));
    // Nothing but the inputs is left, so --info unpacks no part of the image beside it.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"disc1996", "disc1996.iso"}));
}

TEST_F(Archive, ImageThatIsNoDiscIsOneErrorAndTheRestGoesOn)
{
    WriteFile("empty.iso", {});
    WriteFile("text.iso", {'n', 'o', ' ', 'd', 'i', 's', 'c'});
    // The sheet names x.bin, which does not exist in the test folder, so there is no image behind
    // it to open.
    WriteFile("lost.cue", {'F', 'I', 'L', 'E', ' ', '"', 'x', '.', 'b', 'i', 'n', '"', ' ', 'B', 'I', 'N', 'A', 'R',
                           'Y', '\n'});
    const RunResult r = Run({"-f", "bmp", "-o", "out", "empty.iso", "text.iso", "lost.cue", Pack(1, 0)});
    EXPECT_EQ(r.exitCode, 1);
    // A newline is put in front of the text, so that the first line too is matched at its start
    // and not somewhere in the middle.
    for (const char* image : {"empty.iso: ", "text.iso: ", "lost.cue: "})
        EXPECT_NE(("\n" + r.err).find(std::string("\n") + image), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << "one line each: " << r.err;
    EXPECT_EQ(r.summary, "1 converted, 3 failed, 0 skipped in T s\nfailed: empty.iso\nfailed: text.iso\nfailed: lost.cue\n");
    EXPECT_EQ(Entries("out"), std::vector<std::string>{"L1O0.bmp"});
}

} // namespace
} // namespace mivo::test
