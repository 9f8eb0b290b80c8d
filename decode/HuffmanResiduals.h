// Decodes the Huffman-coded residuals of 4Base and 16Base and adds them to doubled planes.
#pragma once

#include "CheckedReader.h"
#include "DecodeReporter.h"
#include "ResolutionLevel.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace mivo {

struct HuffmanEntry {
    int8_t value;   // residual
    uint8_t length; // code length in bits; 0 where no code covers the index
};
static_assert(sizeof(HuffmanEntry) == 2);

// Indexed by the next 16 bits of the stream: one lookup decodes one code.
using HuffmanLookupTable = std::array<HuffmanEntry, 65536>;

// Messages, as the user sees them.
inline constexpr std::string_view kMsgMakerError = "maker error";
inline constexpr std::string_view kMsgCase1 = "case1 in channel";
inline constexpr std::string_view kMsgCase2 = "case2 in channel";
inline constexpr std::string_view kMsgCase3 = "case3 in channel";
inline constexpr std::string_view kMsgOutLimit = "lpoutlimit error";
inline constexpr std::string_view kMsgCodeError = "huffman code error";
inline constexpr std::string_view kMsgTablesTruncated = "residual region ends inside its code tables";
inline constexpr std::string_view kMsgStreamTruncated = "residual region ends before its closing header";

// Region layout, from the region's first byte.
inline constexpr int32_t k4BaseTableOffset = 0x2000;
inline constexpr int32_t k4BaseStreamOffset = 0x2800;
inline constexpr int32_t k16BaseTableOffset = 0x6000;
inline constexpr int32_t k16BaseStreamOffset = 0x7000;

// Reads one code table at the cursor into a cleared lookup table. Entries longer than
// 16 bits are reported and fill nothing. Returns false when the table runs off the end
// of the cursor's bytes (nothing is reported then; the caller says so).
[[nodiscard]] bool ReadHuffmanTable(ByteCursor& cursor, HuffmanLookupTable& table, DecodeReporter& reporter);

// region/regionSize: the level's residual region as read from the pack. planes: the
// target level's YccPlanes (W x H x 3 / 2 bytes), already doubled; changed in place.
// Every problem of the region is reported and ends the call; residuals added so far stay.
// Arguments that do not fit together (a null pointer, planes shorter than W x H x 3 / 2)
// are the caller's mistake and end the call at once, untouched and unreported.
void AddHuffmanResiduals(const uint8_t* region, int32_t regionSize, uint8_t* planes, int32_t planesSize, int32_t W,
                         int32_t H, DecodeReporter& reporter);

} // namespace mivo
