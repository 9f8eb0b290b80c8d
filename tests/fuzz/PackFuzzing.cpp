// The body of the fuzz target, shared with the test that replays its findings.
#include "PackFuzzing.h"

#include "DecodeDriver.h"
#include "PackLayout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mivo::fuzzing {
namespace {

struct DroppingReporter : DecodeReporter {
    void Report(std::string_view) override {}
};

constexpr size_t kDescriptorBytes = 7;

} // namespace

std::vector<uint8_t> MakeFuzzPack(std::span<const uint8_t> input)
{
    const size_t tail = input.size() > 2 * kDescriptorBytes ? input.size() - 2 * kDescriptorBytes : 0;
    std::vector<uint8_t> pack(kBaseMinLength + tail, 128);
    std::fill(pack.begin(), pack.begin() + kBase16PlanesOffset, 0);
    std::copy(kSignature.begin(), kSignature.end(), pack.begin() + kSignatureOffset);
    for (int level = 4; level <= 5; ++level) {
        const size_t from = (level - 4) * kDescriptorBytes;
        if (input.size() >= from + kDescriptorBytes)
            std::copy_n(input.begin() + static_cast<ptrdiff_t>(from), kDescriptorBytes,
                        pack.begin() + DescriptorOffset(level));
    }
    std::copy_n(input.end() - static_cast<ptrdiff_t>(tail), tail, pack.begin() + kBaseMinLength);
    return pack;
}

void DecodeEveryLevel(std::span<const uint8_t> pack)
{
    PictureState state;
    MemoryPackFile file(pack);
    if (LoadImagePack(state, file) != kLoadOk)
        return;
    DroppingReporter reporter;
    const PackOpener reopen = [&] { return std::make_unique<MemoryPackFile>(pack); };
    for (ResolutionLevel level = 1; level <= state.m_nMaxLevel; ++level) {
        state.m_nLevel = level;
        // Every status is a fine answer to bad input; only a crash or a bad access is not.
        static_cast<void>(DecodeLevel(state, reopen, reporter));
    }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadCorpus(const std::string& folder)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path().filename().string(),
                            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return inputs;
}

std::vector<std::vector<uint8_t>> WholeFileVariants(std::span<const uint8_t> input)
{
    const std::vector<uint8_t> pack = MakeFuzzPack(input);
    std::vector<std::vector<uint8_t>> variants = {{input.begin(), input.end()}, pack};
    for (const size_t cut : {size_t{kSignatureOffset} + 7, size_t{kBase16MinLength}, size_t{kBase4MinLength} - 1,
                             size_t{kBaseMinLength} - 1, size_t{kBaseMinLength} + 3000}) {
        if (cut < pack.size())
            variants.emplace_back(pack.begin(), pack.begin() + static_cast<ptrdiff_t>(cut));
    }
    return variants;
}

} // namespace mivo::fuzzing
