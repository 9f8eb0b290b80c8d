// PNG files of our own: the container (chunks, CRC, the Sub filter) around one zlib
// stream that libdeflate compresses, in one piece or in pieces of rows on several threads.
#include "PngWriter.h"

#include "BigBuffer.h"
#include "DeflateSplice.h"
#include "ImageWriters.h"
#include "TargetClones.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace mivo {

namespace {

// Writes a picture as a PNG file, and builds the optional chunks that callers may add to it.
// WritePngImage checks the source, splits it into pieces of whole rows and lets several threads
// filter and deflate them into buffers of the calling thread. The pieces are then written in order
// as IDAT chunks that together form one zlib stream, with a single header and a checksum combined
// from those of the pieces. The DibView overloads only describe a bitmap as such a source.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterSub = 1;
// Below this many filtered bytes a piece is not worth a thread of its own.
constexpr size_t kMinPieceBytes = size_t{1} << 20;
// Pieces per thread: pictures compress unevenly (sky against foliage), so threads take
// the next piece as they become free.
constexpr int32_t kPiecesPerThread = 2;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// PNG stores its integers with the highest byte first: 300 becomes 0, 0, 1, 44.
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

struct Span {
    const uint8_t* data;
    size_t size;
};

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data. Taking the data in parts lets the zlib header and trailer share a chunk with
// compressed bytes without copying them together.
bool WriteChunk(OutputFile& out, const char* type, std::initializer_list<Span> parts)
{
    size_t length = 0;
    for (const Span& s : parts)
        length += s.size;
    uint8_t head[8];
    PutBe32(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    bool ok = out.Write(head, 8);
    for (const Span& s : parts) {
        crc = libdeflate_crc32(crc, s.data, s.size);
        ok = ok && out.Write(s.data, static_cast<int64_t>(s.size));
    }
    uint8_t tail[4];
    PutBe32(tail, crc);
    return out.Write(tail, 4) && ok;
}

// One row of the picture in PNG's sample order, behind the Sub filter byte: each byte
// less the same sample of the pixel before.
MIVO_VECTOR_CLONES void FilterBgr8(const uint8_t* p, int32_t width, uint8_t* o)
{
    o[0] = kFilterSub;
    ++o;
    // The first pixel has no left neighbour, which PNG treats as zero, so its bytes go out
    // unchanged apart from the swap from BGR to RGB.
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    for (int32_t i = 1; i < width; ++i) {
        // Red sits at offset 2 of each BGR pixel, so for i = 1 this is p[5] - p[2]. The difference
        // wraps modulo 256, as the filter requires: 10 - 250 is stored as 16, and the reader's 250
        // + 16 wraps back to 10.
        o[3 * i] = static_cast<uint8_t>(p[3 * i + 2] - p[3 * i - 1]);
        o[3 * i + 1] = static_cast<uint8_t>(p[3 * i + 1] - p[3 * i - 2]);
        o[3 * i + 2] = static_cast<uint8_t>(p[3 * i] - p[3 * i - 3]);
    }
}

// The same filter for bytes already in PNG order. bpp is the size of a whole pixel in bytes, so
// that each byte is compared with the same byte of the same sample one pixel back.
void FilterBytes(const uint8_t* p, size_t n, size_t bpp, uint8_t* o)
{
    o[0] = kFilterSub;
    ++o;
    const size_t head = std::min(n, bpp);
    std::memcpy(o, p, head);
    for (size_t j = head; j < n; ++j)
        o[j] = static_cast<uint8_t>(p[j] - p[j - bpp]);
}

size_t RowBytes(const PngSource& s)
{
    return static_cast<size_t>(s.width) * (s.pixels == PngPixels::Rgb16 ? 6 : 3);
}

struct Piece {
    int32_t firstRow = 0;
    int32_t rows = 0;
    // This and packed point into the scratch buffers of the thread that called WritePngImage; a
    // piece owns no memory.
    uint8_t* filtered = nullptr;
    size_t filteredSize = 0;
    uint8_t* packed = nullptr;
    size_t packedCapacity = 0;
    size_t packedSize = 0; // 0: failed
    // 1 is the Adler-32 of no data.
    uint32_t adler = 1;
};

// Grow-only scratch, kept by each thread that writes pictures, so that a batch does not
// pay for fresh pages with every picture.
struct Scratch {
    BigBuffer filtered;
    BigBuffer packed;
    std::vector<uint8_t> row16; // one 16-bit row in PNG byte order
};
// Helper threads do not use their own copy: they reach the caller's buffers through the pointers
// in the pieces, and bring a row buffer of their own.
thread_local Scratch t_scratch;

// Each output row takes rowBytes + 1 bytes, the extra one for the filter type; out must have room
// for that many per row.
void FilterRows(const PngSource& s, int32_t first, int32_t rows, uint8_t* out, std::vector<uint8_t>& row16)
{
    const size_t rowBytes = RowBytes(s);
    if (s.pixels == PngPixels::Rgb16)
        row16.resize(rowBytes);
    for (int32_t y = first; y < first + rows; ++y, out += rowBytes + 1) {
        // rowStep may be negative, for a bitmap stored bottom row first; top is the first
        // displayed row either way.
        const uint8_t* p = s.top + static_cast<ptrdiff_t>(y) * s.rowStep;
        switch (s.pixels) {
        case PngPixels::Bgr8: FilterBgr8(p, s.width, out); break;
        case PngPixels::Rgb8: FilterBytes(p, rowBytes, 3, out); break;
        case PngPixels::Rgb16:
            for (size_t k = 0; k < rowBytes / 2; ++k) {
                uint16_t v;
                // The copy reads a sample in the machine's byte order without asking for
                // alignment. The shifts then put the high byte first, 0x1234 as 0x12, 0x34. This
                // must come before the filter, which works on the bytes as the file holds them.
                std::memcpy(&v, p + 2 * k, 2);
                row16[2 * k] = static_cast<uint8_t>(v >> 8);
                row16[2 * k + 1] = static_cast<uint8_t>(v);
            }
            FilterBytes(row16.data(), rowBytes, 6, out);
            break;
        }
    }
}

// Filters and deflates one piece; all but the last piece are left open for the next.
void CompressPiece(const PngSource& s, libdeflate_compressor* c, bool last, Piece& piece, std::vector<uint8_t>& row16)
{
    // Set first, so that each early return below leaves the piece marked as failed.
    piece.packedSize = 0;
    if (!c)
        return;
    // Resizing row16 can throw, and an exception that escaped a helper thread would end the
    // program.
    try {
        FilterRows(s, piece.firstRow, piece.rows, piece.filtered, row16);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Each piece starts its checksum afresh at 1, so that pieces can be done in any order and
    // joined afterwards.
    piece.adler = libdeflate_adler32(1, piece.filtered, piece.filteredSize);
    // This makes raw deflate data, since the zlib header and trailer may appear only once around
    // all pieces. The capacity held back leaves OpenDeflateStreamEnd room to extend the end of the
    // piece.
    size_t n = libdeflate_deflate_compress(c, piece.filtered, piece.filteredSize, piece.packed,
                                           piece.packedCapacity - kDeflateSpliceExtra);
    // A deflate stream ends at its final block, so a reader would stop after the first piece if
    // its end stayed closed. The last piece keeps its end.
    if (n != 0 && !last)
        n = OpenDeflateStreamEnd(piece.packed, n);
    piece.packedSize = n;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The Adler-32 of two byte runs joined, from the checksum of each and the second's length.
uint32_t CombineAdler32(uint32_t first, uint32_t second, size_t secondLength)
{
    constexpr uint32_t kBase = 65521;
    const auto rem = static_cast<uint32_t>(secondLength % kBase);
    uint64_t sum1 = first & 0xFFFF;
    // Appending a run adds the first run's low sum to the high sum once per byte, hence the
    // product with the length. Both checksums started from 1, so one start is taken off again; the
    // added kBase keeps the unsigned sums from going below zero. For "a" then "b" the halves are
    // 98, 98 and 99, 99 with length 1: the low sum becomes 98 + 99 - 1 = 196, the high one 98 + 98
    // + 99 - 1 = 294, as for "ab" in one go.
    uint64_t sum2 = (static_cast<uint64_t>(rem) * sum1) % kBase;
    sum1 += (second & 0xFFFF) + kBase - 1;
    sum2 += ((first >> 16) & 0xFFFF) + ((second >> 16) & 0xFFFF) + kBase - rem;
    sum1 %= kBase;
    sum2 %= kBase;
    return static_cast<uint32_t>(sum1 | (sum2 << 16));
}

// The zlib header's level field, as other writers set it (it only informs).
uint8_t ZlibFlags(int level)
{
    const int field = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const auto flags = static_cast<uint8_t>(field << 6);
    // The two header bytes, read as one big-endian number, must be a multiple of 31. At level 9
    // the flags start as 192, 30720 + 192 leaves remainder 5, and 192 + 31 - 5 gives 0xDA. The
    // amount added is at most 31, so it stays within the low five bits and leaves the level field
    // alone.
    return static_cast<uint8_t>(flags + 31 - (0x78 * 256 + flags) % 31);
}

bool ValidChunkType(const std::array<char, 4>& type)
{
    for (char c : type)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    // Ancillary (lower-case first letter), with the reserved third letter upper-case.
    return type[0] >= 'a' && type[2] <= 'Z';
}

bool ValidSource(const PngSource& s)
{
    if (!s.top || s.width <= 0 || s.height <= 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(s.width) * (s.pixels == PngPixels::Rgb16 ? 6 : 3);
    const auto step = static_cast<size_t>(s.rowStep < 0 ? -s.rowStep : s.rowStep);
    // A single row has no next row, so its step does not matter and may be 0, as WritePng passes
    // it.
    return (s.height == 1 || step >= rowBytes) && rowBytes < kMaxChunkLength;
}

} // namespace

bool WritePngImage(const PngSource& source, const PngSettings& settings, OutputFile& out, std::string& problem)
{
    if (!ValidSource(source)) {
        problem = "the picture is malformed";
        return false;
    }
    for (const PngChunk& chunk : settings.chunks) {
        if (!ValidChunkType(chunk.type) || chunk.data.size() > kMaxChunkLength) {
            problem = "a PNG chunk is malformed";
            return false;
        }
    }
    // These are the levels libdeflate accepts. The clamped value also goes into the zlib header.
    const int level = std::clamp(settings.level, 0, 12);

    // Pieces of whole rows, a few per thread, none smaller than is worth a thread.
    const size_t filteredBytes = (RowBytes(source) + 1) * static_cast<size_t>(source.height);
    // At least one piece, and never more pieces than rows. A 3072 x 2048 picture of 8-bit samples
    // filters to 9217 * 2048 = 18876416 bytes, which allows 18 pieces; with 8 threads the count
    // below is then min(18, 16) = 16, of 128 rows each.
    const auto most = static_cast<int32_t>(std::min<size_t>(std::max<size_t>(1, filteredBytes / kMinPieceBytes),
                                                             static_cast<size_t>(source.height)));
    const int32_t threads = std::clamp<int32_t>(settings.threads, 1, most);
    const int32_t count = threads == 1 ? 1 : std::min(most, threads * kPiecesPerThread);
    Scratch& scratch = t_scratch;
    std::vector<Piece> pieces(static_cast<size_t>(count));
    size_t packedTotal = 0;
    for (int32_t i = 0; i < count; ++i) {
        Piece& p = pieces[static_cast<size_t>(i)];
        // Computing both ends from the index makes the pieces meet without gap or overlap whatever
        // the remainder: 10 rows in 3 pieces start at 0, 3 and 6 and have 3, 3 and 4 rows. As
        // count is at most the height, no piece is empty. The 64-bit product cannot overflow.
        p.firstRow = static_cast<int32_t>(static_cast<int64_t>(source.height) * i / count);
        p.rows = static_cast<int32_t>(static_cast<int64_t>(source.height) * (i + 1) / count) - p.firstRow;
        p.filteredSize = (RowBytes(source) + 1) * static_cast<size_t>(p.rows);
        // With no compressor given, the bound holds for any level. Room for reopening the stream
        // end comes on top.
        p.packedCapacity = libdeflate_deflate_compress_bound(nullptr, p.filteredSize) + kDeflateSpliceExtra;
        packedTotal += p.packedCapacity;
    }
    try {
        // Both buffers reach their full size before the loop below takes pointers into them, as
        // growing may move the data.
        scratch.filtered.Grow(filteredBytes);
        scratch.packed.Grow(packedTotal);
    } catch (const std::bad_alloc&) {
        problem = "out of memory";
        return false;
    }
    for (size_t i = 0, filteredAt = 0, packedAt = 0; i < pieces.size(); ++i) {
        pieces[i].filtered = scratch.filtered.Data() + filteredAt;
        pieces[i].packed = scratch.packed.Data() + packedAt;
        filteredAt += pieces[i].filteredSize;
        packedAt += pieces[i].packedCapacity;
    }
    std::atomic<int32_t> next{0};
    auto work = [&source, level, count, &pieces, &next](std::vector<uint8_t>& row16) {
        // A libdeflate compressor must not be used by two threads at once, so each worker makes
        // its own. If that fails, the pieces this worker takes are marked as failed and the write
        // ends with an error.
        const Compressor c(libdeflate_alloc_compressor(level));
        // The atomic counter hands out each index once, so no two threads touch the same piece and
        // no lock is needed.
        for (int32_t i = next++; i < count; i = next++)
            CompressPiece(source, c.get(), i == count - 1, pieces[static_cast<size_t>(i)], row16);
    };
    {
        // A jthread joins when it is destroyed, so leaving this block waits for the helpers. Only
        // after that may the pieces be read, and the objects the helpers hold by reference go out
        // of scope.
        std::vector<std::jthread> helpers;
        for (int32_t t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back([&work] {
                    std::vector<uint8_t> row16;
                    work(row16);
                });
            } catch (const std::system_error&) {
                break; // fewer threads then
            }
        }
        // The calling thread works too, which is why helpers count from 1 and why the picture gets
        // done even if none could be started.
        work(scratch.row16);
    }
    uint32_t adler = 1;
    for (const Piece& p : pieces) {
        if (p.packedSize == 0) {
            problem = "the picture cannot be compressed";
            return false;
        }
        // The joined checksum depends on the order, so this follows the rows and not the order in
        // which pieces were finished.
        adler = CombineAdler32(adler, p.adler, p.filteredSize);
    }

    uint8_t ihdr[13];
    PutBe32(ihdr, static_cast<uint32_t>(source.width));
    PutBe32(ihdr + 4, static_cast<uint32_t>(source.height));
    ihdr[8] = source.pixels == PngPixels::Rgb16 ? 16 : 8;
    ihdr[9] = kColourTypeRgb;
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering (each row names its filter)
    ihdr[12] = 0; // not interlaced
    bool ok = out.Write(kSignature, sizeof kSignature) && WriteChunk(out, "IHDR", {{ihdr, sizeof ihdr}});
    for (const PngChunk& chunk : settings.chunks)
        ok = ok && WriteChunk(out, chunk.type.data(), {{chunk.data.data(), chunk.data.size()}});
    const uint8_t zlibHeader[2] = {0x78, ZlibFlags(level)};
    uint8_t zlibTrailer[4];
    PutBe32(zlibTrailer, adler);
    for (size_t i = 0; i < pieces.size() && ok; ++i) {
        const Piece& p = pieces[i];
        // The first chunk carries the zlib header and the last one the trailer; with a single
        // piece, one chunk has both. The 6 in the length check below is their 2 + 4 bytes.
        const Span head = i == 0 ? Span{zlibHeader, 2} : Span{zlibHeader, 0};
        const Span tail = i + 1 == pieces.size() ? Span{zlibTrailer, 4} : Span{zlibTrailer, 0};
        ok = p.packedSize + 6 <= kMaxChunkLength && WriteChunk(out, "IDAT", {head, {p.packed, p.packedSize}, tail});
    }
    ok = ok && WriteChunk(out, "IEND", {});
    // A failed write is left for the caller to read from out; problem is set here only when the
    // output itself is sound.
    if (!ok && !out.Failed())
        problem = "the picture is too large for PNG";
    return ok && !out.Failed();
}

// The DibImage in the displayed orientation: its bottom row last.
bool WritePng(const DibView& dib, OutputFile& out, std::string& problem)
{
    return WritePng(dib, 1, out, problem);
}

bool WritePng(const DibView& dib, int threads, OutputFile& out, std::string& problem)
{
    PngSource source;
    source.width = dib.width;
    source.height = dib.height;
    source.pixels = PngPixels::Bgr8;
    source.top = dib.DisplayRow(0);
    // The distance between two displayed rows gives step and direction at once, negative when the
    // bitmap is stored bottom up. Row 1 is not asked for when there is only one.
    source.rowStep = dib.height > 1 ? dib.DisplayRow(1) - dib.DisplayRow(0) : 0;
    PngSettings settings;
    settings.threads = threads;
    return WritePngImage(source, settings, out, problem);
}

namespace {

PngChunk MakeChunk(const char* type, std::vector<uint8_t> data)
{
    PngChunk chunk;
    std::memcpy(chunk.type.data(), type, 4);
    chunk.data = std::move(data);
    return chunk;
}

void AppendBe32(std::vector<uint8_t>& v, uint32_t x)
{
    uint8_t b[4];
    PutBe32(b, x);
    v.insert(v.end(), b, b + 4);
}

// 1..79 printable Latin-1 characters, no space at either end nor two in a row.
bool ValidKeyword(std::string_view k)
{
    if (k.empty() || k.size() > 79 || k.front() == ' ' || k.back() == ' ')
        return false;
    for (size_t i = 0; i < k.size(); ++i) {
        const auto c = static_cast<unsigned char>(k[i]);
        // Reading k[i + 1] stays within the keyword: it happens only when c is a space, and the
        // last character has been checked not to be one.
        if (!((c >= 32 && c <= 126) || c >= 161) || (c == ' ' && k[i + 1] == ' '))
            return false;
    }
    return true;
}

std::vector<uint8_t> KeywordAndNul(std::string_view keyword)
{
    std::vector<uint8_t> v(keyword.begin(), keyword.end());
    v.push_back(0);
    return v;
}

} // namespace

PngChunk PngSrgbChunk(uint8_t renderingIntent)
{
    return MakeChunk("sRGB", {renderingIntent});
}

// The value is the gamma times 100000, so 1/2.2 is passed as 45455.
PngChunk PngGammaChunk(uint32_t gammaTimes100000)
{
    std::vector<uint8_t> data;
    AppendBe32(data, gammaTimes100000);
    return MakeChunk("gAMA", std::move(data));
}

// Values are written in the order given, which for cHRM is x and y of the white point, then of
// red, green and blue.
PngChunk PngChromaticitiesChunk(const std::array<uint32_t, 8>& values)
{
    std::vector<uint8_t> data;
    for (uint32_t v : values)
        AppendBe32(data, v);
    return MakeChunk("cHRM", std::move(data));
}

std::optional<PngChunk> PngIccChunk(std::string_view name, const uint8_t* profile, size_t size)
{
    if (!ValidKeyword(name) || (!profile && size != 0))
        return std::nullopt;
    libdeflate_compressor* c = libdeflate_alloc_compressor(9);
    if (!c)
        return std::nullopt;
    std::vector<uint8_t> data = KeywordAndNul(name);
    data.push_back(0); // deflate
    const size_t head = data.size();
    // Sized for the worst case first, then cut to what the compressor used. Unlike the picture's
    // pieces, the profile is a complete zlib stream of its own.
    data.resize(head + libdeflate_zlib_compress_bound(c, size));
    const size_t n = libdeflate_zlib_compress(c, profile, size, data.data() + head, data.size() - head);
    libdeflate_free_compressor(c);
    if (n == 0)
        return std::nullopt;
    data.resize(head + n);
    return MakeChunk("iCCP", std::move(data));
}

std::optional<PngChunk> PngTextChunk(std::string_view keyword, std::string_view text)
{
    // A NUL separates keyword and text in the chunk, so the text may not contain one.
    if (!ValidKeyword(keyword) || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<uint8_t> data = KeywordAndNul(keyword);
    data.insert(data.end(), text.begin(), text.end());
    return MakeChunk("tEXt", std::move(data));
}

std::optional<PngChunk> PngInternationalTextChunk(std::string_view keyword, std::string_view utf8Text)
{
    if (!ValidKeyword(keyword) || utf8Text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<uint8_t> data = KeywordAndNul(keyword);
    // Not compressed (flag 0, method 0), then an empty language tag and translated keyword.
    data.insert(data.end(), {0, 0, 0, 0});
    data.insert(data.end(), utf8Text.begin(), utf8Text.end());
    return MakeChunk("iTXt", std::move(data));
}

} // namespace mivo
