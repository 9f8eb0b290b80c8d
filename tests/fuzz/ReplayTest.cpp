// Replays the kept fuzz inputs of every target (seeds, and every input that once
// failed): each must run without a fault and keep the target's checks.
#include "CaseNames.h"
#include "PackFuzzing.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    for (const auto& [name, input] : mivo::fuzzing::ReadCorpus(folder.string())) {
        EXPECT_TRUE(GetParam().body(input)) << name;
        any = true;
    }
    EXPECT_TRUE(any) << "no inputs in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         testing::Values(Target{"loader", mivo::fuzzing::RunLoader},
                                         Target{"residual", mivo::fuzzing::RunResidual},
                                         Target{"pipeline", mivo::fuzzing::RunPipeline}),
                         mivo::test::CaseName{});

} // namespace
