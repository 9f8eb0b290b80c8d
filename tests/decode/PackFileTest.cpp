// Disk pack files: what may be opened as a pack at all, and telling whether the file
// under a name is still the one opened before.
#include "CaseNames.h"
#include "PackFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace mivo {
namespace {

namespace fs = std::filesystem;

// Opens real files through DiskPackFile inside a temporary folder that the fixture makes before
// each test and removes after it. One group of cases builds something that is not a regular file
// and expects a null result with a reason. Another opens a pack, changes what lies under its name,
// and opens it again with the identity taken from the first open. The case functions create or
// alter their files themselves, so they must run in the test body, once the folder exists.
class DiskPackFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        m_dir = fs::temp_directory_path() / ("mivo-packfile-" + std::to_string(::getpid()));
        // Clears what a run that ended early may have left under the same process id.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (m_dir / name).string();
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file is closed before the path is used.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    fs::path m_dir;
};

struct NotAPackCase {
    const char* name;
    std::string (*make)(const fs::path& dir); // gives the path to open
    const char* reason;
};

// The fixture supplies the folder and the interface supplies the parameter, which lets TEST_P use
// both.
class NotAPack : public DiskPackFileTest, public testing::WithParamInterface<NotAPackCase> {};

// None of these may block (a pipe with no writer would wait for ever in a blocking open).
TEST_P(NotAPack, RefusedAtOnceWithItsReason)
{
    const std::string path = GetParam().make(m_dir);
    std::string error;
    EXPECT_EQ(DiskPackFile::Open(path, &error), nullptr);
    EXPECT_EQ(error, GetParam().reason);
}

// Pipes and devices get a reason that names their kind, while a folder or a missing name gives the
// system's own error text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAPack,
    testing::Values(
        NotAPackCase{"Pipe",
                     [](const fs::path& dir) {
                         const std::string p = (dir / "pipe.pcd").string();
                         EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                         return p;
                     },
                     "not a regular file (a named pipe)"},
        NotAPackCase{"CharacterDevice", [](const fs::path&) { return std::string("/dev/zero"); },
                     "not a regular file (a character device)"},
        NotAPackCase{"LinkToDevice",
                     [](const fs::path& dir) {
                         // The link is followed: the expected reason names the device behind it,
                         // not a link.
                         fs::create_symlink("/dev/null", dir / "null.pcd");
                         return (dir / "null.pcd").string();
                     },
                     "not a regular file (a character device)"},
        NotAPackCase{"Folder", [](const fs::path& dir) { return dir.string(); }, "Is a directory"},
        NotAPackCase{"Missing", [](const fs::path& dir) { return (dir / "none.pcd").string(); },
                     "No such file or directory"}),
    test::CaseName{});

TEST_F(DiskPackFileTest, RegularFileReadsAsUsual)
{
    const auto file = DiskPackFile::Open(Write("a.pcd", "abcdef"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Length(), 6);
    uint8_t bytes[8] = {};
    EXPECT_EQ(file->Seek(2, SeekFrom::Start), 2);
    // Eight bytes are asked for from offset 2 of a 6-byte file; the 4 that remain come back as a
    // short count, not as an error.
    EXPECT_EQ(file->Read(bytes, 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "cdef");
}

struct ChangeCase {
    const char* name;
    void (*change)(const std::string& path); // done to the pack between the opens
    bool same;
};

class OpenSame : public DiskPackFileTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(OpenSame, OpensOnlyTheFileFirstOpened)
{
    const std::string path = Write("p.pcd", "first contents");
    // An older time stamp, so that a change within the same clock tick still shows.
    const utimbuf past{1000000000, 1000000000};
    // Done before the first open, so the identity is taken with the old time already in place.
    ASSERT_EQ(::utime(path.c_str(), &past), 0);
    const auto first = DiskPackFile::Open(path);
    ASSERT_NE(first, nullptr);
    GetParam().change(path);

    std::string error;
    // The identity comes from the object still held in first, not from a fresh look at the path,
    // which may by now lead to another file.
    const auto again = DiskPackFile::OpenSame(path, first->Identity(), &error);
    EXPECT_EQ(again != nullptr, GetParam().same) << error;
    if (!GetParam().same) {
        EXPECT_EQ(error, kPackChangedText);
    }
}

// ReadOnly changes the mode, and with it the inode change time, yet must count as the same file.
// RewrittenInPlace opens with in so that nothing is truncated: the length stays 14 bytes and the
// file keeps its inode, leaving the contents and the modification time to differ.
INSTANTIATE_TEST_SUITE_P(
    Changes, OpenSame,
    testing::Values(
        ChangeCase{"Untouched", [](const std::string&) {}, true},
        ChangeCase{"ReadOnly", [](const std::string& p) { fs::permissions(p, fs::perms::owner_read); }, true},
        ChangeCase{"ReplacedByRename",
                   [](const std::string& p) {
                       // Same contents and length as the original, so comparing bytes could not
                       // tell the two files apart.
                       std::ofstream(p + ".new", std::ios::binary) << "first contents";
                       fs::rename(p + ".new", p);
                   },
                   false},
        ChangeCase{"RewrittenInPlace",
                   [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::in) << "FIRST"; },
                   false},
        ChangeCase{"Truncated", [](const std::string& p) { fs::resize_file(p, 3); }, false},
        ChangeCase{"Removed", [](const std::string& p) { fs::remove(p); }, false},
        ChangeCase{"ReplacedByPipe",
                   [](const std::string& p) {
                       // The name must be free first, as mkfifo fails on an existing path.
                       fs::remove(p);
                       EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                   },
                   false}),
    [](const testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace mivo
