// Finding the final block of a deflate stream (RFC 1951) means walking every code of
// the stream, since blocks are not byte-aligned. The walk decodes codes only; it writes
// no output.
#include "DeflateSplice.h"

#include <array>
#include <cstring>
#include <vector>

namespace mivo {
namespace {

constexpr int kMaxCodeBits = 15;

// Reads LSB first, as deflate packs its bits. Bits past the end read as 0; a read that
// goes past the end is noticed by Overrun.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // At least 56 bits in the buffer afterwards.
    void Refill()
    {
        if (m_next + 8 <= m_size) {
            uint64_t word;
            std::memcpy(&word, m_data + m_next, 8);
            m_buffer |= word << m_count;
            m_next += static_cast<size_t>((63 - m_count) >> 3);
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            if (m_next < m_size)
                m_buffer |= static_cast<uint64_t>(m_data[m_next]) << m_count;
            ++m_next;
            m_count += 8;
        }
    }
    // count <= 56 after a Refill.
    uint32_t Peek(int count) const { return static_cast<uint32_t>(m_buffer & ((uint64_t{1} << count) - 1)); }
    void Drop(int count)
    {
        m_buffer >>= count;
        m_count -= count;
    }
    uint32_t Read(int count)
    {
        Refill();
        const uint32_t v = Peek(count);
        Drop(count);
        return v;
    }
    // Bits taken so far.
    size_t Position() const { return 8 * m_next - static_cast<size_t>(m_count); }
    bool Overrun() const { return Position() > 8 * m_size; }
    void AlignToByte() { Drop(m_count & 7); }
    // Skips whole bytes after AlignToByte.
    bool SkipBytes(size_t count)
    {
        const size_t target = Position() / 8 + count;
        if (target > m_size)
            return false;
        m_next = target;
        m_buffer = 0;
        m_count = 0;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_next = 0; // next byte to load
    uint64_t m_buffer = 0;
    int m_count = 0;
};

constexpr std::array<uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 30> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// How many codes have each length (none of length 0); false when the lengths are
// over-subscribed, that is more codes than their bits can tell apart.
bool CountLengths(const uint8_t* lengths, int count, std::array<int, kMaxCodeBits + 1>& counts)
{
    counts.fill(0);
    for (int s = 0; s < count; ++s)
        ++counts[lengths[s]];
    counts[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        left = 2 * left - counts[len];
        if (left < 0)
            return false;
    }
    return true;
}

// A canonical Huffman code: a table indexed by the next kTableBits bits settles the
// short codes, which are nearly all of them; longer ones are walked bit by bit.
class HuffmanDecoder {
public:
    static constexpr int kTableBits = 12;

    // False for an over-subscribed set of lengths. An incomplete one is allowed (a
    // stream may use a single distance code); a code it lacks fails to decode.
    bool Build(const uint8_t* lengths, int count)
    {
        if (!CountLengths(lengths, count, m_counts))
            return false;
        std::array<uint16_t, kMaxCodeBits + 2> offsets{};
        for (int len = 1; len <= kMaxCodeBits; ++len)
            offsets[len + 1] = static_cast<uint16_t>(offsets[len] + m_counts[len]);
        for (int s = 0; s < count; ++s)
            if (lengths[s] != 0)
                m_sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);

        m_table.fill(0);
        uint32_t code = 0;
        int index = 0;
        for (int len = 1; len <= kTableBits; ++len) {
            for (int k = 0; k < m_counts[len]; ++k, ++code, ++index) {
                uint32_t reversed = 0;
                for (int b = 0; b < len; ++b)
                    reversed |= ((code >> b) & 1u) << (len - 1 - b);
                const auto entry = static_cast<uint16_t>(m_sorted[index] << 4 | len);
                for (uint32_t i = reversed; i < m_table.size(); i += 1u << len)
                    m_table[i] = entry;
            }
            code <<= 1;
        }
        return true;
    }

    // What a walk that decodes nothing needs: for the next kTableBits bits, how many of
    // them to skip and what they were. For literals and lengths: a run of literal codes
    // (as many as the bits hold: PNG rows filtered are mostly short codes), a length
    // code with its extra bits, or the end of the block. For distances: the code with
    // its extra bits. 0 where the table does not settle the code.
    static constexpr uint8_t kSkipLiterals = 1 << 5, kSkipLength = 2 << 5, kSkipEnd = 3 << 5;
    void BuildLiteralSkips(const uint8_t* lengthExtraBits)
    {
        for (uint32_t i = 0; i < m_skip.size(); ++i) {
            const uint16_t first = m_table[i];
            const int symbol = first >> 4, len = first & 15;
            if (first == 0 || symbol > 285) {
                m_skip[i] = 0;
            } else if (symbol == 256) {
                m_skip[i] = static_cast<uint8_t>(kSkipEnd | len);
            } else if (symbol > 256) {
                m_skip[i] = static_cast<uint8_t>(kSkipLength | (len + lengthExtraBits[symbol - 257]));
            } else {
                int used = len;
                for (;;) {
                    const uint16_t e = m_table[i >> used];
                    if (e == 0 || (e >> 4) >= 256 || used + (e & 15) > kTableBits)
                        break;
                    used += e & 15;
                }
                m_skip[i] = static_cast<uint8_t>(kSkipLiterals | used);
            }
        }
    }
    void BuildDistanceSkips(const uint8_t* extraBits)
    {
        for (uint32_t i = 0; i < m_skip.size(); ++i) {
            const uint16_t e = m_table[i];
            const int symbol = e >> 4;
            m_skip[i] = e == 0 || symbol > 29 ? 0 : static_cast<uint8_t>(kSkipLength | ((e & 15) + extraBits[symbol]));
        }
    }
    // The skip entry for the next bits. The reader must have been refilled.
    uint8_t Skip(const BitReader& in) const { return m_skip[in.Peek(kTableBits)]; }

    // The next symbol, or -1. The reader must have been refilled.
    int Decode(BitReader& in) const
    {
        const uint16_t entry = m_table[in.Peek(kTableBits)];
        if (entry != 0) {
            in.Drop(entry & 15);
            return entry >> 4;
        }
        // Canonical decoding of a longer code, one bit at a time.
        const uint32_t bits = in.Peek(kMaxCodeBits);
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code |= static_cast<int>((bits >> (len - 1)) & 1u);
            const int n = m_counts[len];
            if (code - first < n) {
                in.Drop(len);
                return m_sorted[static_cast<size_t>(index + code - first)];
            }
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<uint16_t, size_t{1} << kTableBits> m_table{};
    std::array<int, kMaxCodeBits + 1> m_counts{};
    std::array<uint16_t, 288> m_sorted{};
    std::array<uint8_t, size_t{1} << kTableBits> m_skip{};
};

constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

using CodeLengths = std::array<uint8_t, 288 + 32>;

// The code lengths of a dynamic block, read after its three header bits: the literal
// and length codes' first, the distance codes' after them.
bool ReadCodeLengths(BitReader& in, CodeLengths& lengths, int& literalCount, int& distanceCount)
{
    const uint32_t hlit = in.Read(5), hdist = in.Read(5), hclen = in.Read(4);
    literalCount = static_cast<int>(hlit) + 257;
    distanceCount = static_cast<int>(hdist) + 1;
    std::array<uint8_t, 19> codeLengthLengths{};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.Read(3));
    }
    HuffmanDecoder codeLengths;
    if (!codeLengths.Build(codeLengthLengths.data(), 19))
        return false;
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        in.Refill();
        const int symbol = codeLengths.Decode(in);
        if (symbol < 0 || in.Overrun())
            return false;
        if (symbol < 16) {
            lengths[static_cast<size_t>(i++)] = static_cast<uint8_t>(symbol);
            continue;
        }
        int repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[static_cast<size_t>(i - 1)];
            repeat = 3 + static_cast<int>(in.Read(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.Read(3));
        } else {
            repeat = 11 + static_cast<int>(in.Read(7));
        }
        if (i + repeat > total)
            return false;
        for (; repeat > 0; --repeat)
            lengths[static_cast<size_t>(i++)] = value;
    }
    return lengths[256] != 0 && !in.Overrun(); // a block needs its end-of-block code
}

bool ReadDynamicCodes(BitReader& in, HuffmanDecoder& literals, HuffmanDecoder& distances)
{
    CodeLengths lengths{};
    int literalCount = 0, distanceCount = 0;
    if (!ReadCodeLengths(in, lengths, literalCount, distanceCount))
        return false;
    if (!literals.Build(lengths.data(), literalCount) || !distances.Build(lengths.data() + literalCount, distanceCount))
        return false;
    literals.BuildLiteralSkips(kLengthExtraBits.data());
    distances.BuildDistanceSkips(kDistanceExtraBits.data());
    return true;
}

// A symbol's canonical code (RFC 1951, 3.2.2) as the stream holds it: its first bit
// lowest. Length 0 when the symbol has none or the lengths are over-subscribed.
struct StreamCode {
    uint32_t bits = 0;
    int length = 0;
};
StreamCode CodeOf(const uint8_t* lengths, int count, int symbol)
{
    std::array<int, kMaxCodeBits + 1> counts{};
    if (!CountLengths(lengths, count, counts))
        return {};
    const int length = lengths[symbol];
    if (length == 0)
        return {};
    uint32_t code = 0;
    for (int len = 1; len <= length; ++len)
        code = (code + static_cast<uint32_t>(counts[len - 1])) << 1;
    for (int s = 0; s < symbol; ++s)
        code += lengths[s] == length ? 1u : 0u;
    StreamCode result;
    result.length = length;
    for (int b = 0; b < length; ++b)
        result.bits |= ((code >> b) & 1u) << (length - 1 - b);
    return result;
}

// count <= 15 bits from bit position `at` on, the first lowest.
uint32_t BitsAt(const uint8_t* stream, size_t at, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const size_t p = at + static_cast<size_t>(i);
        v |= ((stream[p / 8] >> (p % 8)) & 1u) << i;
    }
    return v;
}

// Clears the final bit of the block whose header is at bit finalHeader and brings the
// stream, ending at bit end, to a byte boundary with an empty stored block.
size_t Reopen(uint8_t* stream, size_t size, size_t finalHeader, size_t end)
{
    stream[finalHeader / 8] &= static_cast<uint8_t>(~(1u << (finalHeader % 8)));
    const unsigned used = end % 8;
    if (used != 0)
        stream[size - 1] &= static_cast<uint8_t>((1u << used) - 1);
    // An empty stored block: three header bits of 0, then to the byte boundary, then
    // LEN 0 and NLEN 0xFFFF. The header fits in what is left of the last byte when at
    // least three bits are.
    size_t n = size;
    if (used == 0 || used > 5)
        stream[n++] = 0;
    stream[n++] = 0;
    stream[n++] = 0;
    stream[n++] = 0xFF;
    stream[n++] = 0xFF;
    return n;
}

void FixedCodes(HuffmanDecoder& literals, HuffmanDecoder& distances)
{
    std::array<uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, uint8_t{8});
    std::fill(lengths.begin() + 144, lengths.begin() + 256, uint8_t{9});
    std::fill(lengths.begin() + 256, lengths.begin() + 280, uint8_t{7});
    std::fill(lengths.begin() + 280, lengths.end(), uint8_t{8});
    literals.Build(lengths.data(), 288);
    literals.BuildLiteralSkips(kLengthExtraBits.data());
    std::array<uint8_t, 30> distanceLengths;
    distanceLengths.fill(5);
    distances.Build(distanceLengths.data(), 30);
    distances.BuildDistanceSkips(kDistanceExtraBits.data());
}

// A distance code and its extra bits; the reader holds at least 28 bits.
inline bool SkipDistance(BitReader& in, const HuffmanDecoder& distances)
{
    const uint8_t skip = distances.Skip(in);
    if (skip != 0) {
        in.Drop(skip & 31);
        return true;
    }
    const int distance = distances.Decode(in);
    if (distance < 0 || distance > 29)
        return false;
    in.Drop(kDistanceExtraBits[static_cast<size_t>(distance)]);
    return true;
}

inline bool WalkCodesLocal(BitReader& in, const HuffmanDecoder& literals, const HuffmanDecoder& distances)
{
    for (;;) {
        // After a refill 56 bits hold three runs of literals (12 bits at most each) and a
        // length code with its extra bits (17 at most).
        in.Refill();
        if (in.Overrun())
            return false;
        uint8_t skip = literals.Skip(in);
        for (int k = 0; k < 3 && (skip & 0xE0) == HuffmanDecoder::kSkipLiterals; ++k) {
            in.Drop(skip & 31);
            skip = literals.Skip(in);
        }
        switch (skip & 0xE0) {
        case HuffmanDecoder::kSkipLiterals: continue;
        case HuffmanDecoder::kSkipLength:
            in.Drop(skip & 31);
            in.Refill();
            if (!SkipDistance(in, distances))
                return false;
            continue;
        case HuffmanDecoder::kSkipEnd: in.Drop(skip & 31); return !in.Overrun();
        default: break;
        }
        // A code longer than the table: decoded bit by bit.
        in.Refill();
        const int symbol = literals.Decode(in);
        if (symbol < 0 || symbol > 285)
            return false;
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return !in.Overrun();
        in.Drop(kLengthExtraBits[static_cast<size_t>(symbol - 257)]);
        if (!SkipDistance(in, distances))
            return false;
    }
}

// The reader is copied in and out: a local one stays in registers, where one behind a
// reference would be reloaded after every table load (byte loads may alias it).
bool WalkCodes(BitReader& reader, const HuffmanDecoder& literals, const HuffmanDecoder& distances)
{
    BitReader in = reader;
    const bool ok = WalkCodesLocal(in, literals, distances);
    reader = in;
    return ok;
}

} // namespace

size_t OpenDeflateStreamEnd(uint8_t* stream, size_t size)
{
    BitReader in(stream, size);
    HuffmanDecoder literals, distances;
    size_t finalHeader = 0;
    for (bool final = false; !final;) {
        finalHeader = in.Position();
        const uint32_t header = in.Read(3);
        if (in.Overrun())
            return 0;
        final = (header & 1) != 0;
        switch (header >> 1) {
        case 0: {
            in.AlignToByte();
            const uint32_t len = in.Read(16), nlen = in.Read(16);
            if (in.Overrun() || (len ^ nlen) != 0xFFFF || !in.SkipBytes(len))
                return 0;
            break;
        }
        case 1:
            FixedCodes(literals, distances);
            if (!WalkCodes(in, literals, distances))
                return 0;
            break;
        case 2:
            if (!ReadDynamicCodes(in, literals, distances) || !WalkCodes(in, literals, distances))
                return 0;
            break;
        default: return 0;
        }
    }
    const size_t end = in.Position();
    if ((end + 7) / 8 != size)
        return 0; // bytes after the stream

    return Reopen(stream, size, finalHeader, end);
}

size_t OpenFreshDeflateStreamEnd(uint8_t* stream, size_t size)
{
    // A final dynamic block first is the only block. It ends with its end-of-block code,
    // followed by at most seven bits of 0: where exactly one place in the last bits fits
    // that, the stream ends there.
    if (size > 0 && (stream[0] & 7) == 0b101) {
        BitReader in(stream, size);
        (void)in.Read(3);
        CodeLengths lengths{};
        int literalCount = 0, distanceCount = 0;
        if (ReadCodeLengths(in, lengths, literalCount, distanceCount)) {
            const StreamCode endCode = CodeOf(lengths.data(), literalCount, 256);
            const size_t codesStart = in.Position();
            size_t end = 0;
            int fits = 0;
            for (int pad = 0; pad < 8 && endCode.length != 0; ++pad) {
                const size_t at = 8 * size - static_cast<size_t>(pad);
                if (at < codesStart + static_cast<size_t>(endCode.length))
                    break;
                if ((pad == 0 || stream[size - 1] >> (8 - pad) == 0) &&
                    BitsAt(stream, at - static_cast<size_t>(endCode.length), endCode.length) == endCode.bits) {
                    end = at;
                    ++fits;
                }
            }
            if (fits == 1)
                return Reopen(stream, size, 0, end);
        }
    }
    return OpenDeflateStreamEnd(stream, size);
}

} // namespace mivo
