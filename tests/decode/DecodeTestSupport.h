// What the decoding tests share: a reporter that keeps the messages, and an opener that
// counts how often the pack is opened again.
#pragma once

#include "CaseNames.h"
#include "DecodeDriver.h"
#include "HuffmanResiduals.h"
#include "PackFile.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mivo::test {

struct RecordingReporter final : DecodeReporter {
    std::vector<std::string> messages;
    void Report(std::string_view message) override { messages.emplace_back(message); }
};

// Planes of any even size, every sample of a plane alike.
inline testpack::Planes SolidPlanes(int32_t width, int32_t height, uint8_t y, uint8_t c1, uint8_t c2)
{
    testpack::Planes p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3 / 2)};
    for (int32_t r = 0; r < height; ++r)
        for (int32_t x = 0; x < width; ++x)
            p.Luma(r, x) = y;
    for (int32_t k = 0; k < height / 2; ++k) {
        for (int32_t x = 0; x < width / 2; ++x) {
            p.C1(k, x) = c1;
            p.C2(k, x) = c2;
        }
    }
    return p;
}

// Planes of random samples; seed runs on from call to call.
inline testpack::Planes RandomPlanes(int32_t width, int32_t height, uint32_t& seed)
{
    testpack::Planes p = SolidPlanes(width, height, 0, 0, 0);
    for (uint8_t& b : p.bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return p;
}

// Hands out in-memory files of `bytes`, or none while `fail` is set.
struct CountingOpener {
    std::span<const uint8_t> bytes;
    bool fail = false;
    int calls = 0;

    PackOpener Opener()
    {
        return [this]() -> std::unique_ptr<PackFile> {
            ++calls;
            if (fail)
                return nullptr;
            return std::make_unique<MemoryPackFile>(bytes);
        };
    }
};

} // namespace mivo::test
