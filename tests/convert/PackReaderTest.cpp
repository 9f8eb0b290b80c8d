// The loader sees only as much of a pack as the asked level needs.
#include "CaseNames.h"
#include "LevelRequest.h"
#include "PackLayout.h"
#include "PackReader.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <filesystem>
#include <fstream>

namespace mivo {
namespace {

namespace fs = std::filesystem;

// Checks how much of a pack the loader takes in and how it reports failures. The first test writes
// a pack to disk, turns a level text into a needed length, opens the file with that limit and
// looks at the buffer size and highest level left in the loader state. The others provoke errors:
// paths that cannot be opened, a file whose larger reads fail, and a pack one byte too short. They
// compare the error text, and for the last two also the code and the system's cause.
struct FrontCase {
    const char* level;
    int32_t bufferSize;
    ResolutionLevel maxLevel;
};

void PrintTo(const FrontCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class FrontOnly : public ::testing::TestWithParam<FrontCase> {};

TEST_P(FrontOnly, LoaderReadsNoMoreThanTheLevelNeeds)
{
    // Built once and shared by the rows, which only read it.
    static const testpack::PhotoPack pack = testpack::MakePhotoPack({4, 0, 7});
    // The process id keeps test processes running side by side from overwriting each other's file.
    const std::string path = (fs::temp_directory_path() / ("mivo-front-" + std::to_string(::getpid()) + ".pcd")).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // OpenPack reads the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.bytes.data()), static_cast<std::streamsize>(pack.bytes.size()));

    const std::optional<LevelRequest> request = ParseLevelRequest(GetParam().level);
    ASSERT_TRUE(request.has_value());
    PackLoaderState state;
    std::string error;
    const auto file = OpenPack(path, state, NeededFileLength(*request), error);
    // Removed before the assertion below, which would otherwise leave the file behind when it
    // fails.
    std::remove(path.c_str());
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(state.m_nFileBufSize, GetParam().bufferSize);
    EXPECT_EQ(state.m_nMaxLevel, GetParam().maxLevel);
}

// The highest level follows from the bytes taken in, not from the level asked for: asking for 3
// reads the same length as "max" and reports 4, while the shorter reads for 1 and 2 report just 1
// and 2.
INSTANTIATE_TEST_SUITE_P(Levels, FrontOnly,
                         ::testing::Values(FrontCase{"1", kBase16MinLength, 1}, FrontCase{"2", kBase4MinLength, 2},
                                           FrontCase{"3", kBaseMinLength, 4}, FrontCase{"max", kBaseMinLength, 4}),
                         test::NamedBy([](const FrontCase& c) { return test::Words("Level", c.level); }));

TEST(OpenPack, ErrorsNameTheCauseAndTheCode)
{
    PackLoaderState state;
    std::string error;
    EXPECT_FALSE(OpenPack("/no/such/pack.pcd", state, -1, error));
    EXPECT_EQ(error, "cannot open: No such file or directory (File Invalid 11)");
    // An existing path that is a directory, so the cause differs from the missing file above and
    // the code is 16 instead of 11.
    EXPECT_FALSE(OpenPack(fs::temp_directory_path().string(), state, -1, error));
    EXPECT_EQ(error, "cannot open: Is a directory (File Invalid 16)");
}

// A pack on a disc that the system cannot read: the read's own error, not a short pack.
class FailingReads final : public PackFile {
public:
    explicit FailingReads(std::span<const uint8_t> bytes, int readErrno) : m_file(bytes), m_errno(readErrno) {}
    // Length and Seek answer as for an intact file, so the failed read is the only sign of
    // trouble.
    int64_t Length() override { return m_file.Length(); }
    int64_t Seek(int64_t offset, SeekFrom from) override { return m_file.Seek(offset, from); }
    int64_t Read(uint8_t* dest, int64_t count) override
    {
        // The signature reads; the pictures behind it do not.
        if (count > 8) {
            // Set right before returning -1, so that no other call can change errno before the
            // caller looks at it.
            errno = m_errno;
            return -1;
        }
        return m_file.Read(dest, count);
    }

private:
    MemoryPackFile m_file;
    int m_errno;
};

TEST(LoadOpenPack, ReadErrorIsAFileErrorWithItsCause)
{
    static const testpack::PhotoPack pack = testpack::MakePhotoPack({3, 0, 7});
    struct Case {
        int readErrno;
        int code;
        std::string systemCause;
    };
    // Each errno has its own code: EIO must give "cannot read: Input/output error (File Invalid
    // 14)", and EACCES the same form with 15.
    for (const Case& c : {Case{EIO, 14, "Input/output error"}, Case{EACCES, 15, "Permission denied"}}) {
        FailingReads file(pack.bytes, c.readErrno);
        PackLoaderState state;
        PackOpenError error;
        EXPECT_FALSE(LoadOpenPack(file, state, -1, error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.systemCause, c.systemCause);
        EXPECT_EQ(error.text, "cannot read: " + c.systemCause + " (File Invalid " + std::to_string(c.code) + ")");
    }
    // A pack that is only too short keeps the loader's own code.
    const std::vector<uint8_t> front(pack.bytes.begin(), pack.bytes.begin() + kBase16MinLength - 1);
    MemoryPackFile shortFile(front);
    PackLoaderState state;
    PackOpenError error;
    EXPECT_FALSE(LoadOpenPack(shortFile, state, -1, error));
    EXPECT_EQ(error.code, 1);
    // errno may still hold EACCES from the loop above; a short pack is no system error, so that
    // value must not turn up as its cause.
    EXPECT_TRUE(error.systemCause.empty());
}

} // namespace
} // namespace mivo
