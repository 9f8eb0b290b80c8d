// A pack written from a known picture decodes back to the expected planes at every level.
#include "DecodeDriver.h"
#include "DecodeTestSupport.h"
#include "PackLayout.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo {
namespace {

// Loads a generated pack and compares levels 1 to 3 straight from the file buffer, then sets the
// level by hand and has DecodeLevel build levels 4 and 5 into their own plane buffers.
TEST(RoundTrip, EveryLevelDecodesToTheWrittenPlanes)
{
    const testpack::PhotoPack pack = testpack::MakePhotoPack({5, 0, 3});
    MemoryPackFile file(pack.bytes);
    PictureState state;
    ASSERT_EQ(LoadImagePack(state, file), kLoadOk);
    EXPECT_EQ(state.m_nLevel, 3);
    EXPECT_EQ(state.m_nMaxLevel, 5);
    test::RecordingReporter reporter;
    // Gives a new file object on each call, positioned independently of the one used for loading;
    // pack is captured by reference and must outlive it.
    PackOpener reopen = [&] { return std::make_unique<MemoryPackFile>(pack.bytes); };

    for (int level = 1; level <= 3; ++level) {
        const auto& want = pack.expected[level].bytes;
        const uint8_t* got = state.m_pFileBuf.get() + StoredPlanesOffset(level);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got)) << "level " << level;
    }
    state.m_nLevel = 4;
    ASSERT_EQ(DecodeLevel(state, reopen, reporter), DecodeStatus::Ok);
    EXPECT_TRUE(std::equal(pack.expected[4].bytes.begin(), pack.expected[4].bytes.end(), state.m_p4BasePlanes.get()));
    state.m_nLevel = 5;
    ASSERT_EQ(DecodeLevel(state, reopen, reporter), DecodeStatus::Ok);
    EXPECT_TRUE(std::equal(pack.expected[5].bytes.begin(), pack.expected[5].bytes.end(), state.m_p16BasePlanes.get()));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(reporter.messages.empty()) << reporter.messages.front();
}

} // namespace
} // namespace mivo
