// PNG files of our own: the container (chunks, CRC, the Sub filter) around one zlib
// stream that libdeflate compresses, in one piece or in pieces of rows on several threads.
#include "PngWriter.h"

#include "BigBuffer.h"
#include "DeflateSplice.h"
#include "ImageWriters.h"
#include "PieceRelay.h"
#include "TargetClones.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace mivo {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterSub = 1;
// Filtered bytes per piece: a piece and its deflated form stay in the core's own cache
// between filtering and compressing, the picture needs no buffer of its full size, and
// threads can share the pieces.
constexpr size_t kPieceBytes = size_t{1} << 20;
// Pieces in flight per thread: pictures compress unevenly (sky against foliage), so a
// thread may run ahead while an earlier piece is still being compressed.
constexpr int32_t kSlotsPerThread = 2;
// Each piece is deflated in parts this small: the fastest level ends its blocks every 64
// KiB or 8,192 matches, so a part is nearly always a single block, whose end is found
// without walking it. Parts forget what came before them, which costs the file 2-3%.
constexpr size_t kPartBytes = size_t{48} << 10;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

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
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    for (int32_t i = 1; i < width; ++i) {
        o[3 * i] = static_cast<uint8_t>(p[3 * i + 2] - p[3 * i - 1]);
        o[3 * i + 1] = static_cast<uint8_t>(p[3 * i + 1] - p[3 * i - 2]);
        o[3 * i + 2] = static_cast<uint8_t>(p[3 * i] - p[3 * i - 3]);
    }
}

MIVO_VECTOR_CLONES void FilterBytes(const uint8_t* p, size_t n, size_t bpp, uint8_t* o)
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

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// What a thread needs to filter and compress pieces. The calling thread's is kept, so
// that a batch does not pay for fresh pages and a new compressor with every picture.
struct Scratch {
    BigBuffer filtered;
    std::vector<uint8_t> row16; // one 16-bit row in PNG byte order
    std::vector<uint8_t> made;  // rows of a made picture
    Compressor compressor;
    int level = -1;

    libdeflate_compressor* CompressorFor(int wanted)
    {
        if (!compressor || level != wanted) {
            compressor.reset(libdeflate_alloc_compressor(wanted));
            level = wanted;
        }
        return compressor.get();
    }
};
thread_local Scratch t_scratch;
// The compressed pieces waiting for their turn to be written, kept likewise.
thread_local BigBuffer t_packed;

// Rows a made picture is asked for at a time: they stay in the core's cache until filtered.
constexpr int32_t kMadeRows = 32;

void FilterRow(const PngSource& s, const uint8_t* p, size_t rowBytes, uint8_t* out, std::vector<uint8_t>& row16)
{
    switch (s.pixels) {
    case PngPixels::Bgr8: FilterBgr8(p, s.width, out); break;
    case PngPixels::Rgb8: FilterBytes(p, rowBytes, 3, out); break;
    case PngPixels::Rgb16:
        for (size_t k = 0; k < rowBytes / 2; ++k) {
            uint16_t v;
            std::memcpy(&v, p + 2 * k, 2);
            row16[2 * k] = static_cast<uint8_t>(v >> 8);
            row16[2 * k + 1] = static_cast<uint8_t>(v);
        }
        FilterBytes(row16.data(), rowBytes, 6, out);
        break;
    }
}

// False when a made picture's rows could not be made.
bool FilterRows(const PngSource& s, int32_t first, int32_t rows, uint8_t* out, Scratch& own)
{
    const size_t rowBytes = RowBytes(s);
    if (s.pixels == PngPixels::Rgb16)
        own.row16.resize(rowBytes);
    if (!s.make) {
        for (int32_t y = first; y < first + rows; ++y, out += rowBytes + 1)
            FilterRow(s, s.top + static_cast<ptrdiff_t>(y) * s.rowStep, rowBytes, out, own.row16);
        return true;
    }
    own.made.resize(rowBytes * static_cast<size_t>(std::min(rows, kMadeRows)));
    for (int32_t y = first; y < first + rows; y += kMadeRows) {
        const int32_t count = std::min(kMadeRows, first + rows - y);
        if (!s.make(y, count, own.made.data(), static_cast<ptrdiff_t>(rowBytes)))
            return false;
        for (int32_t k = 0; k < count; ++k, out += rowBytes + 1)
            FilterRow(s, own.made.data() + static_cast<size_t>(k) * rowBytes, rowBytes, out, own.row16);
    }
    return true;
}

// The Adler-32 of two byte runs joined, from the checksum of each and the second's length.
uint32_t CombineAdler32(uint32_t first, uint32_t second, size_t secondLength)
{
    constexpr uint32_t kBase = 65521;
    const auto rem = static_cast<uint32_t>(secondLength % kBase);
    uint64_t sum1 = first & 0xFFFF;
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
    if ((!s.top && !s.make) || s.width <= 0 || s.height <= 0)
        return false;
    if (s.make)
        return RowBytes(s) < kMaxChunkLength;
    const size_t rowBytes = RowBytes(s);
    const auto step = static_cast<size_t>(s.rowStep < 0 ? -s.rowStep : s.rowStep);
    return (s.height == 1 || step >= rowBytes) && rowBytes < kMaxChunkLength;
}

bool ValidInput(const PngSource& source, const PngSettings& settings, std::string& problem)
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
    return true;
}

// How a picture is cut for compression: pieces of whole rows, each filtered and
// compressed on its own and written in order as soon as it and those before it are done,
// from a few slots that are reused. The cut follows the picture alone, so that the file
// is the same byte for byte whatever the threads; they only decide who compresses which
// piece, and a picture of one piece is deflated whole.
struct PiecePlan {
    size_t filteredRow = 0; // a row behind its filter byte
    int32_t rowsPerPiece = 0;
    int32_t count = 0; // pieces
    int32_t threads = 1;
    int32_t slotCount = 1; // pieces in flight
    size_t pieceBytes = 0;
    size_t partBytes = 0; // deflated apart within a piece
    size_t partBound = 0;
    size_t slotBytes = 0; // room for one piece compressed
};

PiecePlan PlanPieces(const PngSource& source, int threads)
{
    PiecePlan plan;
    plan.filteredRow = RowBytes(source) + 1;
    plan.rowsPerPiece = static_cast<int32_t>(
        std::clamp<size_t>(kPieceBytes / plan.filteredRow, 1, static_cast<size_t>(source.height)));
    plan.count = (source.height + plan.rowsPerPiece - 1) / plan.rowsPerPiece;
    plan.threads = std::clamp<int32_t>(threads, 1, plan.count);
    plan.slotCount = plan.threads == 1 ? 1 : std::min(plan.count, plan.threads * kSlotsPerThread);
    plan.pieceBytes = plan.filteredRow * static_cast<size_t>(plan.rowsPerPiece);
    // A piece alone in the picture is deflated whole.
    plan.partBytes = plan.count == 1 ? plan.pieceBytes : std::min(plan.pieceBytes, kPartBytes);
    plan.partBound = libdeflate_deflate_compress_bound(nullptr, plan.partBytes);
    plan.slotBytes = (plan.pieceBytes + plan.partBytes - 1) / plan.partBytes * (plan.partBound + kDeflateSpliceExtra);
    return plan;
}

// One picture on its way into the file, in the file's order: the chunks before the image
// data; the pieces filtered and compressed, on as many threads as the plan has; each
// written as an IDAT chunk as soon as those before it are; the chunks after.
class PngEncoder {
public:
    PngEncoder(const PngSource& source, const PngSettings& settings, OutputFile& out, std::string& problem)
        : m_source(source), m_settings(settings), m_out(out), m_problem(problem),
          m_level(std::clamp(settings.level, 0, 12)), m_plan(PlanPieces(source, settings.threads)),
          m_slots(static_cast<size_t>(m_plan.slotCount)), m_zlibHeader{0x78, ZlibFlags(m_level)}
    {
    }

    bool ReserveBuffers();
    bool WriteChunksBeforeImage();
    bool CompressAndWritePieces();
    bool WriteChunksAfterImage() { return WriteChunk(m_out, "IEND", {}) && !m_out.Failed(); }

private:
    struct Slot {
        size_t size = 0;    // the compressed piece
        uint32_t adler = 1; // of its filtered bytes
        size_t filteredSize = 0;
    };
    struct Piece : Slot {
        const char* failure = nullptr; // why size is 0
    };

    uint8_t* SlotData(int32_t piece) const
    {
        return m_packed.Data() + static_cast<size_t>(piece % m_plan.slotCount) * m_plan.slotBytes;
    }
    bool MakePiece(int32_t piece, Scratch& own, const char*& why);
    Piece CompressPiece(int32_t piece, Scratch& own, libdeflate_compressor* c) const;
    size_t DeflateParts(libdeflate_compressor* c, const uint8_t* filtered, size_t size, uint8_t* into, bool last) const;
    bool WritePiece(int32_t piece, const char*& why);
    bool WriteImageChunk(int32_t piece, size_t size, uint32_t adler, const char*& failure);

    const PngSource& m_source;
    const PngSettings& m_settings;
    OutputFile& m_out;
    std::string& m_problem;
    const int m_level;
    const PiecePlan m_plan;
    Scratch& m_scratch = t_scratch;
    BigBuffer& m_packed = t_packed;

    // A slot is the making thread's until its piece is written (PieceRelay).
    std::vector<Slot> m_slots;
    uint32_t m_adler = 1; // of the pieces written

    const uint8_t m_zlibHeader[2];
};

bool PngEncoder::ReserveBuffers()
{
    if (m_scratch.filtered.Grow(m_plan.pieceBytes) &&
        m_packed.Grow(m_plan.slotBytes * static_cast<size_t>(m_plan.slotCount)))
        return true;
    m_problem = "out of memory";
    return false;
}

bool PngEncoder::WriteChunksBeforeImage()
{
    uint8_t ihdr[13];
    PutBe32(ihdr, static_cast<uint32_t>(m_source.width));
    PutBe32(ihdr + 4, static_cast<uint32_t>(m_source.height));
    ihdr[8] = m_source.pixels == PngPixels::Rgb16 ? 16 : 8;
    ihdr[9] = kColourTypeRgb;
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering (each row names its filter)
    ihdr[12] = 0; // not interlaced
    bool ok = m_out.Write(kSignature, sizeof kSignature) && WriteChunk(m_out, "IHDR", {{ihdr, sizeof ihdr}});
    for (const PngChunk& chunk : m_settings.chunks)
        ok = ok && WriteChunk(m_out, chunk.type.data(), {{chunk.data.data(), chunk.data.size()}});
    return ok;
}

// The calling thread and the helpers take pieces until none is left or one failed.
bool PngEncoder::CompressAndWritePieces()
{
    std::vector<std::unique_ptr<Scratch>> helpers(static_cast<size_t>(m_plan.threads));
    RelayWork work;
    work.pieces = m_plan.count;
    work.threads = m_plan.threads;
    work.slots = m_plan.slotCount;
    work.start = [&](int32_t worker) {
        auto& own = helpers[static_cast<size_t>(worker)];
        own = std::make_unique<Scratch>();
        return own->filtered.Grow(m_plan.pieceBytes); // without it, the others do its share
    };
    work.make = [&](int32_t piece, int32_t worker, const char*& why) {
        return MakePiece(piece, worker == 0 ? m_scratch : *helpers[static_cast<size_t>(worker)], why);
    };
    work.deliver = [this](int32_t piece, int32_t, const char*& why) { return WritePiece(piece, why); };
    const char* why = nullptr;
    if (RunRelay(work, why))
        return true;
    if (!m_out.Failed())
        m_problem = why ? why : "the picture cannot be compressed";
    return false;
}

bool PngEncoder::MakePiece(int32_t i, Scratch& own, const char*& why)
{
    const Piece piece = CompressPiece(i, own, own.CompressorFor(m_level));
    if (piece.size == 0) {
        why = piece.failure;
        return false;
    }
    m_slots[static_cast<size_t>(i % m_plan.slotCount)] = Slot{piece.size, piece.adler, piece.filteredSize};
    return true;
}

// Filters the piece's rows and deflates them into its slot; size 0, with why, when it fails.
PngEncoder::Piece PngEncoder::CompressPiece(int32_t piece, Scratch& own, libdeflate_compressor* c) const
{
    const int32_t first = piece * m_plan.rowsPerPiece;
    const int32_t rows = std::min(m_plan.rowsPerPiece, m_source.height - first);
    Piece result;
    result.filteredSize = m_plan.filteredRow * static_cast<size_t>(rows);
    result.failure = "out of memory";
    if (!c)
        return result;
    try {
        if (!FilterRows(m_source, first, rows, own.filtered.Data(), own)) {
            result.failure = "the picture's rows cannot be made";
            return result;
        }
    } catch (const std::bad_alloc&) {
        return result; // rows of its own could not be had
    }
    result.adler = libdeflate_adler32(1, own.filtered.Data(), result.filteredSize);
    result.size = DeflateParts(c, own.filtered.Data(), result.filteredSize, SlotData(piece), piece + 1 == m_plan.count);
    result.failure = "the picture cannot be compressed";
    return result;
}

// Each part but the picture's very last is opened, so that the next may follow it.
size_t PngEncoder::DeflateParts(libdeflate_compressor* c, const uint8_t* filtered, size_t size, uint8_t* into,
                                bool last) const
{
    size_t packed = 0;
    for (size_t at = 0; at < size; at += m_plan.partBytes) {
        const size_t n = std::min(m_plan.partBytes, size - at);
        size_t made = libdeflate_deflate_compress(c, filtered + at, n, into + packed, m_plan.partBound);
        if (made != 0 && (!last || at + n < size))
            made = OpenFreshDeflateStreamEnd(into + packed, made);
        if (made == 0)
            return 0;
        packed += made;
    }
    return packed;
}

// The next piece in order, with the checksum of all up to it.
bool PngEncoder::WritePiece(int32_t piece, const char*& why)
{
    const Slot& slot = m_slots[static_cast<size_t>(piece % m_plan.slotCount)];
    m_adler = CombineAdler32(m_adler, slot.adler, slot.filteredSize);
    return WriteImageChunk(piece, slot.size, m_adler, why);
}

// The zlib stream's header goes with the first piece, its checksum with the last.
bool PngEncoder::WriteImageChunk(int32_t piece, size_t size, uint32_t adler, const char*& failure)
{
    if (size + 6 > kMaxChunkLength) {
        failure = "the picture is too large for PNG";
        return false;
    }
    uint8_t zlibTrailer[4];
    PutBe32(zlibTrailer, adler);
    const Span head{m_zlibHeader, piece == 0 ? size_t{2} : 0};
    const Span tail{zlibTrailer, piece + 1 == m_plan.count ? size_t{4} : 0};
    return WriteChunk(m_out, "IDAT", {head, {SlotData(piece), size}, tail});
}

} // namespace

bool WritePngImage(const PngSource& source, const PngSettings& settings, OutputFile& out, std::string& problem)
{
    if (!ValidInput(source, settings, problem))
        return false;
    PngEncoder encoder(source, settings, out, problem);
    return encoder.ReserveBuffers() && encoder.WriteChunksBeforeImage() && encoder.CompressAndWritePieces() &&
           encoder.WriteChunksAfterImage();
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

PngChunk PngGammaChunk(uint32_t gammaTimes100000)
{
    std::vector<uint8_t> data;
    AppendBe32(data, gammaTimes100000);
    return MakeChunk("gAMA", std::move(data));
}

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
