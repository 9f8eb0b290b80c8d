// Replays the kept fuzz inputs of every target (seeds, and every input that once
// failed): each must run without a fault and keep the target's checks.
#include "PackFuzzing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Target {
    const char* name; // also the corpus folder
    bool (*body)(std::span<const uint8_t>);
};

class FuzzCorpus : public testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryKeptInputPasses)
{
    const std::filesystem::path folder = std::filesystem::path(MIVO_FUZZ_CORPUS) / GetParam().name;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(GetParam().body(input)) << entry.path().filename().string();
        any = true;
    }
    EXPECT_TRUE(any) << "no inputs in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values(Target{"loader", mivo::fuzzing::RunLoader},
                                         Target{"residual", mivo::fuzzing::RunResidual},
                                         Target{"pipeline", mivo::fuzzing::RunPipeline}),
                         [](const testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

} // namespace
