// Wraps fuzzer input into an image pack and decodes every level of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mivo::fuzzing {

// Input: 7 bytes of the 4Base descriptor, 7 of the 16Base descriptor, then the bytes
// that follow the stored levels (the residual regions, wherever the descriptors put
// them). The stored levels are grey.
std::vector<uint8_t> MakeFuzzPack(std::span<const uint8_t> input);

// Loads the pack and builds every level it offers; reports are dropped.
void DecodeEveryLevel(std::span<const uint8_t> pack);

// Every file of a corpus folder: name and bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadCorpus(const std::string& folder);

// For readers of whole files: the input as it stands, its pack (MakeFuzzPack), and that
// pack cut short around each length at which the loader decides something.
std::vector<std::vector<uint8_t>> WholeFileVariants(std::span<const uint8_t> input);

} // namespace mivo::fuzzing
