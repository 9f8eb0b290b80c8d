// The loader sees only as much of a pack as the asked level needs.
#include "CaseNames.h"
#include "LevelRequest.h"
#include "PackLayout.h"
#include "PackReader.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mivo {
namespace {

namespace fs = std::filesystem;

// Tests how OpenPack loads a pack under a length limit and how it words its failures. Each
// FrontCase pairs a level's text with the buffer size and highest level expected in the loader
// state. FrontOnly writes a generated pack to disk, parses the text into a request and opens the
// file with the length that NeededFileLength gives for it. The other test needs no pack.
struct FrontCase {
    const char* level;
    int32_t bufferSize;
    ResolutionLevel maxLevel;
};

// Google Test finds this by argument type and prints "level 3" in messages instead of the struct's
// raw bytes.
void PrintTo(const FrontCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class FrontOnly : public ::testing::TestWithParam<FrontCase> {};

TEST_P(FrontOnly, LoaderReadsNoMoreThanTheLevelNeeds)
{
    // Built once and shared by all cases in the process.
    static const testpack::PhotoPack pack = testpack::MakePhotoPack({4, 0, 7});
    // The process id keeps test processes running side by side from using the same file.
    const std::string path = (fs::temp_directory_path() / ("mivo-front-" + std::to_string(::getpid()) + ".pcd")).string();
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // OpenPack reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.bytes.data()), static_cast<std::streamsize>(pack.bytes.size()));

    const std::optional<LevelRequest> request = ParseLevelRequest(GetParam().level);
    ASSERT_TRUE(request.has_value());
    PackLoaderState state;
    std::string error;
    const auto file = OpenPack(path, state, NeededFileLength(*request), error);
    // Removed before the assertion, which would leave the test on failure and keep the file
    // behind.
    std::remove(path.c_str());
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(state.m_nFileBufSize, GetParam().bufferSize);
    EXPECT_EQ(state.m_nMaxLevel, GetParam().maxLevel);
}

// "3" and "max" expect the same result: kBaseMinLength bytes and highest level 4.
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
    // A directory exists but cannot be read as a file, so both the system's text and the code, 16
    // instead of 11, differ from the missing file's.
    EXPECT_FALSE(OpenPack(fs::temp_directory_path().string(), state, -1, error));
    EXPECT_EQ(error, "cannot open: Is a directory (File Invalid 16)");
}

} // namespace
} // namespace mivo
