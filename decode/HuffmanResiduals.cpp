// Huffman residual decoding: code tables into 65,536-entry lookups, then the sequences of
// the data stream, each residual added with saturation.
#include "HuffmanResiduals.h"

#include "YccPlanes.h"

#include <algorithm>
#include <memory>
#include <vector>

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
        // Entries (code OR j) for every j below 2^(16 - L). With the code's low bits
        // zero, as they should be, that is one run of indices.
        const uint32_t span = 1u << (16 - length);
        if ((code & (span - 1)) == 0) {
            std::fill_n(table.begin() + code, span, entry);
        } else {
            for (uint32_t j = 0; j < span; ++j)
                table[code | j] = entry;
        }
    }
    return true;
}

namespace {

inline uint8_t AddSaturated(uint8_t sample, int8_t residual)
{
    return static_cast<uint8_t>(std::clamp(sample + residual, 0, 255));
}

// A front table: the lookup table seen through the next 11 bits, small enough for the
// first-level cache. The decoding loop is bound by each lookup waiting for the one
// before, so a lookup that stays in that cache, and one that decodes two short codes at
// once, is what makes it fast. Where the 11 bits do not settle the answer, a slot sends
// the lookup on to the full table, so every result is the full table's.
constexpr int kFrontBits = 11;
struct FrontEntry {
    int8_t first;   // residual of the first code
    int8_t second;  // residual of the second code, when count is 2
    uint8_t bits;   // bits of the codes together
    uint8_t count;  // 1 or 2 codes; 0: ask the full table
};
using FrontTable = std::array<FrontEntry, 1 << kFrontBits>;

bool SameEntry(const HuffmanEntry& a, const HuffmanEntry& b)
{
    return a.value == b.value && a.length == b.length;
}

// settled[k][prefix]: every full-table entry whose index begins with these k bits is the
// same, so k bits are enough to know the code.
using SettledPrefixes = std::array<std::vector<bool>, kFrontBits + 1>;

void FindSettledPrefixes(const HuffmanLookupTable& full, SettledPrefixes& settled)
{
    std::vector<bool> finer(1 << 16, true);
    for (int k = 15; k >= 0; --k) {
        std::vector<bool> level(size_t{1} << k);
        for (size_t p = 0; p < level.size(); ++p) {
            const size_t left = (2 * p) << (15 - k), right = (2 * p + 1) << (15 - k);
            level[p] = finer[2 * p] && finer[2 * p + 1] && SameEntry(full[left], full[right]);
        }
        if (k <= kFrontBits)
            settled[k] = level;
        finer = std::move(level);
    }
}

void BuildFrontTable(const HuffmanLookupTable& full, FrontTable& front)
{
    SettledPrefixes settled;
    FindSettledPrefixes(full, settled);
    for (size_t slot = 0; slot < front.size(); ++slot) {
        if (!settled[kFrontBits][slot]) {
            front[slot] = {0, 0, 0, 0};
            continue;
        }
        const HuffmanEntry a = full[slot << (16 - kFrontBits)];
        front[slot] = {a.value, 0, a.length, 1};
        // A second code is taken only when the bits left over settle it, contain a 0 (so
        // they cannot start a sync), and both codes fit in 16 bits.
        const int rest = kFrontBits - a.length;
        if (a.length == 0 || rest <= 0)
            continue;
        const size_t prefix = slot & ((size_t{1} << rest) - 1);
        if (prefix == (size_t{1} << rest) - 1 || !settled[rest][prefix])
            continue;
        const HuffmanEntry b = full[prefix << (16 - rest)];
        if (b.length == 0 || a.length + b.length > 16)
            continue;
        front[slot] = {a.value, b.value, static_cast<uint8_t>(a.length + b.length), 2};
    }
}

enum class RunEnd { Sync, OutLimit, Careful };

// The hot loop: codes of one sequence while at least eight stream bytes remain, with the
// register in locals. Stops at the sixteen 1 bits of a sync, at the end of the planes, or
// near the end of the stream, where the careful loop takes over.
RunEnd DecodeCodesFast(BitRegister& bits, const FrontTable& front, const HuffmanLookupTable& table, uint8_t* planes,
                       int64_t& pos, int64_t end)
{
    BitRegister::Raw r = bits.Take();
    while (r.end - r.p >= 8) {
        // After a refill at least 56 bits are valid; each step below takes at most 16,
        // so three steps look at 16 valid bits each without a refill test.
        BitRegister::RefillFast(r.reg, r.n, r.p);
        for (int k = 0; k < 3; ++k) {
            const auto index = static_cast<uint32_t>(r.reg >> 48);
            if (index == 0xFFFF) {
                bits.Restore(r);
                return RunEnd::Sync;
            }
            if (pos >= end) {
                bits.Restore(r);
                return RunEnd::OutLimit;
            }
            const FrontEntry f = front[r.reg >> (64 - kFrontBits)];
            int length = f.bits;
            if (f.count == 2 && pos + 1 < end) {
                planes[pos] = AddSaturated(planes[pos], f.first);
                planes[pos + 1] = AddSaturated(planes[pos + 1], f.second);
                pos += 2;
            } else {
                int8_t value = f.first;
                if (f.count == 0) {
                    value = table[index].value;
                    length = table[index].length;
                } else if (f.count == 2) {
                    length = table[index].length; // only the first code fits before the end
                }
                planes[pos] = AddSaturated(planes[pos], value);
                ++pos;
            }
            r.reg <<= length;
            r.n -= length;
        }
    }
    bits.Restore(r);
    bits.Consume(0); // tops the register up again, as the careful loop expects
    return RunEnd::Careful;
}

} // namespace

void AddHuffmanResiduals(const uint8_t* region, int32_t regionSize, uint8_t* planes, int32_t planesSize, int32_t W,
                         int32_t H, DecodeReporter& reporter)
{
    const int64_t end = YccPlanesSize(W, H);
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
    // Every sync ends in the byte 0xFE.
    auto syncEnds = [&] {
        if (!bits.HasBits(8)) {
            reporter.Report(kMsgStreamTruncated);
            return false;
        }
        if (bits.Top8() != 0xFE) {
            reporter.Report(kMsgMakerError);
            return false;
        }
        return true;
    };
    if (!syncEnds())
        return;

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
            offset = YccChroma1InGroup(W);
            break;
        default:
            if (!hasChroma) {
                reporter.Report(kMsgCase3);
                return;
            }
            plane = 2;
            offset = YccChroma2InGroup(W);
            break;
        }

        // A sequence runs on past its row until the next sync; only the end of the
        // planes limits it. Indices, not pointers, since p0 itself may lie past the end.
        const HuffmanLookupTable& table = tables[plane];
        const FrontTable& front = fronts[plane];
        int64_t p = (3 * static_cast<int64_t>(row) / 2) * W + offset;
        if (bits.FarFromEnd()) {
            const RunEnd fast = DecodeCodesFast(bits, front, table, planes, p, end);
            if (fast == RunEnd::OutLimit) {
                reporter.Report(kMsgOutLimit);
                return;
            }
        }
        while (bits.Top16() != 0xFFFF) {
            if (!bits.HasBits(16)) {
                reporter.Report(kMsgStreamTruncated);
                return;
            }
            if (p >= end) {
                reporter.Report(kMsgOutLimit);
                return;
            }
            const HuffmanEntry e = table[bits.Top16()];
            planes[p] = AddSaturated(planes[p], e.value);
            ++p;
            bits.Consume(e.length);
        }
        bits.Consume(16); // the sixteen 1 bits
        if (!syncEnds())
            return;
    }
}

} // namespace mivo
