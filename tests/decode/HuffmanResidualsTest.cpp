// Huffman residuals: table reading, saturation, where sequences go, the end of the planes,
// channel and sync errors, and regions that end too soon. Every region and planes buffer
// is a vector of exactly its size, so a read or write past either end is caught.
#include "DecodeTestSupport.h"
#include "HuffmanResiduals.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace mivo {
namespace {

using testpack::BitWriter;
using testpack::TableEntry;
using Tables = std::vector<std::vector<uint8_t>>;

// W <= 1536 takes the 4Base layout, anything wider the 16Base one.
struct Layout {
    const char* name;
    int32_t W, H;
    bool is16Base;

    // Widening to 64 bits before multiplying keeps the product from overflowing int32_t. The two
    // layouts here give 8 * 4 * 3 / 2 = 48 and 1600 * 4 * 3 / 2 = 9600 bytes.
    int64_t PlanesSize() const { return int64_t{W} * H * 3 / 2; }
    int32_t StreamOffset() const { return is16Base ? k16BaseStreamOffset : k4BaseStreamOffset; }
    int32_t TableOffset() const { return is16Base ? k16BaseTableOffset : k4BaseTableOffset; }
};
// Both layouts have four rows. The planes interleave two luma rows with one row's width of chroma,
// so luma rows 0 to 3 start at 0, 8, 24 and 32 here, and at 0, 1600, 4800 and 6400 in the wide
// layout.
constexpr Layout k4Base{"4Base", 8, 4, false};
constexpr Layout k16Base{"16Base", 1600, 4, true};

// A table entry for a code of `length` bits, given right-aligned.
TableEntry Entry(int length, uint16_t bits, int value)
{
    // The table holds the length less one and the code left-aligned in 16 bits, so Entry(2, 0b10,
    // -1) becomes {1, 0x8000, -1}. The length must be 1 to 16, as a longer one would shift by a
    // negative count; cases that need length 17 build a TableEntry directly.
    return {static_cast<uint8_t>(length - 1), static_cast<uint16_t>(bits << (16 - length)), static_cast<int8_t>(value)};
}

std::vector<uint8_t> Table(std::initializer_list<TableEntry> entries)
{
    return testpack::EncodeTable(std::vector<TableEntry>(entries));
}

// '0' adds 1 to luma, 2 to chroma 1 and 3 to chroma 2; '10' takes 1 from luma.
Tables StandardTables(const Layout& layout)
{
    // The luma table leaves every index starting with '11' without a code. UncoveredCode and the
    // sync cases depend on that gap, so adding a code there changes what they test.
    Tables t = {Table({Entry(1, 0b0, 1), Entry(2, 0b10, -1)})};
    if (layout.is16Base) {
        t.push_back(Table({Entry(1, 0b0, 2)}));
        t.push_back(Table({Entry(1, 0b0, 3)}));
    }
    return t;
}

// Builds a stream bit by bit. The writing methods return the stream itself so that calls can be
// chained, and nothing is checked, which lets the tests write broken syncs and headers with Bits.
struct Stream {
    BitWriter bits;

    Stream& Sequence(int channel, int row)
    {
        // The order is fixed: the sync comes first, then the header naming the channel and row. No
        // alignment is done before the sync, so it starts at whatever bit the previous code ended
        // on.
        bits.PutSync();
        bits.PutHeader(channel, row);
        return *this;
    }
    Stream& Codes(int length, uint16_t code, int count)
    {
        for (int i = 0; i < count; ++i)
            bits.Put(code, length);
        return *this;
    }
    Stream& Zeros(int count) { return Codes(1, 0, count); } // '0' codes
    Stream& Bits(uint32_t value, int count)
    {
        bits.Put(value, count);
        return *this;
    }
    // A header whose row equals the height, one past the last row, ends decoding. The channel does
    // not matter there, as the ClosingHeaderChannelIgnored case shows.
    Stream& Close(const Layout& layout) { return Sequence(0, layout.H); }
    Stream& ZeroBytes(int count) // bytes the decoder must not get to
    {
        for (int i = 0; i < count; ++i)
            bits.Put(0, 8);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return bits.Bytes(); }
};

// Tables and stream laid out as a region that ends right after the stream.
std::vector<uint8_t> ExactRegion(const Layout& layout, const Tables& tables, const std::vector<uint8_t>& stream)
{
    const std::vector<uint8_t> padded = testpack::MakeRegion(layout.is16Base, tables, stream);
    // MakeRegion returns more bytes than the stream needs, so the copy stops at the stream offset
    // plus the stream size. Without this cut a read past the end would land in padding and go
    // unnoticed.
    return std::vector<uint8_t>(padded.begin(), padded.begin() + layout.StreamOffset() + stream.size());
}

struct Result {
    std::vector<uint8_t> planes;
    std::vector<std::string> messages;
};

// Runs the decoder on its own copy of the planes, taken by value, so the caller's vector still
// holds the starting samples for comparison. Both the changed planes and the recorded messages
// come back, since most tests check the two together.
Result Decode(const Layout& layout, const std::vector<uint8_t>& region, std::vector<uint8_t> planes)
{
    test::RecordingReporter reporter;
    AddHuffmanResiduals(region.data(), static_cast<int32_t>(region.size()), planes.data(),
                        static_cast<int32_t>(planes.size()), layout.W, layout.H, reporter);
    return {std::move(planes), std::move(reporter.messages)};
}

std::vector<uint8_t> Filled(const Layout& layout, uint8_t value)
{
    return std::vector<uint8_t>(static_cast<size_t>(layout.PlanesSize()), value);
}

// The planes after adding `delta` to `count` bytes from `first` (no saturation needed).
std::vector<uint8_t> Added(std::vector<uint8_t> planes, int64_t first, int64_t count, int delta)
{
    // The cast wraps instead of clamping, so callers must pick samples and deltas that stay within
    // 0 to 255.
    for (int64_t i = first; i < first + count; ++i)
        planes[static_cast<size_t>(i)] = static_cast<uint8_t>(planes[static_cast<size_t>(i)] + delta);
    return planes;
}

using Messages = std::vector<std::string>;
// An empty text stands for no message at all, which lets a case table use "" for a stream that
// decodes without complaint.
Messages Just(std::string_view message) { return message.empty() ? Messages{} : Messages{std::string(message)}; }

// Far enough from 0 and 255 that the small deltas of the tests never clamp, so Added gives the
// exact result.
constexpr uint8_t kFill = 100;

// --- ReadHuffmanTable ------------------------------------------------------------------

struct Probe {
    // The index is the next 16 bits of a stream, first bit on top. Value 0 with length 0 is what a
    // probe expects where no code applies.
    uint32_t index;
    int value;
    int length;
};

struct TableCase {
    const char* name;
    std::vector<TableEntry> entries;
    size_t messages; // "huffman code error" count
    int covered;     // lookup entries with a length
    std::vector<Probe> probes;
};

class ReadTable : public testing::TestWithParam<TableCase> {};

// Encodes the entries, reads them back and checks three things: how far the cursor moved, how many
// messages came, and which lookup entries were filled.
TEST_P(ReadTable, FillsTheLookup)
{
    const TableCase& c = GetParam();
    std::vector<uint8_t> bytes = testpack::EncodeTable(c.entries);
    const size_t tableSize = bytes.size();
    bytes.push_back(0x77); // a byte after the table, which must stay unread
    ByteCursor cursor(bytes.data(), bytes.data() + bytes.size());
    auto table = std::make_unique<HuffmanLookupTable>();
    // Starting from zeros makes an entry that no code covers show length 0, which the count and
    // the probes below rely on.
    table->fill({0, 0});
    test::RecordingReporter reporter;

    // Reading succeeds even in the cases with an over-long code: such an entry is reported and
    // skipped, and only the message count tells of it.
    ASSERT_TRUE(ReadHuffmanTable(cursor, *table, reporter));
    // The cursor must stop right behind the table, because in the 16Base layout the next table
    // follows there.
    EXPECT_EQ(cursor.Position(), bytes.data() + tableSize);
    EXPECT_EQ(reporter.messages, Messages(c.messages, std::string(kMsgCodeError)));
    EXPECT_EQ(std::count_if(table->begin(), table->end(), [](const HuffmanEntry& e) { return e.length != 0; }),
              c.covered);
    for (const Probe& p : c.probes) {
        EXPECT_EQ((*table)[p.index].value, p.value) << "index " << p.index;
        EXPECT_EQ((*table)[p.index].length, p.length) << "index " << p.index;
    }
}

std::vector<TableEntry> AllSixteenBitCodes()
{
    std::vector<TableEntry> entries;
    // The values run from -128 to 127, so every signed byte value appears once. Each 16-bit code
    // fills a single lookup entry, so indices 0 to 255 are covered and 256 is not.
    for (int i = 0; i < 256; ++i)
        entries.push_back(Entry(16, static_cast<uint16_t>(i), i - 128));
    return entries;
}

// A code of n bits fills 2^(16 - n) entries: 32768 for one bit, 8192 for three, 1 for sixteen.
// Filling starts at the stored bits and ends where all bits below the code are 1. So 0x12FF with
// length 8 fills only 0x12FF, overriding one of the 256 entries of 0x1200, and 0x34FF adds one
// more, which makes 257. Where codes overlap, the later entry wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTable,
    testing::Values(
        TableCase{"OneBitCodeFillsHalf", {Entry(1, 1, 5)}, 0, 32768, {{0x8000, 5, 1}, {0xFFFF, 5, 1}, {0x7FFF, 0, 0}}},
        TableCase{"SixteenBitCodeFillsOne",
                  {Entry(16, 0x1234, -7)},
                  0,
                  1,
                  {{0x1234, -7, 16}, {0x1233, 0, 0}, {0x1235, 0, 0}}},
        TableCase{"FirstByteFFHas256Entries", AllSixteenBitCodes(), 0, 256, {{0, -128, 16}, {255, 127, 16}, {256, 0, 0}}},
        TableCase{"LaterEntryWinsInPart",
                  {Entry(1, 0b0, 1), Entry(2, 0b01, 2)},
                  0,
                  32768,
                  {{0x0000, 1, 1}, {0x3FFF, 1, 1}, {0x4000, 2, 2}, {0x7FFF, 2, 2}}},
        TableCase{"LaterEntryWinsWhole", {Entry(2, 0b01, 2), Entry(1, 0b0, 1)}, 0, 32768, {{0x4000, 1, 1}}},
        TableCase{"LengthSeventeenReportedAndSkipped",
                  {TableEntry{16, 0x0000, 9}, Entry(3, 0b101, 4)},
                  1,
                  8192,
                  {{0xA000, 4, 3}, {0xBFFF, 4, 3}, {0x0000, 0, 0}}},
        TableCase{"EveryLongEntryReported",
                  {TableEntry{255, 0xFFFF, 1}, Entry(2, 0b11, 6), TableEntry{16, 0x8000, 2}},
                  2,
                  16384,
                  {{0xC000, 6, 2}, {0x8000, 0, 0}}},
        TableCase{"StrayBitsBelowCodeNarrowIt",
                  {Entry(8, 0x12, 3), TableEntry{7, 0x12FF, 4}, TableEntry{7, 0x34FF, 5}},
                  0,
                  257,
                  {{0x1200, 3, 8}, {0x12FE, 3, 8}, {0x12FF, 4, 8}, {0x34FF, 5, 8}, {0x3400, 0, 0}, {0x34FE, 0, 0}}}),
    test::CaseName());

// --- Saturation ------------------------------------------------------------------------

struct SaturationCase {
    uint8_t sample;
    int residual;
    uint8_t sum;
};

class Saturation : public testing::TestWithParam<SaturationCase> {};

TEST_P(Saturation, ClampsTheSum)
{
    const SaturationCase c = GetParam();
    // The only code, '0', carries the residual under test, so one zero bit in the stream applies
    // it once to byte 0.
    const Tables tables = {Table({Entry(1, 0b0, c.residual)})};
    const std::vector<uint8_t> region = ExactRegion(k4Base, tables, Stream().Sequence(0, 0).Zeros(1).Close(k4Base).Bytes());
    const Result r = Decode(k4Base, region, Filled(k4Base, c.sample));
    std::vector<uint8_t> want = Filled(k4Base, c.sample);
    // The comparison covers the whole buffer, so a residual that spilled into a neighbouring
    // sample would fail as well.
    want[0] = c.sum;
    EXPECT_EQ(r.planes, want);
    EXPECT_EQ(r.messages, Messages{});
}

// 250 + 10 = 260 must clamp to 255 and 5 - 10 = -5 to 0, while 255 - 128 = 127 and 0 + 127 = 127
// must pass unclamped. The last pair fails if the residual is taken as unsigned or the sum is kept
// in 8 bits.
INSTANTIATE_TEST_SUITE_P(Values, Saturation,
                         testing::Values(SaturationCase{250, 10, 255}, SaturationCase{5, -10, 0},
                                         SaturationCase{255, -128, 127}, SaturationCase{0, 127, 127},
                                         SaturationCase{0, -128, 0}, SaturationCase{255, 127, 255},
                                         SaturationCase{100, 0, 100}),
                         test::NamedBy([](const SaturationCase& c) {
                             // Test names may not contain a minus sign, so the sign is spelled out
                             // and the magnitude printed. Negating -128 is fine because the
                             // residual is an int.
                             return test::Words(c.sample, c.residual < 0 ? "Minus" : "Plus",
                                                c.residual < 0 ? -c.residual : c.residual);
                         }));

// --- Where a sequence goes -------------------------------------------------------------

struct PlacementCase {
    Layout layout;
    int channel;
    int row;
    // The byte where the sequence starts: (3 * row / 2) * W with integer division, plus 2 * W for
    // channel 2 or 5 * W / 2 for channel 3. For channel 3, row 2 at width 1600 that is 3 * 1600 +
    // 4000 = 8800.
    int64_t p0;
    int delta; // the standard tables tell the planes apart
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FirstResidualAtP0)
{
    const PlacementCase c = GetParam();
    // Two codes are written rather than one, so the test also shows that the second residual goes
    // to the very next byte.
    const std::vector<uint8_t> region = ExactRegion(
        c.layout, StandardTables(c.layout), Stream().Sequence(c.channel, c.row).Zeros(2).Close(c.layout).Bytes());
    const Result r = Decode(c.layout, region, Filled(c.layout, kFill));
    EXPECT_EQ(r.planes, Added(Filled(c.layout, kFill), c.p0, 2, c.delta));
    EXPECT_EQ(r.messages, Messages{});
}

// The deltas 1, 2 and 3 prove which table was used as well as where the sequence went. An odd
// chroma row uses the same formula: channel 2, row 1 gives 1600 + 3200 = 4800, which is also where
// luma row 2 starts.
INSTANTIATE_TEST_SUITE_P(Rows, Placement,
                         testing::Values(PlacementCase{k4Base, 0, 0, 0, 1}, PlacementCase{k4Base, 0, 1, 8, 1},
                                         PlacementCase{k4Base, 0, 2, 24, 1}, PlacementCase{k4Base, 0, 3, 32, 1},
                                         PlacementCase{k16Base, 0, 1, 1600, 1}, PlacementCase{k16Base, 0, 3, 6400, 1},
                                         PlacementCase{k16Base, 2, 0, 3200, 2}, PlacementCase{k16Base, 3, 0, 4000, 3},
                                         PlacementCase{k16Base, 2, 2, 8000, 2}, PlacementCase{k16Base, 3, 2, 8800, 3},
                                         PlacementCase{k16Base, 2, 1, 4800, 2}),
                         test::NamedBy([](const PlacementCase& c) {
                             return test::Words(c.layout.name, "Channel", c.channel, "Row", c.row);
                         }));

// --- The end of the planes -------------------------------------------------------------

struct EndCase {
    const char* name;
    Layout layout;
    int channel;
    int row;
    int codeLength; // the code of +1 is that many 0 bits
    bool oddStart;  // a 12-bit code of +1 first, so that short codes meet the end one by one
    int count;      // codes in all
    // Must agree with the channel and row above, as the expected planes are worked out from it and
    // not from the header.
    int64_t p0;
    // True when the count goes past the bytes left from p0 to the end of the planes, in which case
    // one message is expected.
    bool overrun;
};

class PlanesEnd : public testing::TestWithParam<EndCase> {};

TEST_P(PlanesEnd, LastByteIsFineTheNextCodeIsNot)
{
    const EndCase c = GetParam();
    // A 1 followed by eleven 0 bits. It starts with 1 and the other code is all zeros, so neither
    // can be mistaken for the other at any code length used.
    constexpr uint16_t kLongCode = 0b1000'0000'0000;
    // Each table of the region gets the same two codes, so the expected delta is 1 whichever
    // channel the case uses.
    const Tables tables(c.layout.is16Base ? 3 : 1, Table({Entry(c.codeLength, 0, 1), Entry(12, kLongCode, 1)}));
    Stream s;
    s.Sequence(c.channel, c.row);
    if (c.oddStart)
        s.Codes(12, kLongCode, 1);
    // Bytes after the closing header keep the stream long, so the end of the planes is
    // met with plenty of stream left, as in a real region.
    s.Codes(c.codeLength, 0, c.count - (c.oddStart ? 1 : 0)).Close(c.layout).ZeroBytes(16);
    const std::vector<uint8_t> region = ExactRegion(c.layout, tables, s.Bytes());
    const Result r = Decode(c.layout, region, Filled(c.layout, kFill));
    // What fits is the count capped by the bytes left. For LastRowOneMore that is min(17, 48 - 32)
    // = 16, so sixteen bytes gain 1 and the seventeenth code is the overrun.
    const int64_t fits = std::min<int64_t>(c.count, c.layout.PlanesSize() - c.p0);
    EXPECT_EQ(r.planes, Added(Filled(c.layout, kFill), c.p0, fits, 1));
    // The message must come exactly once, also in the FarMore cases: with 200 codes from byte 32
    // of 48, 184 are too many, yet decoding stops at the first of them.
    EXPECT_EQ(r.messages, Just(c.overrun ? kMsgOutLimit : ""));
}

// A sequence is bounded by the planes, not by its row. Row 3 of the small layout starts at 32 and
// may carry 16 codes: 8 for its own row and 8 over the chroma behind it. In the wide layout
// channel 2 starts at 8000 and may take 1600 codes, the last 800 of them falling in the part of
// channel 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanesEnd,
    testing::Values(EndCase{"WholeBufferFromRowZero", k4Base, 0, 0, 1, false, 48, 0, false},
                    EndCase{"OneMoreFromRowZero", k4Base, 0, 0, 1, false, 49, 0, true},
                    EndCase{"LastRowCarriesTwoW", k4Base, 0, 3, 1, false, 16, 32, false},
                    EndCase{"LastRowOneMore", k4Base, 0, 3, 1, false, 17, 32, true},
                    EndCase{"LastRowThreeBitCodes", k4Base, 0, 3, 3, false, 16, 32, false},
                    EndCase{"LastRowThreeBitCodesOneMore", k4Base, 0, 3, 3, false, 17, 32, true},
                    EndCase{"LastRowFiveBitCodesOneMore", k4Base, 0, 3, 5, false, 17, 32, true},
                    EndCase{"RowTwoFiveBitCodesOneMore", k4Base, 0, 2, 5, false, 25, 24, true},
                    EndCase{"LastRowTwelveBitCodes", k4Base, 0, 3, 12, false, 16, 32, false},
                    EndCase{"LastRowTwelveBitCodesOneMore", k4Base, 0, 3, 12, false, 17, 32, true},
                    EndCase{"LastRowSixteenBitCodesOneMore", k4Base, 0, 3, 16, false, 17, 32, true},
                    EndCase{"WideLastRowCarriesTwoW", k16Base, 0, 3, 1, false, 3200, 6400, false},
                    EndCase{"WideLastRowOneMore", k16Base, 0, 3, 1, false, 3201, 6400, true},
                    EndCase{"LastChroma2ToTheEnd", k16Base, 3, 2, 1, false, 800, 8800, false},
                    EndCase{"LastChroma2OneMore", k16Base, 3, 2, 1, false, 801, 8800, true},
                    EndCase{"LastChroma2FourBitCodesOneMore", k16Base, 3, 2, 4, false, 801, 8800, true},
                    EndCase{"OddStartLastRowOneMore", k4Base, 0, 3, 1, true, 17, 32, true},
                    EndCase{"OddStartWideLastRowToTheEnd", k16Base, 0, 3, 1, true, 3200, 6400, false},
                    EndCase{"OddStartWideLastRowOneMore", k16Base, 0, 3, 1, true, 3201, 6400, true},
                    EndCase{"OddStartLastChroma2ThreeBitOneMore", k16Base, 3, 2, 3, true, 801, 8800, true},
                    EndCase{"OddStartLastChroma1FiveBitOneMore", k16Base, 2, 2, 5, true, 1601, 8000, true},
                    EndCase{"LastRowFarMore", k4Base, 0, 3, 1, false, 200, 32, true},
                    EndCase{"OddStartLastRowFarMore", k4Base, 0, 3, 1, true, 200, 32, true},
                    EndCase{"OddStartWideLastRowFarMore", k16Base, 0, 3, 1, true, 3400, 6400, true},
                    EndCase{"OddStartLastChroma2ThreeBitFarMore", k16Base, 3, 2, 3, true, 1000, 8800, true},
                    EndCase{"Chroma1RunsOnToTheEnd", k16Base, 2, 2, 7, false, 1600, 8000, false},
                    EndCase{"Chroma1RunsOnOneMore", k16Base, 2, 2, 7, false, 1601, 8000, true}),
    test::CaseName());

class UncoveredCode : public testing::TestWithParam<Layout> {};

// An index without a code has length 0, so the decoder adds nothing and moves on to the next
// sample while the stream stands still. It therefore meets the same bits until the planes run out,
// and the outcome is the out limit message, not a hang or a stream error.
TEST_P(UncoveredCode, RepeatsWithoutConsumingUntilTheEnd)
{
    const Layout& layout = GetParam();
    // '11' and zeros after it is no code: it adds nothing and takes no bits.
    const std::vector<uint8_t> region = ExactRegion(
        layout, StandardTables(layout), Stream().Sequence(0, 1).Zeros(2).Bits(0b11, 2).Bits(0, 16).Close(layout).Bytes());
    const Result r = Decode(layout, region, Filled(layout, kFill));
    // Row 1 starts at byte W, so only W and W + 1 change. The samples stepped over afterwards must
    // keep their value.
    EXPECT_EQ(r.planes, Added(Filled(layout, kFill), layout.W, 2, 1));
    EXPECT_EQ(r.messages, Just(kMsgOutLimit));
}

INSTANTIATE_TEST_SUITE_P(Layouts, UncoveredCode, testing::Values(k4Base, k16Base), test::CaseName());

// --- Headers, channels and syncs -------------------------------------------------------

struct ChannelCase {
    const char* name;
    Layout layout;
    int channel;
    int row;
    std::string_view message; // "" when the header ends decoding normally
};

class Channel : public testing::TestWithParam<ChannelCase> {};

TEST_P(Channel, StopsAndKeepsEarlierResiduals)
{
    const ChannelCase c = GetParam();
    // The first sequence is valid and changes bytes 0 and 1. The three codes after the second
    // header would show in the planes if decoding went on past it.
    const std::vector<uint8_t> region =
        ExactRegion(c.layout, StandardTables(c.layout),
                    Stream().Sequence(0, 0).Zeros(2).Sequence(c.channel, c.row).Zeros(3).Close(c.layout).Bytes());
    const Result r = Decode(c.layout, region, Filled(c.layout, kFill));
    EXPECT_EQ(r.planes, Added(Filled(c.layout, kFill), 0, 2, 1));
    EXPECT_EQ(r.messages, Just(c.message));
}

// The row is judged before the channel: channel 1 at row 1 is an error, but at row 4, the height,
// or at row 8191 the same channel just ends the stream. Channels 2 and 3 are errors only in the
// 4Base layout, since the 16Base one has tables for them.
INSTANTIATE_TEST_SUITE_P(Cases, Channel,
                         testing::Values(ChannelCase{"One", k4Base, 1, 1, kMsgCase1},
                                         ChannelCase{"TwoAt4Base", k4Base, 2, 0, kMsgCase2},
                                         ChannelCase{"ThreeAt4Base", k4Base, 3, 2, kMsgCase3},
                                         ChannelCase{"OneAt16Base", k16Base, 1, 0, kMsgCase1},
                                         ChannelCase{"OnePastLastRowEnds", k4Base, 1, 4, ""},
                                         ChannelCase{"OneAtRow8191Ends", k4Base, 1, 8191, ""},
                                         ChannelCase{"TwoPastLastRowEnds", k4Base, 2, 4, ""},
                                         ChannelCase{"OnePastLastRowEndsAt16Base", k16Base, 1, 4, ""}),
                         test::CaseName());

struct SyncCase {
    const char* name;
    Layout layout;
    // Writes right behind two '0' codes. A proper closing sequence is added afterwards, so an
    // error can come only from what is written here.
    std::function<void(Stream&)> write; // the stream after the first sequence's codes
    int applied;                        // '0' codes that take effect from byte 0
    std::string_view message;
};

class Sync : public testing::TestWithParam<SyncCase> {};

TEST_P(Sync, ChecksEverySync)
{
    const SyncCase& c = GetParam();
    Stream s;
    s.Sequence(0, 0).Zeros(2);
    c.write(s);
    s.Close(c.layout);
    const Result r = Decode(c.layout, ExactRegion(c.layout, StandardTables(c.layout), s.Bytes()), Filled(c.layout, kFill));
    EXPECT_EQ(r.planes, Added(Filled(c.layout, kFill), 0, c.applied, 1));
    EXPECT_EQ(r.messages, Just(c.message));
}

// A sync is FF FF FE, that is 23 ones and a zero. One extra 1 in front makes 24 ones, so the eight
// bits after the first sixteen read FF instead of FE and the sync is refused. An extra 0 is simply
// a third code. In SyncTailNotFE a valid sequence for row 1 follows the bad sync, and byte 8 must
// stay unchanged, so the decoder may not search onward for the next sync.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sync,
    testing::Values(SyncCase{"OneExtraOneBit", k4Base, [](Stream& s) { s.Bits(1, 1); }, 2, kMsgMakerError},
                    SyncCase{"OneExtraOneBitAt16Base", k16Base, [](Stream& s) { s.Bits(1, 1); }, 2, kMsgMakerError},
                    SyncCase{"OneExtraZeroBitIsACode", k4Base, [](Stream& s) { s.Bits(0, 1); }, 3, ""},
                    SyncCase{"SyncTailNotFE", k4Base,
                             [](Stream& s) { s.Bits(0xFFFF, 16).Bits(0xFC, 8).Bits(0, 16).Sequence(0, 1).Zeros(1); }, 2,
                             kMsgMakerError},
                    SyncCase{"SyncTailAllOnes", k16Base, [](Stream& s) { s.Bits(0xFFFF, 16).Bits(0xFF, 8); }, 2,
                             kMsgMakerError},
                    SyncCase{"SyncTailAllOnesAt4Base", k4Base, [](Stream& s) { s.Bits(0xFFFF, 16).Bits(0xFF, 8); }, 2,
                             kMsgMakerError}),
    test::CaseName());

TEST(SyncPosition, MisalignedSyncStartsTheNextSequence)
{
    // '10' takes one from byte 2; the next sync then starts two bits into a byte.
    const Stream s = Stream().Sequence(0, 0).Zeros(2).Bits(0b10, 2).Sequence(0, 1).Zeros(1).Close(k4Base);
    const Result r = Decode(k4Base, ExactRegion(k4Base, StandardTables(k4Base), s.Bytes()), Filled(k4Base, kFill));
    std::vector<uint8_t> want = Added(Filled(k4Base, kFill), 0, 2, 1);
    // The third code is '10', so byte 2 loses 1 where the two before it gained 1.
    want[2] = kFill - 1;
    // Row 1 starts at byte 8. This byte changes only if the sync and header were read from the
    // middle of a byte.
    want[8] = kFill + 1;
    EXPECT_EQ(r.planes, want);
    EXPECT_EQ(r.messages, Messages{});
}

// A short code of all 1 bits is a code like any other; only sixteen 1 bits make a sync,
// also when the bits before a sync could be read as such a code.
TEST(SyncPosition, ShortAllOnesCodeIsNoSync)
{
    // Here '11' is a real code, and its range 0xC000 to 0xFFFF includes the sixteen 1 bits that
    // begin a sync. A lookup alone would take the sync for residuals of 5, so the check for
    // sixteen ones has to come before the code is used.
    const Tables tables(3, Table({Entry(1, 0b0, 1), Entry(2, 0b10, -1), Entry(2, 0b11, 5)}));
    const Stream s = Stream()
                         .Sequence(0, 0)
                         .Zeros(100)
                         .Codes(2, 0b11, 1)
                         .Zeros(100)
                         .Sequence(0, 1)
                         .Zeros(100)
                         .Close(k16Base)
                         .ZeroBytes(8);
    const Result r = Decode(k16Base, ExactRegion(k16Base, tables, s.Bytes()), Filled(k16Base, kFill));
    std::vector<uint8_t> want = Added(Added(Filled(k16Base, kFill), 0, 201, 1), k16Base.W, 100, 1);
    // The first sequence holds 100 + 1 + 100 = 201 codes, and the '11' is the one at index 100.
    // This line replaces the 1 that Added put there.
    want[100] = kFill + 5;
    EXPECT_EQ(r.planes, want);
    EXPECT_EQ(r.messages, Messages{});
}

struct StartCase {
    const char* name;
    std::vector<uint8_t> first; // the first bytes of the stream
};

class StreamStart : public testing::TestWithParam<StartCase> {};

TEST_P(StreamStart, MustBeFFFFFE)
{
    std::vector<uint8_t> stream = GetParam().first;
    // What follows would be a usable header, four codes and a proper close. If the decoder
    // accepted the wrong start, the four codes would change the planes and the test would notice.
    const std::vector<uint8_t> rest = Stream().Bits(0, 16).Zeros(4).Close(k4Base).Bytes();
    stream.insert(stream.end(), rest.begin(), rest.end());
    const Result r = Decode(k4Base, ExactRegion(k4Base, StandardTables(k4Base), stream), Filled(k4Base, kFill));
    EXPECT_EQ(r.planes, Filled(k4Base, kFill));
    EXPECT_EQ(r.messages, Just(kMsgMakerError));
}

// ShiftedSync is a 0 bit and 23 ones, and the zero bits that follow complete a full sync one bit
// late. It must still be refused: the first sync has to begin at the first bit of the stream,
// although later ones may begin at any bit.
INSTANTIATE_TEST_SUITE_P(Cases, StreamStart,
                         testing::Values(StartCase{"FirstByteNotFF", {0xFE, 0xFF, 0xFE}},
                                         StartCase{"SecondByteNotFF", {0xFF, 0x7F, 0xFE}},
                                         StartCase{"ThirdByteFF", {0xFF, 0xFF, 0xFF}},
                                         StartCase{"ThirdByteFC", {0xFF, 0xFF, 0xFC}},
                                         StartCase{"ShiftedSync", {0x7F, 0xFF, 0xFF}},
                                         StartCase{"Zeros", {0x00, 0x00, 0x00}}),
                         test::CaseName());

struct QuietCase {
    const char* name;
    Layout layout;
    std::function<void(Stream&)> write;
};

class QuietStream : public testing::TestWithParam<QuietCase> {};

// Streams that are valid but carry no residuals must leave every sample as it was and report
// nothing.
TEST_P(QuietStream, LeavesPlanesAsDoubled)
{
    const QuietCase& c = GetParam();
    Stream s;
    c.write(s);
    const Result r = Decode(c.layout, ExactRegion(c.layout, StandardTables(c.layout), s.Bytes()), Filled(c.layout, kFill));
    EXPECT_EQ(r.planes, Filled(c.layout, kFill));
    EXPECT_EQ(r.messages, Messages{});
}

// The bytes after the closing header in the last case hold a sequence for channel 1, which would
// raise an error if it were read. The empty sequences have one sync directly behind the previous
// header, so the sync check must also run before the first code of a sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuietStream,
    testing::Values(QuietCase{"ClosingHeaderOnly", k4Base, [](Stream& s) { s.Close(k4Base); }},
                    QuietCase{"ClosingHeaderOnlyAt16Base", k16Base, [](Stream& s) { s.Close(k16Base); }},
                    QuietCase{"ClosingHeaderChannelIgnored", k4Base, [](Stream& s) { s.Sequence(3, 4); }},
                    QuietCase{"EmptySequence", k4Base, [](Stream& s) { s.Sequence(0, 0).Close(k4Base); }},
                    QuietCase{"EmptySequences16Base", k16Base,
                              [](Stream& s) { s.Sequence(0, 3).Sequence(2, 0).Sequence(3, 2).Close(k16Base); }},
                    QuietCase{"NothingAfterClosingIsRead", k4Base,
                              [](Stream& s) { s.Close(k4Base).Bits(0xFF, 8).Sequence(1, 0).Zeros(9); }}),
    test::CaseName());

// --- Tables of a region ----------------------------------------------------------------

struct RegionTablesCase {
    const char* name;
    Layout layout;
    // May hold more tables than the layout uses; the surplus one is there to show that it is not
    // read.
    Tables tables;
    int delta; // of the three luma '0' codes of the stream
    std::vector<std::string> messages;
};

class RegionTables : public testing::TestWithParam<RegionTablesCase> {};

TEST_P(RegionTables, AreReadAsTheLayoutSays)
{
    const RegionTablesCase& c = GetParam();
    const std::vector<uint8_t> region =
        ExactRegion(c.layout, c.tables, Stream().Sequence(0, 0).Zeros(3).Close(c.layout).Bytes());
    const Result r = Decode(c.layout, region, Filled(c.layout, kFill));
    EXPECT_EQ(r.planes, Added(Filled(c.layout, kFill), 0, 3, c.delta));
    EXPECT_EQ(r.messages, c.messages);
}

const std::vector<uint8_t> kPlusOne = Table({Entry(1, 0, 1)});
// The second entry has a stored length of 16, meaning 17 bits, so it is reported and skipped. The
// '0' code before it stays usable.
const std::vector<uint8_t> kLongCode = Table({Entry(1, 0, 1), TableEntry{16, 0x8000, 1}});

// A broken chroma table gives one message and luma still decodes, so the stream is not given up
// for it. In the 4Base case the broken second table gives no message, which shows that only one
// table is read. The -1 in the last case can only come from the first table, so that one belongs
// to luma.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionTables,
    testing::Values(
        RegionTablesCase{"Broken16BaseThirdTableNoticed", k16Base, {kPlusOne, kPlusOne, kLongCode}, 1,
                         {std::string(kMsgCodeError)}},
        RegionTablesCase{"Broken16BaseSecondTableNoticed", k16Base, {kPlusOne, kLongCode, kPlusOne}, 1,
                         {std::string(kMsgCodeError)}},
        RegionTablesCase{"Only4BaseTableRead", k4Base, {kPlusOne, kLongCode}, 1, {}},
        RegionTablesCase{"16BaseLumaTableFirst", k16Base, {Table({Entry(1, 0, -1)}), kPlusOne, kPlusOne}, -1, {}}),
    test::CaseName());

// --- Regions that end too soon ---------------------------------------------------------

struct ShortRegionCase {
    const char* name;
    Layout layout;
    // Builds the region from the layout, either by cutting a complete one short or by leaving out
    // the end of the stream.
    std::function<std::vector<uint8_t>(const Layout&)> make;
    std::string_view message;
    int maxApplied; // '0' codes from byte 0 that may take effect; nothing beyond them
};

class ShortRegion : public testing::TestWithParam<ShortRegionCase> {};

// How many codes take effect before the lack of stream is noticed is left open. A byte below
// maxApplied may be old or raised by 1, but beyond it nothing may change, and exactly one message
// is expected.
TEST_P(ShortRegion, ReportsAndReadsNothingPastTheEnd)
{
    const ShortRegionCase& c = GetParam();
    const Result r = Decode(c.layout, c.make(c.layout), Filled(c.layout, kFill));
    EXPECT_EQ(r.messages, Just(c.message));
    for (size_t i = 0; i < r.planes.size(); ++i) {
        if (static_cast<int>(i) < c.maxApplied)
            EXPECT_TRUE(r.planes[i] == kFill || r.planes[i] == kFill + 1) << "byte " << i;
        else
            ASSERT_EQ(r.planes[i], kFill) << "byte " << i;
    }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> region, size_t size)
{
    // The size must not exceed that of the region. The result is a new vector of just that size,
    // so the cut is a true end of memory.
    return std::vector<uint8_t>(region.begin(), region.begin() + static_cast<ptrdiff_t>(size));
}

std::vector<uint8_t> WithStream(const Layout& layout, const Stream& s)
{
    return ExactRegion(layout, StandardTables(layout), s.Bytes());
}

// Cuts before the end of the tables give the tables message, and cuts from the stream offset on
// give the stream message. A sync takes three bytes, so offset + 2 splits it and offset + 3 leaves
// it without a header. With no closing header the zero padding reads as '0' codes: 3 codes fill up
// to 8 and 500 up to 504, the next multiple of 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRegion,
    testing::Values(
        ShortRegionCase{"OneByteRegion", k4Base, [](const Layout&) { return std::vector<uint8_t>(1, 0xFF); },
                        kMsgTablesTruncated, 0},
        ShortRegionCase{"EndsAtTables", k4Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k4BaseTableOffset); },
                        kMsgTablesTruncated, 0},
        ShortRegionCase{"EndsInsideTable", k4Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k4BaseTableOffset + 7); },
                        kMsgTablesTruncated, 0},
        ShortRegionCase{"EndsInside16BaseThirdTable", k16Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k16BaseTableOffset + 16); },
                        kMsgTablesTruncated, 0},
        ShortRegionCase{"EndsAtStream", k4Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k4BaseStreamOffset); },
                        kMsgStreamTruncated, 0},
        ShortRegionCase{"EndsAt16BaseStream", k16Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k16BaseStreamOffset); },
                        kMsgStreamTruncated, 0},
        ShortRegionCase{"HalfSync", k4Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k4BaseStreamOffset + 2); },
                        kMsgStreamTruncated, 0},
        ShortRegionCase{"SyncWithoutHeader", k4Base,
                        [](const Layout& l) { return Cut(WithStream(l, Stream().Close(l)), k4BaseStreamOffset + 3); },
                        kMsgStreamTruncated, 0},
        ShortRegionCase{"NoClosingHeader", k4Base,
                        [](const Layout& l) { return WithStream(l, Stream().Sequence(0, 0).Zeros(3)); },
                        kMsgStreamTruncated, 8}, // the padding of the last byte is stream too
        ShortRegionCase{"NoClosingHeaderLongSequence", k16Base,
                        [](const Layout& l) { return WithStream(l, Stream().Sequence(0, 0).Zeros(500)); },
                        kMsgStreamTruncated, 504},
        ShortRegionCase{"EndsInsideClosingSync", k4Base,
                        [](const Layout& l) { return WithStream(l, Stream().Sequence(0, 0).Zeros(3).Bits(0xFFFF, 16)); },
                        kMsgStreamTruncated, 3},
        ShortRegionCase{"EndsInsideClosingHeader", k16Base,
                        [](const Layout& l) {
                            // Forty codes fill five whole bytes, so no padding bits can pass for
                            // codes, and the region ends after a complete sync and only the first
                            // byte of a header.
                            return WithStream(l, Stream().Sequence(0, 0).Zeros(40).Bits(0xFFFF, 16).Bits(0xFE, 8).Bits(0, 8));
                        },
                        kMsgStreamTruncated, 40}),
    test::CaseName());

// --- Mixed code lengths ----------------------------------------------------------------

uint32_t NextRandom(uint32_t& state)
{
    // A 32-bit xorshift step. It gives the same sequence for the same seed on each run, but a
    // state of 0 would stay 0 for good, so seeds must not be zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A code over 40 values with lengths from 1 to 16 bits, as skewed statistics give.
testpack::HuffmanCode SkewedCode(uint32_t salt)
{
    // The frequencies halve from 2^40 down to 2^1, each larger than all later ones together, which
    // pushes code lengths as far apart as they go and needs 64-bit counts. Since 37 is odd, i * 37
    // + salt gives 40 different byte values, and the salt makes the three codes differ.
    std::array<uint64_t, 256> freq{};
    for (int i = 0; i < 40; ++i)
        freq[static_cast<uint8_t>(i * 37 + salt)] = uint64_t{1} << (40 - i);
    return testpack::BuildHuffmanCode(freq);
}

struct MixedStream {
    Layout layout;
    std::vector<uint8_t> region;
    std::vector<uint8_t> planes; // before
    std::vector<uint8_t> want;   // after every residual
    size_t tablesEnd = 0;        // the byte after the last code table
    bool overlapping = false;    // some sample takes two residuals
};

// Sequences of random residuals drawn from skewed codes, some running past their row;
// the expected planes are worked out residual by residual.
MixedStream MakeMixedStream(const Layout& layout, const std::vector<int>& lengths, uint32_t seed)
{
    const testpack::HuffmanCode codes[3] = {SkewedCode(1), SkewedCode(2), SkewedCode(3)};
    // Lists the residuals each table can encode. Drawing from this list guarantees that a code
    // exists for the value.
    std::vector<std::vector<int8_t>> values(3);
    for (int t = 0; t < 3; ++t)
        for (const testpack::TableEntry& e : codes[t].entries)
            values[t].push_back(e.value);

    MixedStream m{layout, {}, std::vector<uint8_t>(static_cast<size_t>(layout.PlanesSize())), {}};
    uint32_t rng = seed;
    for (uint8_t& b : m.planes)
        b = static_cast<uint8_t>(NextRandom(rng));
    // The expected planes start from the same random samples the decoder gets, so residuals can
    // clamp at both ends.
    m.want = m.planes;
    std::vector<bool> touched(m.planes.size());

    Stream s;
    const int channels[3] = {0, 2, 3};
    int64_t next = 0; // sequences follow each other without overlapping
    for (size_t i = 0; i < lengths.size(); ++i) {
        // The wide layout takes luma, chroma 1 and chroma 2 in turn; the other has a single table,
        // so each sequence there is luma.
        const int table = layout.is16Base ? static_cast<int>(i % 3) : 0;
        const int64_t offset = table == 0 ? 0 : table == 1 ? 2 * layout.W : 5 * layout.W / 2;
        int row = 0;
        // Picks the first row whose start is not before the end of the previous sequence. With
        // width 8 and next = 19, rows 0 and 1 start at 0 and 8, so row 2 at 24 is chosen. The
        // search stops at the last row even if that lies before next, and then sequences may
        // overlap.
        while ((3 * int64_t{row} / 2) * layout.W + offset < next && row < layout.H - 1)
            ++row;
        int64_t p = (3 * int64_t{row} / 2) * layout.W + offset;
        s.Sequence(channels[table], row);
        // Stopping at the end of the planes keeps the stream valid: a length of 30 starting at
        // byte 32 of 48 writes only 16 codes, so no out limit message is due.
        for (int k = 0; k < lengths[i] && p < layout.PlanesSize(); ++k, ++p) {
            // Values are drawn evenly and not by their frequency, so the long codes turn up as
            // often as the short ones.
            const int8_t v = values[table][NextRandom(rng) % values[table].size()];
            const testpack::Code& code = codes[table].byValue[static_cast<uint8_t>(v)];
            s.Bits(code.bits, code.length);
            // Must look at the mark before the next line sets it, or every sample would count as
            // overlapping.
            m.overlapping = m.overlapping || touched[static_cast<size_t>(p)];
            touched[static_cast<size_t>(p)] = true;
            uint8_t& sample = m.want[static_cast<size_t>(p)];
            // The sum is an int and is clamped after each residual. For a sample that takes two
            // residuals this differs from clamping once at the end: 250 + 10 - 10 gives 245, not
            // 250.
            sample = static_cast<uint8_t>(std::clamp(sample + v, 0, 255));
        }
        next = p;
    }
    s.Close(layout);
    Tables tables = {testpack::EncodeTable(codes[0].entries)};
    if (layout.is16Base) {
        tables.push_back(testpack::EncodeTable(codes[1].entries));
        tables.push_back(testpack::EncodeTable(codes[2].entries));
    }
    m.region = ExactRegion(layout, tables, s.Bytes());
    // Adds up the real table sizes from the table offset on. The stream starts at its own fixed
    // offset, so there can be unused bytes between this point and the stream.
    m.tablesEnd = static_cast<size_t>(layout.TableOffset());
    for (const auto& t : tables)
        m.tablesEnd += t.size();
    return m;
}

TEST(MixedCodes, DecodeResidualByResidual)
{
    for (const Layout& layout : {k4Base, k16Base}) {
        // These lengths include empty sequences, single codes, runs past a row and runs cut at the
        // end of the planes. The last ones fall back on rows already used, so some samples take
        // two residuals and the order of application matters.
        const std::vector<int> lengths = layout.is16Base ? std::vector<int>{1700, 3, 0, 2000, 1, 900, 777, 64, 5000}
                                                         : std::vector<int>{5, 0, 11, 1, 9, 30};
        const MixedStream m = MakeMixedStream(layout, lengths, 0x1234567u);
        const Result r = Decode(layout, m.region, m.planes);
        EXPECT_TRUE(r.planes == m.want) << layout.name;
        EXPECT_EQ(r.messages, Messages{}) << layout.name;
    }
}

// Cut anywhere, the region gives one clear message, and every sample is either as it was
// or as the whole region makes it.
TEST(MixedCodes, EveryPrefixEndsCleanly)
{
    for (const Layout& layout : {k4Base, k16Base}) {
        const std::vector<int> lengths =
            layout.is16Base ? std::vector<int>{6, 9, 5, 10, 12, 6} : std::vector<int>{6, 9, 5, 10};
        const MixedStream m = MakeMixedStream(layout, lengths, 0xBEEFu);
        // Each sample may take at most one residual here. With two, a cut between them would leave
        // a value that matches neither the old planes nor the finished ones, and the check below
        // would fail wrongly.
        ASSERT_FALSE(m.overlapping) << layout.name;
        std::vector<size_t> sizes;
        constexpr size_t kTableStep = 29; // a table cut anywhere reads the same
        for (size_t size = static_cast<size_t>(layout.TableOffset()); size < m.tablesEnd; size += kTableStep)
            sizes.push_back(size);
        // These two sizes mark the boundary exactly: one byte less than the tables need, and the
        // first size that holds them whole. The stepping loop above could miss both.
        sizes.push_back(m.tablesEnd - 1);
        sizes.push_back(m.tablesEnd);
        // From one byte before the stream to the full region each size is tried, as here a single
        // byte can decide whether a sync, header or code is complete.
        for (size_t size = static_cast<size_t>(layout.StreamOffset()) - 1; size <= m.region.size(); ++size)
            sizes.push_back(size);

        for (size_t size : sizes) {
            const Result r = Decode(layout, Cut(m.region, size), m.planes);
            // The full region is the control case: it must decode without a message and give all
            // the expected samples.
            if (size == m.region.size()) {
                EXPECT_EQ(r.messages, Messages{});
                EXPECT_TRUE(r.planes == m.want);
                continue;
            }
            // Once the tables are complete, a region that ends before or inside the stream counts
            // as a stream error, including one that ends in the gap behind the tables.
            EXPECT_EQ(r.messages, Just(size < m.tablesEnd ? kMsgTablesTruncated : kMsgStreamTruncated))
                << layout.name << " size " << size;
            // Residuals decoded before the cut may stay, so each sample is allowed its old or its
            // final value, and nothing else.
            for (size_t i = 0; i < r.planes.size(); ++i)
                ASSERT_TRUE(r.planes[i] == m.planes[i] || r.planes[i] == m.want[i])
                    << layout.name << " size " << size << " byte " << i;
        }
    }
}

} // namespace
} // namespace mivo
