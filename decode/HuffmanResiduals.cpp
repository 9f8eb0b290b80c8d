// Huffman residual decoding: code tables into 65,536-entry lookups, then the sequences of
// the data stream, each residual added with saturation.
#include "HuffmanResiduals.h"

#include "TargetClones.h"
#include "YccPlanes.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#if MIVO_X86_VECTORS
#include <immintrin.h>
#endif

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

// Adds a run of decoded residuals to the samples they belong to, with saturation. The
// codes are decoded into a small buffer first and added here in bulk, many at a time.
void AddResidualsPlain(uint8_t* samples, const int8_t* residuals, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        samples[i] = AddSaturated(samples[i], residuals[i]);
}

#if MIVO_X86_VECTORS
// Saturating unsigned arithmetic does the clamping: add the positive residuals, subtract
// the magnitudes of the negative ones (-128 becomes 128 as a byte, as it should).
MIVO_TARGET("avx2") void AddResidualsAvx2(uint8_t* samples, const int8_t* residuals, int32_t n)
{
    const __m256i zero = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(residuals + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
        const __m256i up = _mm256_max_epi8(r, zero);
        const __m256i down = _mm256_sub_epi8(zero, _mm256_min_epi8(r, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i),
                            _mm256_subs_epu8(_mm256_adds_epu8(s, up), down));
    }
    AddResidualsPlain(samples + i, residuals + i, n - i);
}

// SSE2 is part of every x86-64 processor.
void AddResidualsSse2(uint8_t* samples, const int8_t* residuals, int32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residuals + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const __m128i positive = _mm_cmpgt_epi8(r, zero);
        const __m128i up = _mm_and_si128(r, positive);
        const __m128i down = _mm_andnot_si128(positive, _mm_sub_epi8(zero, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), _mm_subs_epu8(_mm_adds_epu8(s, up), down));
    }
    AddResidualsPlain(samples + i, residuals + i, n - i);
}

using AddResidualsFn = void (*)(uint8_t*, const int8_t*, int32_t);
AddResidualsFn ChooseAddResiduals()
{
    return MIVO_CPU_HAS("avx2") ? AddResidualsAvx2 : AddResidualsSse2;
}

void AddResiduals(uint8_t* samples, const int8_t* residuals, int32_t n)
{
    static const AddResidualsFn add = ChooseAddResiduals();
    add(samples, residuals, n);
}
#else
void AddResiduals(uint8_t* samples, const int8_t* residuals, int32_t n)
{
    AddResidualsPlain(samples, residuals, n);
}
#endif

// A front table: the lookup table seen through the next 12 bits, small enough for the
// first-level cache. The decoding loop is bound by each lookup waiting for the one
// before, so a lookup that stays in that cache, and one that decodes up to three short
// codes at once, is what makes it fast. Where the 12 bits do not settle the answer, a
// slot sends the lookup on to the full table, so every result is the full table's.
//
// A slot is one 32-bit word: the residuals of the codes in its three low bytes (so that
// one store puts them all in place), the bits of the codes together in bits 24..27, and
// the number of codes (1..3) in bits 28..29; 0 sends the lookup on.
constexpr int kFrontBits = 12;
constexpr int kMaxFrontCodes = 3;
using FrontTable = std::array<uint32_t, 1 << kFrontBits>;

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
    constexpr size_t kAllOnes = (size_t{1} << kFrontBits) - 1;
    for (size_t slot = 0; slot < front.size(); ++slot) {
        front[slot] = 0;
        // All ones may begin a sync, which only the full 16 bits tell apart.
        if (slot == kAllOnes || !settled[kFrontBits][slot])
            continue;
        const HuffmanEntry a = full[slot << (16 - kFrontBits)];
        if (a.length > kFrontBits)
            continue;
        uint32_t values = static_cast<uint8_t>(a.value);
        int used = a.length;
        int count = 1;
        // A further code is taken only when the bits left over settle it, contain a 0
        // (so they cannot start a sync), and it fits in the slot's bits. A code of length
        // 0 (an index no code covers) goes alone, as it takes no bits.
        while (count < kMaxFrontCodes && used > 0 && used < kFrontBits) {
            const int rest = kFrontBits - used;
            const size_t prefix = slot & ((size_t{1} << rest) - 1);
            if (prefix == (size_t{1} << rest) - 1 || !settled[rest][prefix])
                break;
            const HuffmanEntry b = full[prefix << (16 - rest)];
            if (b.length == 0 || b.length > rest)
                break;
            values |= static_cast<uint32_t>(static_cast<uint8_t>(b.value)) << (8 * count);
            used += b.length;
            ++count;
        }
        front[slot] = values | static_cast<uint32_t>(used) << 24 | static_cast<uint32_t>(count) << 28;
    }
}

// Codes decoded before they are added to the planes.
constexpr int32_t kRunCodes = 2048;

// The hot loop: codes of one sequence while at least eight stream bytes remain and the
// end of the planes is not near, with the register in locals. Stops at the sixteen 1
// bits of a sync, or near either end, where the careful loop takes over with every
// check of its own. No check here is needed for the planes: a run never reaches within
// kMaxFrontCodes x 3 codes of their end.
void DecodeCodesFast(BitRegister& bits, const FrontTable& front, const HuffmanLookupTable& table, uint8_t* planes,
                       int64_t& pos, int64_t end)
{
    BitRegister::Raw r = bits.Take();
    alignas(64) int8_t residuals[kRunCodes + 4];
    int32_t n = 0;
    constexpr int32_t kPerRefill = 3 * kMaxFrontCodes;
    bool atSync = false;
    for (;;) {
        if (n > kRunCodes - kPerRefill) {
            assert(pos + n <= end);
            AddResiduals(planes + pos, residuals, n);
            pos += n;
            n = 0;
        }
        if (r.end - r.p < 8 || end - pos - n < kPerRefill)
            break;
        // After a refill at least 56 bits are valid; each step below takes at most 12,
        // and the full table's at most 16, so every lookup sees 16 valid bits.
        BitRegister::RefillFast(r.reg, r.n, r.p);
        bool slow = false;
        for (int k = 0; k < 3; ++k) {
            const uint32_t e = front[r.reg >> (64 - kFrontBits)];
            if (e == 0) {
                slow = true;
                break;
            }
            std::memcpy(residuals + n, &e, 4); // the fourth byte is overwritten or unused
            n += static_cast<int32_t>(e >> 28);
            const int length = static_cast<int>((e >> 24) & 15);
            r.reg <<= length;
            r.n -= length;
        }
        if (!slow)
            continue;
        const auto index = static_cast<uint32_t>(r.reg >> 48);
        if (index == 0xFFFF) {
            atSync = true;
            break;
        }
        residuals[n++] = table[index].value;
        r.reg <<= table[index].length;
        r.n -= table[index].length;
    }
    assert(n == 0 || pos + n <= end);
    if (n > 0) // pos itself may lie past the planes when a sequence starts there
        AddResiduals(planes + pos, residuals, n);
    pos += n;
    bits.Restore(r);
    if (!atSync)
        bits.Consume(0); // tops the register up again, as the careful loop expects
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
        if (bits.FarFromEnd())
            DecodeCodesFast(bits, front, table, planes, p, end);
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
