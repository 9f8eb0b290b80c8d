// The plain residual decoder: bits read by index, tables filled entry by entry.
#include "PlainResiduals.h"

#include <algorithm>

namespace mivo::testpack {
namespace {

// Reads bits by index; bits past the end read as 0 and are not counted as available.
class PlainBits {
public:
    // Keeps a reference, so the bytes must outlive the reader. The position counts bits from the
    // start of the region.
    PlainBits(const std::vector<uint8_t>& bytes, size_t firstByte) : m_bytes(bytes), m_pos(8 * firstByte) {}
    // Returns the next k bits, first bit highest, without moving on; callers use Has to tell real
    // bits from the zeros past the end.
    uint32_t Peek(int k) const
    {
        uint32_t v = 0;
        for (int i = 0; i < k; ++i) {
            const size_t bit = m_pos + i;
            const uint32_t b = bit / 8 < m_bytes.size() ? (m_bytes[bit / 8] >> (7 - bit % 8)) & 1 : 0;
            v = v << 1 | b;
        }
        return v;
    }
    void Consume(int k) { m_pos += k; }
    bool Has(int k) const { return m_pos + k <= 8 * m_bytes.size(); }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos;
};

// Moves `at` past what it reads, so the next table starts where this one ends. Sets ok to false if
// the region runs out.
void PlainTable(const std::vector<uint8_t>& region, size_t& at, HuffmanLookupTable& t, DecodeReporter& rep, bool& ok)
{
    auto byte = [&](uint8_t& out) {
        if (at >= region.size())
            return false;
        out = region[at++];
        return true;
    };
    uint8_t n = 0;
    if (!byte(n)) {
        ok = false;
        return;
    }
    // n is the entry count less one, so 0 still means one entry.
    for (int i = 0; i <= n; ++i) {
        uint8_t len = 0, hi = 0, lo = 0, val = 0;
        if (!byte(len) || !byte(hi) || !byte(lo) || !byte(val)) {
            ok = false;
            return;
        }
        const int L = len + 1;
        if (L > 16) {
            rep.Report(kMsgCodeError);
            // The entry's four bytes are already read, so the next entry still lines up.
            continue;
        }
        const uint32_t c = static_cast<uint32_t>(hi << 8 | lo);
        // Fills each 16-bit word that begins with this code: length 2 with code 0x8000 covers
        // 0x8000 to 0xBFFF. Where entries overlap, the later one wins.
        for (uint32_t j = 0; j < (1u << (16 - L)); ++j)
            t[c | j] = {static_cast<int8_t>(val), static_cast<uint8_t>(L)};
    }
}

} // namespace

// Adds the residuals to samples already in `planes`, which should hold the doubled lower level.
// Whatever was added before an error stays.
void PlainDecode(const std::vector<uint8_t>& region, std::vector<uint8_t>& planes, int W, int H, DecodeReporter& rep)
{
    // A width of 1536 has one luma table; 3072 has three tables, and its stream may also carry
    // chroma rows.
    const bool chroma = W > 1536;
    std::vector<HuffmanLookupTable> tables(chroma ? 3 : 1);
    size_t at = chroma ? 0x6000 : 0x2000;
    const size_t stream = chroma ? 0x7000 : 0x2800;
    if (region.size() < at) {
        rep.Report(kMsgTablesTruncated);
        return;
    }
    for (auto& t : tables) {
        // Words without a code keep length 0. Meeting one consumes no bits, so the row loop
        // repeats it until p reaches the end and kMsgOutLimit is reported.
        t.fill({0, 0});
        bool ok = true;
        PlainTable(region, at, t, rep, ok);
        if (!ok) {
            rep.Report(kMsgTablesTruncated);
            return;
        }
    }
    if (region.size() < stream + 2) {
        rep.Report(kMsgStreamTruncated);
        return;
    }
    if (region[stream] != 0xFF || region[stream + 1] != 0xFF) {
        rep.Report(kMsgMakerError);
        return;
    }
    PlainBits bits(region, stream + 2);
    const int64_t end = static_cast<int64_t>(W) * H * 3 / 2;
    for (;;) {
        // Every row, the first included, starts with an 0xFE marker byte.
        if (!bits.Has(8)) {
            rep.Report(kMsgStreamTruncated);
            return;
        }
        if (bits.Peek(8) != 0xFE) {
            rep.Report(kMsgMakerError);
            return;
        }
        bits.Consume(8);
        if (!bits.Has(16)) {
            rep.Report(kMsgStreamTruncated);
            return;
        }
        const uint32_t header = bits.Peek(16);
        const uint32_t channel = header >> 14;
        const int row = static_cast<int>((header >> 1) & 0x1FFF);
        // The normal end of the stream, tested before the channel so that the closing header's
        // channel does not matter.
        if (row >= H)
            return;
        bits.Consume(16);
        int plane = 0;
        int64_t offset = 0;
        if (channel == 1) {
            rep.Report(kMsgCase1);
            return;
        }
        if (channel >= 2 && !chroma) {
            rep.Report(channel == 2 ? kMsgCase2 : kMsgCase3);
            return;
        }
        if (channel == 2) {
            plane = 1;
            offset = 2 * W;
        } else if (channel == 3) {
            plane = 2;
            offset = 5 * W / 2;
        }
        // Whole division places luma rows in the three-row groups: row 5 gives 15 / 2 = 7 widths.
        // C1 with row 6 gives 9 + 2 = 11 widths, the start of chroma row 3.
        int64_t p = (3 * static_cast<int64_t>(row) / 2) * W + offset;
        // A row ends at the next sixteen 1 bits, not after a set number of samples. Bits past the
        // end read as 0, so they cannot pass for a sync.
        while (bits.Peek(16) != 0xFFFF) {
            if (!bits.Has(16)) {
                rep.Report(kMsgStreamTruncated);
                return;
            }
            if (p >= end) {
                rep.Report(kMsgOutLimit);
                return;
            }
            const HuffmanEntry e = tables[plane][bits.Peek(16)];
            planes[p] = static_cast<uint8_t>(std::clamp(planes[p] + e.value, 0, 255));
            ++p;
            bits.Consume(e.length);
        }
        // Skips the 1 bits only; the 0xFE after them is checked at the top of the loop.
        bits.Consume(16);
    }
}

} // namespace mivo::testpack
