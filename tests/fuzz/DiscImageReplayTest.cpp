// Replays the kept disc image fuzz inputs (seeds, and every input that once failed):
// each must be read, or refused with an error, without a fault.
#include "DiscImageFuzzing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(DiscFuzzCorpus, EveryKeptInputIsReadOrRefusedCleanly)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MIVO_DISC_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        mivo::fuzzing::ReadDiscImage(input);
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "no inputs found in " << MIVO_DISC_FUZZ_CORPUS;
}

} // namespace
