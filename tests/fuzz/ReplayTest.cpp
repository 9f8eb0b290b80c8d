// Replays the kept fuzz inputs (seeds, and every input that once failed): each must
// decode without a fault.
#include "PackFuzzing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(FuzzCorpus, EveryKeptInputDecodesCleanly)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MIVO_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        mivo::fuzzing::DecodeEveryLevel(mivo::fuzzing::MakeFuzzPack(input));
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "no inputs found in " << MIVO_FUZZ_CORPUS;
}

} // namespace
