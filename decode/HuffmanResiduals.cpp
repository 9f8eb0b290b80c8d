// Huffman residual decoding: code tables into 65,536-entry lookups, then the sequences of
// the data stream, each residual added with saturation.
#include "HuffmanResiduals.h"

#include <algorithm>
#include <memory>

namespace mivo {

bool ReadHuffmanTable(ByteCursor& cursor, HuffmanLookupTable& table, DecodeReporter& reporter)
{
    uint8_t countByte = 0;
    if (!cursor.Read(countByte))
        return false;
    const int entries = countByte + 1;
    for (int i = 0; i < entries; ++i) {
        uint8_t lengthByte = 0;
        uint16_t code = 0;
        uint8_t valueByte = 0;
        if (!cursor.Read(lengthByte) || !cursor.ReadBe16(code) || !cursor.Read(valueByte))
            return false;
        const int length = lengthByte + 1;
        if (length > 16) {
            reporter.Report(kMsgCodeError);
            continue;
        }
        const HuffmanEntry entry{static_cast<int8_t>(valueByte), static_cast<uint8_t>(length)};
        // Entries (code OR j) for every j below 2^(16 - L): one run of indices.
        const uint32_t span = 1u << (16 - length);
        const uint32_t first = code & ~(span - 1);
        std::fill_n(table.begin() + first, span, entry);
    }
    return true;
}

namespace {

inline uint8_t AddSaturated(uint8_t sample, int8_t residual)
{
    return static_cast<uint8_t>(std::clamp(sample + residual, 0, 255));
}

// A copy of the lookup table at 10-bit resolution that fits in the first-level cache.
// Where all 64 entries behind one of its slots agree, the slot holds that entry and
// decodes the code at once; elsewhere it sends the lookup on to the full table. The
// answer is the full table's either way; only the walk to memory is shorter, which is
// what bounds the speed of this loop (each lookup waits for the one before).
constexpr int kFrontBits = 10;
constexpr int kFrontShift = 16 - kFrontBits;
constexpr uint8_t kSeeFullTable = 0xFF;
using FrontTable = std::array<HuffmanEntry, 1 << kFrontBits>;

void BuildFrontTable(const HuffmanLookupTable& full, FrontTable& front)
{
    for (size_t slot = 0; slot < front.size(); ++slot) {
        const auto first = full.begin() + static_cast<ptrdiff_t>(slot << kFrontShift);
        const HuffmanEntry e = *first;
        const bool uniform = std::all_of(first, first + (1 << kFrontShift), [&](const HuffmanEntry& o) {
            return o.value == e.value && o.length == e.length;
        });
        front[slot] = uniform ? e : HuffmanEntry{0, kSeeFullTable};
    }
}

} // namespace

void AddHuffmanResiduals(const uint8_t* region, int32_t regionSize, uint8_t* planes, int32_t planesSize, int32_t W,
                         int32_t H, DecodeReporter& reporter)
{
    const int64_t end = static_cast<int64_t>(W) * H * 3 / 2;
    if (!region || !planes || W <= 0 || H <= 0 || regionSize < 0 || planesSize < end)
        return;
    const uint8_t* regionEnd = region + regionSize;
    const bool hasChroma = W > 1536;

    // Only the tables the level needs are cleared: one at 4Base, three at 16Base.
    const int tableCount = hasChroma ? 3 : 1;
    auto tables = std::make_unique_for_overwrite<HuffmanLookupTable[]>(static_cast<size_t>(tableCount));
    const int32_t tableOffset = hasChroma ? k16BaseTableOffset : k4BaseTableOffset;
    const int32_t streamOffset = hasChroma ? k16BaseStreamOffset : k4BaseStreamOffset;
    if (regionSize < tableOffset) {
        reporter.Report(kMsgTablesTruncated);
        return;
    }
    ByteCursor tableCursor(region + tableOffset, regionEnd);
    std::array<FrontTable, 3> fronts;
    for (int i = 0; i < tableCount; ++i) {
        tables[i].fill(HuffmanEntry{0, 0});
        if (!ReadHuffmanTable(tableCursor, tables[i], reporter)) {
            reporter.Report(kMsgTablesTruncated);
            return;
        }
        BuildFrontTable(tables[i], fronts[i]);
    }

    if (regionSize < streamOffset + 2) {
        reporter.Report(kMsgStreamTruncated);
        return;
    }
    const uint8_t* stream = region + streamOffset;
    if (stream[0] != 0xFF || stream[1] != 0xFF) {
        reporter.Report(kMsgMakerError);
        return;
    }
    BitRegister bits(stream + 2, regionEnd);
    if (!bits.HasBits(8)) {
        reporter.Report(kMsgStreamTruncated);
        return;
    }
    if (bits.Top8() != 0xFE) {
        reporter.Report(kMsgMakerError);
        return;
    }

    for (;;) {
        bits.Consume(8); // last byte of the sync
        if (!bits.HasBits(16)) {
            reporter.Report(kMsgStreamTruncated);
            return;
        }
        const uint32_t channel = bits.Top32() >> 30;
        const int32_t row = static_cast<int32_t>((bits.Top32() >> 17) & 0x1FFF);
        if (row >= H)
            return; // the closing header: decoding is complete
        bits.Consume(16);

        int plane = 0;
        int64_t offset = 0;
        switch (channel) {
        case 0: break;
        case 1: reporter.Report(kMsgCase1); return;
        case 2:
            if (!hasChroma) {
                reporter.Report(kMsgCase2);
                return;
            }
            plane = 1;
            offset = 2 * static_cast<int64_t>(W);
            break;
        default:
            if (!hasChroma) {
                reporter.Report(kMsgCase3);
                return;
            }
            plane = 2;
            offset = 5 * static_cast<int64_t>(W) / 2;
            break;
        }

        // A sequence runs on past its row until the next sync; only the end of the
        // planes limits it. Indices, not pointers, since p0 itself may lie past the end.
        const HuffmanLookupTable& table = tables[plane];
        const FrontTable& front = fronts[plane];
        int64_t p = (3 * static_cast<int64_t>(row) / 2) * W + offset;
        while (bits.Top16() != 0xFFFF) {
            if (!bits.HasBits(16)) {
                reporter.Report(kMsgStreamTruncated);
                return;
            }
            if (p >= end) {
                reporter.Report(kMsgOutLimit);
                return;
            }
            const uint32_t index = bits.Top16();
            HuffmanEntry e = front[index >> kFrontShift];
            if (e.length == kSeeFullTable)
                e = table[index];
            planes[p] = AddSaturated(planes[p], e.value);
            ++p;
            bits.Consume(e.length);
        }
        bits.Consume(16); // the sixteen 1 bits
        if (!bits.HasBits(8)) {
            reporter.Report(kMsgStreamTruncated);
            return;
        }
        if (bits.Top8() != 0xFE) {
            reporter.Report(kMsgMakerError);
            return;
        }
    }
}

} // namespace mivo
