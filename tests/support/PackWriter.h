// Our own writer of image packs for tests, benchmarks and the sample pack: photo-like
// planes, stored levels, and residual regions with real Huffman code tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mivo::testpack {

// The YccPlanes of one level, stored orientation.
struct Planes {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    uint8_t& Luma(int32_t row, int32_t x) { return bytes[(row / 2) * 3 * width + (row % 2) * width + x]; }
    uint8_t& C1(int32_t k, int32_t x) { return bytes[k * 3 * width + 2 * width + x]; }
    uint8_t& C2(int32_t k, int32_t x) { return bytes[k * 3 * width + 2 * width + width / 2 + x]; }
};

Planes MakeBlankPlanes(int level, uint8_t y = 128, uint8_t c1 = 156, uint8_t c2 = 137);

// Smooth gradients, a soft disc, hard-edged shapes and fine grain, evaluated at the
// level's own resolution so that every level shows the same scene.
Planes MakePhotoPlanes(int level, uint32_t seed);

// Straightforward doubling: the rule written out sample by sample, for comparison with
// the decoder's own.
Planes ReferenceDouble(const Planes& lower);

// MSB-first bit writer.
class BitWriter {
public:
    void Put(uint32_t bits, int count); // count 0..32
    void PutSync(); // sixteen 1 bits, then 0xFE
    void PutHeader(int channel, int row);
    std::vector<uint8_t> Bytes() const; // the last byte padded with 0 bits

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_acc = 0;
    int m_accBits = 0;
};

// One stored table entry as the pack holds it.
struct TableEntry {
    uint8_t lengthByte; // code length - 1
    uint16_t code;      // MSB-aligned
    int8_t value;
};

struct Code {
    uint16_t bits = 0; // right-aligned
    int length = 0;    // 0: value has no code
};

struct HuffmanCode {
    std::array<Code, 256> byValue{}; // indexed by the residual's byte
    std::vector<TableEntry> entries;
};

// A length-limited (16 bits) canonical code over the values that occur. No code word is
// all 1 bits, so sixteen 1 bits can only be a sync.
HuffmanCode BuildHuffmanCode(const std::array<uint64_t, 256>& frequencies);

// N - 1, then 4 bytes per entry.
std::vector<uint8_t> EncodeTable(std::span<const TableEntry> entries);

// A residual region: zeros, the tables at tableOffset, the stream at streamOffset,
// padded to whole sectors.
std::vector<uint8_t> MakeRegion(bool is16Base, std::span<const std::vector<uint8_t>> tables,
                                std::span<const uint8_t> stream);

// Assembles a pack: signature, descriptors, stored planes, residual regions.
class PackBuilder {
public:
    explicit PackBuilder(int32_t length); // zero-filled, signature in place
    void SetOrientation(int level, uint8_t code);
    void SetStoredPlanes(int level, const Planes& planes);
    // Appends a region at the next whole sector (4Base: at 0xC0000) and records its
    // sectors in the level's descriptor.
    void Append4BaseRegion(std::span<const uint8_t> region);
    void Append16BaseRegion(std::span<const uint8_t> region);
    uint8_t* Descriptor(int level);
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct PhotoPackOptions {
    int highestLevel = 5;    // 1..5
    uint8_t orientation = 0; // written into every level's descriptor
    uint32_t seed = 1;
};

struct PhotoPack {
    std::vector<uint8_t> bytes;
    std::array<Planes, 6> expected; // [1..highestLevel]: the planes the decoder must build
};

// A valid pack whose 4Base and 16Base residuals take the doubled planes to the photo at
// that level (saturated where a residual would not fit in 8 bits).
PhotoPack MakePhotoPack(const PhotoPackOptions& options);

// Codes one plane's rows as sequences: row numbers are luma rows (chroma row k is 2k).
void EncodePlaneRows(BitWriter& out, const HuffmanCode& code, int channel, const std::vector<std::vector<int8_t>>& rows,
                     int rowStep);

} // namespace mivo::testpack
