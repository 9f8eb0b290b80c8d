// Image pack writer for tests.
#include "PackWriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <stdexcept>

namespace mivo::testpack {
namespace {

constexpr int32_t kSector = 2048;

// Each level doubles both sides: level 1 is 192 x 128, level 3 is 768 x 512 and level 5 is 3072 x
// 2048.
int32_t LevelWidth(int level) { return 192 << (level - 1); }
int32_t LevelHeight(int level) { return 128 << (level - 1); }

// Mixes position and seed in 32-bit arithmetic that wraps, so the same seed gives the same grain
// on every run.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

uint8_t ToByte(double v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// The scene, u and v from 0 to 1 across the stored picture.
double SceneLuma(double u, double v, uint32_t seed)
{
    const double horizon = 0.55 + 0.05 * std::sin(6.0 * u + seed);
    double y = v < horizon ? 200.0 - 90.0 * v : 120.0 - 60.0 * (v - horizon) + 18.0 * std::sin(40.0 * u) * (v - horizon);
    const double du = u - 0.72, dv = v - 0.25;
    const double d = std::sqrt(du * du + dv * dv);
    // A logistic edge: about 50 is added well inside radius 0.08, 25 right on it and almost
    // nothing outside.
    y += 50.0 / (1.0 + std::exp((d - 0.08) * 120.0)); // soft disc
    // Replaces the value instead of adding to it, so the sharp steps between 60 and 90 survive
    // whatever lies behind.
    if (u > 0.15 && u < 0.32 && v > 0.35 && v < 0.8)  // hard-edged building
        y = 60.0 + 30.0 * ((static_cast<int>(v * 40) + static_cast<int>(u * 60)) % 2);
    return y;
}

double SceneC1(double u, double v) { return v < 0.55 ? 175.0 - 20.0 * v : 140.0 - 15.0 * u; }
double SceneC2(double u, double v) { return v < 0.55 ? 125.0 + 10.0 * u : 150.0 + 12.0 * v; }

} // namespace

// Rows are stored in groups of 3 x width bytes: two luma rows, then half a row of C1 and half a
// row of C2. Level 1 thus takes 192 x 128 x 3 / 2 = 36864 bytes.
Planes MakeBlankPlanes(int level, uint8_t y, uint8_t c1, uint8_t c2)
{
    Planes p{LevelWidth(level), LevelHeight(level), {}};
    p.bytes.resize(static_cast<size_t>(p.width) * p.height * 3 / 2);
    for (int32_t g = 0; g < p.height / 2; ++g) {
        uint8_t* group = p.bytes.data() + static_cast<size_t>(g) * 3 * p.width;
        std::fill_n(group, 2 * p.width, y);
        std::fill_n(group + 2 * p.width, p.width / 2, c1);
        std::fill_n(group + 2 * p.width + p.width / 2, p.width / 2, c2);
    }
    return p;
}

Planes MakePhotoPlanes(int level, uint32_t seed)
{
    Planes p = MakeBlankPlanes(level);
    const double w = p.width, h = p.height;
    for (int32_t r = 0; r < p.height; ++r) {
        for (int32_t x = 0; x < p.width; ++x) {
            // The remainder is made signed before 6 is taken off, giving -6 to 6. The level is
            // part of the hash seed, so doubling a lower level does not predict this grain and
            // residuals are left to code.
            const double grain = static_cast<int>(Hash(x, r, seed + level) % 13) - 6;
            p.Luma(r, x) = ToByte(SceneLuma((x + 0.5) / w, (r + 0.5) / h, seed) + grain);
        }
    }
    for (int32_t k = 0; k < p.height / 2; ++k) {
        for (int32_t x = 0; x < p.width / 2; ++x) {
            // The centre of the 2 x 2 luma samples that one chroma sample covers, so colour and
            // luma edges line up.
            const double u = (2 * x + 1) / w, v = (2 * k + 1) / h;
            const double grain = static_cast<int>(Hash(x, k, seed * 7 + level) % 5) - 2;
            p.C1(k, x) = ToByte(SceneC1(u, v) + grain);
            p.C2(k, x) = ToByte(SceneC2(u, v) - grain);
        }
    }
    return p;
}

// Source samples land on even rows and columns, and the samples between them are averages of their
// neighbours. The width must be that of a level, since the search for the level stops only on an
// exact match.
Planes ReferenceDouble(const Planes& lower)
{
    Planes src = lower;
    const int level = [&] {
        int l = 1;
        while (LevelWidth(l) != lower.width)
            ++l;
        return l + 1;
    }();
    Planes dst = MakeBlankPlanes(level);
    auto doublePlane = [](int n, int m, auto get, auto set) {
        for (int r = 0; r < m; ++r) {
            for (int x = 0; x < n; ++x) {
                // Neighbours past the right or bottom edge repeat the last sample. The averages
                // drop their fraction: a = 10, b = 13, c = 20, e = 30 gives 10 and 11 above 15 and
                // 18.
                const int a = get(r, x), b = get(r, std::min(x + 1, n - 1)), c = get(std::min(r + 1, m - 1), x),
                          e = get(std::min(r + 1, m - 1), std::min(x + 1, n - 1));
                set(2 * r, 2 * x, a);
                set(2 * r, 2 * x + 1, (a + b) / 2);
                set(2 * r + 1, 2 * x, (a + c) / 2);
                set(2 * r + 1, 2 * x + 1, (a + b + c + e) / 4);
            }
        }
    };
    doublePlane(
        src.width, src.height, [&](int r, int x) { return src.Luma(r, x); },
        [&](int r, int x, int v) { dst.Luma(r, x) = static_cast<uint8_t>(v); });
    doublePlane(
        src.width / 2, src.height / 2, [&](int r, int x) { return src.C1(r, x); },
        [&](int r, int x, int v) { dst.C1(r, x) = static_cast<uint8_t>(v); });
    doublePlane(
        src.width / 2, src.height / 2, [&](int r, int x) { return src.C2(r, x); },
        [&](int r, int x, int v) { dst.C2(r, x) = static_cast<uint8_t>(v); });
    return dst;
}

// Appends the low `count` bits and stores each byte as it fills. After 3 bits 101, eight 1 bits
// store 0xBF and leave 111 pending.
void BitWriter::Put(uint32_t bits, int count)
{
    if (count < 0 || count > 32)
        throw std::invalid_argument("BitWriter::Put takes 0 to 32 bits");
    // Higher bits of the argument are cut off, or they would overwrite bits already pending in the
    // accumulator.
    const uint64_t mask = count >= 32 ? 0xFFFFFFFFu : (1ull << count) - 1;
    m_acc = (m_acc << count) | (bits & mask);
    m_accBits += count;
    while (m_accBits >= 8) {
        m_accBits -= 8;
        // Bits already stored stay above m_accBits in the accumulator; the cast to a byte drops
        // them.
        m_bytes.push_back(static_cast<uint8_t>(m_acc >> m_accBits));
    }
}

// Leaves the writer unchanged, so more bits can follow. Pending bits move to the top of the last
// byte: 111 becomes 0xE0.
std::vector<uint8_t> BitWriter::Bytes() const
{
    std::vector<uint8_t> out = m_bytes;
    if (m_accBits > 0)
        out.push_back(static_cast<uint8_t>(m_acc << (8 - m_accBits)));
    return out;
}

// Goes in at the current bit position without padding, so a sync may straddle bytes.
void BitWriter::PutSync()
{
    Put(0xFFFF, 16);
    Put(0xFE, 8);
}

// Two bits of channel, 13 of row and a closing 0 bit: channel 2, row 6 gives 0x800C. Put masks
// each field, so rows must stay below 8192.
void BitWriter::PutHeader(int channel, int row)
{
    Put(static_cast<uint32_t>(channel), 2);
    Put(static_cast<uint32_t>(row), 13);
    Put(0, 1);
}

// Finds code lengths from a Huffman tree, flattens the weights until no length exceeds 16, then
// hands out words in canonical order. Frequencies are indexed by the residual's byte, so -1 is
// counted at 255. At least one must be non-zero, or the entries come out empty and EncodeTable
// throws.
HuffmanCode BuildHuffmanCode(const std::array<uint64_t, 256>& frequencies)
{
    // Symbols 0..255 are values; 256 is a reserved symbol that takes the all-ones word.
    constexpr int kReserved = 256;
    std::vector<int> symbols;
    for (int s = 0; s < 256; ++s)
        if (frequencies[s] > 0)
            symbols.push_back(s);
    symbols.push_back(kReserved);

    std::vector<uint64_t> freq(257, 0);
    for (int s = 0; s < 256; ++s)
        freq[s] = frequencies[s];
    // The lowest weight in use, so the reserved word costs little. It also gives a lone value a
    // partner, and with it a length of 1 instead of 0.
    freq[kReserved] = 1;

    std::vector<int> length(257, 0);
    for (;;) {
        // Huffman tree over the symbols; length = depth.
        struct Node {
            uint64_t weight;
            int id;
        };
        // Lightest node on top; ties go to the lower id, which keeps the code the same from run to
        // run.
        auto cmp = [](const Node& a, const Node& b) { return a.weight != b.weight ? a.weight > b.weight : a.id > b.id; };
        std::priority_queue<Node, std::vector<Node>, decltype(cmp)> heap(cmp);
        // n leaves need n - 1 inner nodes, so 2n slots are enough. The root keeps -1, which ends
        // the depth count below.
        std::vector<int> parent(symbols.size() * 2, -1);
        for (size_t i = 0; i < symbols.size(); ++i)
            heap.push({freq[symbols[i]], static_cast<int>(i)});
        int next = static_cast<int>(symbols.size());
        while (heap.size() > 1) {
            const Node a = heap.top();
            heap.pop();
            const Node b = heap.top();
            heap.pop();
            parent[a.id] = parent[b.id] = next;
            heap.push({a.weight + b.weight, next++});
        }
        int longest = 0;
        for (size_t i = 0; i < symbols.size(); ++i) {
            int d = 0;
            for (int n = static_cast<int>(i); parent[n] >= 0; n = parent[n])
                ++d;
            length[symbols[i]] = d;
            longest = std::max(longest, d);
        }
        if (longest <= 16)
            break;
        // Halving narrows the gap between common and rare values, and the floor of 1 keeps each
        // symbol in the tree. The loop ends because at worst all weights reach 1, where 257
        // symbols need no more than 9 bits.
        for (int s : symbols)
            freq[s] = std::max<uint64_t>(1, freq[s] >> 1);
    }

    // The reserved symbol must sit last among the longest codes, so it gets the
    // all-ones word: swap lengths with a longest value if need be (the sum stays).
    const int longest = *std::max_element(length.begin(), length.end());
    if (length[kReserved] != longest) {
        for (int s : symbols)
            if (length[s] == longest) {
                std::swap(length[s], length[kReserved]);
                break;
            }
    }
    std::vector<int> order = symbols;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (length[a] != length[b])
            return length[a] < length[b];
        // Within one length the reserved symbol sorts last; as its length is also the longest, it
        // is last overall.
        if ((a == kReserved) != (b == kReserved))
            return b == kReserved;
        return a < b;
    });

    HuffmanCode result;
    uint32_t code = 0;
    int previous = length[order.front()];
    for (int s : order) {
        // Lengths 1, 2, 2 give the words 0, 10 and 11. The lengths come from a full binary tree,
        // so the last word is all ones, and that one goes to the reserved symbol.
        code <<= (length[s] - previous);
        previous = length[s];
        if (s != kReserved) {
            result.byValue[s] = {static_cast<uint16_t>(code), length[s]};
            // The table wants the word at the top of 16 bits: 10 with length 2 is stored as length
            // byte 1 and code 0x8000.
            result.entries.push_back({static_cast<uint8_t>(length[s] - 1), static_cast<uint16_t>(code << (16 - length[s])),
                                      static_cast<int8_t>(static_cast<uint8_t>(s))});
        }
        ++code;
    }
    return result;
}

// The count is stored less one so that 256 entries fit in a byte, which is why an empty table is
// refused. A full table takes 1 + 256 x 4 = 1025 bytes.
std::vector<uint8_t> EncodeTable(std::span<const TableEntry> entries)
{
    if (entries.empty() || entries.size() > 256)
        throw std::invalid_argument("a code table holds 1 to 256 entries");
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(entries.size() - 1));
    for (const TableEntry& e : entries) {
        out.push_back(e.lengthByte);
        out.push_back(static_cast<uint8_t>(e.code >> 8));
        out.push_back(static_cast<uint8_t>(e.code));
        out.push_back(static_cast<uint8_t>(e.value));
    }
    return out;
}

// Offsets count from the start of the region, and PlainDecode reads tables and stream at the same
// places. Tables follow one another without gaps.
std::vector<uint8_t> MakeRegion(bool is16Base, std::span<const std::vector<uint8_t>> tables,
                                std::span<const uint8_t> stream)
{
    const size_t tableOffset = is16Base ? 0x6000 : 0x2000;
    const size_t streamOffset = is16Base ? 0x7000 : 0x2800;
    std::vector<uint8_t> region(tableOffset, 0);
    for (const auto& t : tables)
        region.insert(region.end(), t.begin(), t.end());
    // Has to come before the resize below, which would otherwise cut the tables short without
    // notice.
    if (region.size() > streamOffset)
        throw std::invalid_argument("code tables overrun the data stream");
    region.resize(streamOffset, 0);
    region.insert(region.end(), stream.begin(), stream.end());
    // Rounds up to whole sectors: 0x2800 bytes plus a stream of 1 byte is 10241, which becomes
    // 12288.
    region.resize((region.size() + kSector - 1) / kSector * kSector, 0);
    return region;
}

PackBuilder::PackBuilder(int32_t length) : m_bytes(static_cast<size_t>(length), 0)
{
    static constexpr uint8_t kSig[8] = {0x50, 0x43, 0x44, 0x5F, 0x49, 0x50, 0x49, 0x00};
    if (length >= 2048 + 8)
        std::copy(std::begin(kSig), std::end(kSig), m_bytes.begin() + 2048);
}

// One block of 512 bytes per level, level 1 at 0xE00 and level 5 at 0x1600. The pointer goes stale
// when the pack grows, so fetch it again after appending.
uint8_t* PackBuilder::Descriptor(int level)
{
    return m_bytes.data() + 0xC00 + 512 * level;
}

void PackBuilder::SetOrientation(int level, uint8_t code)
{
    Descriptor(level)[2] = code;
}

// Takes levels 1 to 3 only, and the pack must already reach the end of the planes, as nothing is
// grown here.
void PackBuilder::SetStoredPlanes(int level, const Planes& planes)
{
    static constexpr size_t kOffsets[4] = {0, 0x2000, 0xB800, 0x30000};
    std::copy(planes.bytes.begin(), planes.bytes.end(), m_bytes.begin() + static_cast<ptrdiff_t>(kOffsets[level]));
}

namespace {

// Stores the sector number as 16 bits, high byte first: offset 0xC0000 is sector 384, stored as 01
// 80.
void PutSector(uint8_t* at, size_t offset)
{
    const size_t sector = offset / kSector;
    at[0] = static_cast<uint8_t>(sector >> 8);
    at[1] = static_cast<uint8_t>(sector);
}

} // namespace

// Call this before Append16BaseRegion: the first resize sets the pack to exactly 0xC0000 bytes and
// would drop a region already behind that point. With the start fixed, only the sector after the
// end is recorded.
void PackBuilder::Append4BaseRegion(std::span<const uint8_t> region)
{
    m_bytes.resize(0xC0000, 0);
    m_bytes.insert(m_bytes.end(), region.begin(), region.end());
    m_bytes.resize((m_bytes.size() + kSector - 1) / kSector * kSector, 0);
    PutSector(Descriptor(4) + 3, m_bytes.size());
}

void PackBuilder::Append16BaseRegion(std::span<const uint8_t> region)
{
    m_bytes.resize((m_bytes.size() + kSector - 1) / kSector * kSector, 0);
    // Written before the insert, while the size is still the start of the region; the second call
    // records the sector just past its end.
    PutSector(Descriptor(5) + 3, m_bytes.size());
    m_bytes.insert(m_bytes.end(), region.begin(), region.end());
    m_bytes.resize((m_bytes.size() + kSector - 1) / kSector * kSector, 0);
    PutSector(Descriptor(5) + 5, m_bytes.size());
}

// Each row gets its own sync and header. The code must have been built from frequencies that cover
// these rows, since a value without a code has length 0 and would write nothing.
void EncodePlaneRows(BitWriter& out, const HuffmanCode& code, int channel, const std::vector<std::vector<int8_t>>& rows,
                     int rowStep)
{
    for (size_t r = 0; r < rows.size(); ++r) {
        out.PutSync();
        out.PutHeader(channel, static_cast<int>(r) * rowStep);
        for (int8_t v : rows[r]) {
            const Code& c = code.byValue[static_cast<uint8_t>(v)];
            out.Put(c.bits, c.length);
        }
    }
}

namespace {

using Rows = std::vector<std::vector<int8_t>>;

// Residuals that take `doubled` towards `target` for one plane, applied to `result`.
template <typename GetTarget, typename GetDoubled, typename Set>
Rows Residuals(int n, int m, GetTarget target, GetDoubled doubled, Set result, std::array<uint64_t, 256>& freq)
{
    // `doubled` must read from a copy that `result` does not write to, so the prediction stays
    // what the decoder starts from.
    Rows rows(static_cast<size_t>(m), std::vector<int8_t>(static_cast<size_t>(n)));
    for (int r = 0; r < m; ++r) {
        for (int x = 0; x < n; ++x) {
            const int d = doubled(r, x);
            // A residual has to fit in a signed byte. With target 250 and doubled 100 it is cut
            // from 150 to 127, and the expected sample becomes 227, not 250.
            const int v = std::clamp(target(r, x) - d, -128, 127);
            rows[r][x] = static_cast<int8_t>(v);
            result(r, x, std::clamp(d + v, 0, 255));
            ++freq[static_cast<uint8_t>(v)];
        }
    }
    return rows;
}

// A row number equal to the height lies one past the last row; PlainDecode stops there without a
// message.
void CloseStream(BitWriter& out, int height)
{
    out.PutSync();
    out.PutHeader(0, height);
}

} // namespace

// Stores levels 1 to 3 as they are and builds 4 and 5 as residuals over the doubled level below,
// keeping in `expected` what decoding gives at each step.
PhotoPack MakePhotoPack(const PhotoPackOptions& options)
{
    const int top = std::clamp(options.highestLevel, 1, 5);
    // Each length is where that level's planes end, for instance 0x2000 + 0x9000 = 0xB000 for
    // level 1.
    static constexpr int32_t kLengths[4] = {0, 0xB000, 0x2F800, 0xC0000};
    PackBuilder pack(kLengths[std::min(top, 3)]);
    PhotoPack result;
    for (int level = 1; level <= std::min(top, 3); ++level) {
        result.expected[level] = MakePhotoPlanes(level, options.seed);
        pack.SetStoredPlanes(level, result.expected[level]);
    }
    // Only the levels the pack holds: a non-zero descriptor would make level 4 or 5 present.
    for (int level = 1; level <= top; ++level)
        pack.SetOrientation(level, options.orientation);

    if (top >= 4) {
        Planes target = MakePhotoPlanes(4, options.seed);
        // Only luma is corrected at this level, so the expected chroma stays as doubled.
        Planes out = ReferenceDouble(result.expected[3]);
        Planes doubled = out;
        std::array<uint64_t, 256> freq{};
        const Rows rows = Residuals(
            out.width, out.height, [&](int r, int x) { return target.Luma(r, x); },
            [&](int r, int x) { return doubled.Luma(r, x); },
            [&](int r, int x, int v) { out.Luma(r, x) = static_cast<uint8_t>(v); }, freq);
        const HuffmanCode code = BuildHuffmanCode(freq);
        BitWriter stream;
        EncodePlaneRows(stream, code, 0, rows, 1);
        CloseStream(stream, out.height);
        const std::vector<std::vector<uint8_t>> tables = {EncodeTable(code.entries)};
        pack.Append4BaseRegion(MakeRegion(false, tables, stream.Bytes()));
        result.expected[4] = std::move(out);
    }
    if (top >= 5) {
        Planes target = MakePhotoPlanes(5, options.seed);
        // Starts from the rebuilt level 4 and not from its photo, because saturated residuals and
        // doubled chroma make the two differ and a decoder has only the former.
        Planes out = ReferenceDouble(result.expected[4]);
        Planes doubled = out;
        std::array<uint64_t, 256> fy{}, f1{}, f2{};
        const int w = out.width, h = out.height;
        const Rows ly = Residuals(
            w, h, [&](int r, int x) { return target.Luma(r, x); }, [&](int r, int x) { return doubled.Luma(r, x); },
            [&](int r, int x, int v) { out.Luma(r, x) = static_cast<uint8_t>(v); }, fy);
        const Rows l1 = Residuals(
            w / 2, h / 2, [&](int r, int x) { return target.C1(r, x); }, [&](int r, int x) { return doubled.C1(r, x); },
            [&](int r, int x, int v) { out.C1(r, x) = static_cast<uint8_t>(v); }, f1);
        const Rows l2 = Residuals(
            w / 2, h / 2, [&](int r, int x) { return target.C2(r, x); }, [&](int r, int x) { return doubled.C2(r, x); },
            [&](int r, int x, int v) { out.C2(r, x) = static_cast<uint8_t>(v); }, f2);
        const HuffmanCode cy = BuildHuffmanCode(fy), c1 = BuildHuffmanCode(f1), c2 = BuildHuffmanCode(f2);
        BitWriter stream;
        EncodePlaneRows(stream, cy, 0, ly, 1);
        // Chroma rows carry luma row numbers, hence the step of 2: C1 row 3 is sent as row 6.
        EncodePlaneRows(stream, c1, 2, l1, 2);
        EncodePlaneRows(stream, c2, 3, l2, 2);
        CloseStream(stream, h);
        // Luma, C1, C2: PlainDecode picks its table by this order.
        const std::vector<std::vector<uint8_t>> tables = {EncodeTable(cy.entries), EncodeTable(c1.entries),
                                                          EncodeTable(c2.entries)};
        pack.Append16BaseRegion(MakeRegion(true, tables, stream.Bytes()));
        result.expected[5] = std::move(out);
    }
    // Empties the builder, so it comes after the last append.
    result.bytes = std::move(pack.Bytes());
    return result;
}

} // namespace mivo::testpack
