// The residual decoder against a plain, bit-at-a-time rendering of the same rules, on
// random code tables and streams: valid ones, and ones with gaps, overlaps, stray bits,
// wrong channels, rows past the end and missing closing headers.
#include "HuffmanResiduals.h"
#include "PackWriter.h"
#include "PlainResiduals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

namespace mivo {
namespace {

struct RecordingReporter : DecodeReporter {
    std::vector<std::string> messages;
    void Report(std::string_view m) override { messages.emplace_back(m); }
};

struct RandomCase {
    std::vector<uint8_t> region;
    int W, H;
};

// The shape of a case's code: residuals spread evenly over a random range; nearly all
// 0, as in a flat picture, so that the codes are one or two bits long; or halving
// frequencies, so that the codes run up to 16 bits.
enum class CodeShape { Spread, Flat, Long };

constexpr int kLongValues = 33;
uint8_t LongValue(int i) { return static_cast<uint8_t>(3 * i); }

// A residual drawn as the shape has it.
uint8_t DrawValue(CodeShape shape, std::mt19937& rng)
{
    switch (shape) {
    case CodeShape::Flat: return rng() % 50 == 0 ? static_cast<uint8_t>(1 + rng() % 2) : uint8_t{0};
    case CodeShape::Long: return LongValue(std::countl_zero(static_cast<uint32_t>(rng())));
    case CodeShape::Spread: break;
    }
    return static_cast<uint8_t>(rng());
}

// A table from frequencies of the shape, sometimes damaged: entries dropped (gaps), a
// few random extra entries (overlaps, stray low bits), or a length over 16.
std::vector<testpack::TableEntry> RandomTable(std::mt19937& rng, CodeShape shape, testpack::HuffmanCode& code)
{
    std::array<uint64_t, 256> freq{};
    if (shape == CodeShape::Flat) {
        freq[0] = 1000000;
        freq[1] = freq[2] = 1;
    } else if (shape == CodeShape::Long) {
        for (int i = 0; i < kLongValues; ++i)
            freq[LongValue(i)] = uint64_t{1} << (kLongValues - i);
    } else {
        const int spread = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < 2000; ++i)
            ++freq[static_cast<uint8_t>(static_cast<int>(rng() % (2 * spread + 1)) - spread)];
    }
    code = testpack::BuildHuffmanCode(freq);
    std::vector<testpack::TableEntry> entries = code.entries;
    // Damage of the kinds a fast decoder could get wrong: a 1-bit code "1" that covers
    // the all-ones index (the bits of a sync then look like codes too), and a pair of
    // 13-bit codes that 12 bits settle.
    if (shape == CodeShape::Flat && rng() % 2 == 0)
        entries.push_back({0, 0x8000, 1});
    if (shape == CodeShape::Long && rng() % 2 == 0) {
        const auto at = static_cast<uint16_t>(rng() & 0xFFF0);
        entries.push_back({12, at, 5});
        entries.push_back({12, static_cast<uint16_t>(at | 8), 5});
    }
    switch (rng() % 5) {
    case 0:
        if (entries.size() > 2)
            entries.erase(entries.begin() + static_cast<long>(rng() % entries.size()));
        break;
    case 1:
        for (int i = 0; i < 3 && entries.size() < 256; ++i)
            entries.push_back({static_cast<uint8_t>(rng() % 16), static_cast<uint16_t>(rng()),
                               static_cast<int8_t>(rng())});
        break;
    case 2: entries.push_back({16, 0x1234, 5}); break;
    default: break;
    }
    return entries;
}

RandomCase MakeRandomCase(uint32_t seed, CodeShape shape)
{
    std::mt19937 rng(seed);
    RandomCase c;
    const bool chroma = rng() % 2 == 0;
    c.W = chroma ? 1600 : 8 * (1 + static_cast<int>(rng() % 8));
    c.H = chroma ? 2 : 2 * (1 + static_cast<int>(rng() % 4));
    std::vector<testpack::HuffmanCode> codes(chroma ? 3 : 1);
    std::vector<std::vector<uint8_t>> tables;
    for (auto& code : codes)
        tables.push_back(testpack::EncodeTable(RandomTable(rng, shape, code)));

    testpack::BitWriter out;
    const int sequences = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < sequences; ++s) {
        out.PutSync();
        int channel = 0;
        if (chroma)
            channel = std::array{0, 0, 2, 3}[rng() % 4];
        if (rng() % 25 == 0)
            channel = static_cast<int>(rng() % 4);
        const int row = rng() % 20 == 0 ? c.H + static_cast<int>(rng() % 3) : static_cast<int>(rng() % c.H);
        out.PutHeader(channel, row);
        const testpack::HuffmanCode& code = codes[chroma && channel >= 2 ? channel - 1 : 0];
        const int count = static_cast<int>(rng() % (2 * c.W + 40));
        for (int i = 0; i < count; ++i) {
            const testpack::Code& k = code.byValue[DrawValue(shape, rng)];
            if (k.length > 0)
                out.Put(k.bits, k.length);
        }
        if (rng() % 15 == 0)
            out.Put(1, 1); // a stray bit before the next sync
        if (rng() % 30 == 0)
            out.Put(rng() & 0xFFF, 12); // garbage that may hit a gap
    }
    if (rng() % 10 != 0) {
        out.PutSync();
        out.PutHeader(0, c.H);
    }
    std::vector<uint8_t> stream = out.Bytes();
    if (rng() % 4 == 0)
        stream.resize(stream.size() - std::min<size_t>(stream.size(), rng() % 8)); // cut short
    c.region = testpack::MakeRegion(chroma, tables, stream);
    if (rng() % 2 == 0)
        c.region.resize((chroma ? 0x7000u : 0x2800u) + stream.size()); // region ends right after the stream
    return c;
}

TEST(HuffmanReference, RandomStreamsDecodeAsThePlainRulesSay)
{
    // Seeds past 400 make the short and the long codes that the fast decoder takes in
    // threes, or leaves to the full table.
    for (uint32_t seed = 1; seed <= 700; ++seed) {
        const CodeShape shape = seed <= 400 ? CodeShape::Spread : seed % 2 == 0 ? CodeShape::Flat : CodeShape::Long;
        const RandomCase c = MakeRandomCase(seed, shape);
        std::mt19937 rng(seed * 31);
        std::vector<uint8_t> start(static_cast<size_t>(c.W) * c.H * 3 / 2);
        for (auto& b : start)
            b = static_cast<uint8_t>(rng());

        std::vector<uint8_t> want = start, got = start;
        RecordingReporter wantMessages, gotMessages;
        testpack::PlainDecode(c.region, want, c.W, c.H, wantMessages);
        // An exactly sized copy, so that any read past the region is caught by ASan.
        const std::vector<uint8_t> region(c.region.begin(), c.region.end());
        AddHuffmanResiduals(region.data(), static_cast<int32_t>(region.size()), got.data(),
                            static_cast<int32_t>(got.size()), c.W, c.H, gotMessages);
        ASSERT_EQ(gotMessages.messages, wantMessages.messages) << "seed " << seed;
        ASSERT_EQ(got, want) << "seed " << seed;
    }
}

} // namespace
} // namespace mivo
