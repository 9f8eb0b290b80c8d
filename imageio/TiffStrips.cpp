// TIFF strips of our own: each strip's rows predicted and deflated apart from the others,
// which is what lets threads share them, into slots that are handed on in order.
#include "TiffStrips.h"

#include "BigBuffer.h"
#include "PieceRelay.h"
#include "TargetClones.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace mivo {

namespace {

constexpr size_t kSamplesPerPixel = 3;
// libdeflate's fastest: the predictor does most of the work. It is the level libtiff
// gave libdeflate for our strips when it compressed them, so the strips are the same.
constexpr int kDeflateLevel = 1;
// Raw rows per strip at most: larger strips compress better (each starts afresh: strips
// of 64 KiB make a 16Base file 2-3 % larger, and no faster) and leave fewer to index; a
// 16Base picture still has 74 to 293 of them to share out.
constexpr int64_t kStripBytes = int64_t{1} << 18;
// Strips in flight per thread: pictures compress unevenly, so a thread may run ahead
// while an earlier strip is still being compressed.
constexpr int32_t kSlotsPerThread = 2;
// Rows a made picture is asked for at a time: they stay in the core's cache until coded.
constexpr int32_t kMadeRows = 16;

// 16-bit samples of grainy scene-linear light barely compress (a 16Base photo to 86 %)
// and cost deflate 2.5 times the time of its 8-bit picture. So three strips (top,
// middle, bottom) are tried first; when deflate saves less than a quarter of them, the
// file is written uncompressed, which is just as lossless. Float pictures try the same
// strips with and without the floating-point predictor: it wins on smooth pictures, but
// makes a pack's pictures (made from 8-bit planes) some 60 % larger, not smaller.
constexpr double kWorthwhileRatio = 0.75;
constexpr int32_t kTrialStrips = 3;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// The calling thread's compressor and slots, kept from picture to picture, so that a
// batch does not pay for a new compressor and fresh pages with every picture.
thread_local Compressor t_compressor;
thread_local BigBuffer t_slots;

// Each byte less the same byte of the pixel before, as TIFF's horizontal predictor has
// it for 8-bit samples and its floating-point predictor for the sorted bytes of a row.
MIVO_VECTOR_CLONES void DifferenceBytes(const uint8_t* p, size_t n, uint8_t* o)
{
    const size_t head = std::min(n, kSamplesPerPixel);
    std::memcpy(o, p, head);
    for (size_t j = head; j < n; ++j)
        o[j] = static_cast<uint8_t>(p[j] - p[j - kSamplesPerPixel]);
}

// The same from a bitmap's blue, green, red row into the file's red, green, blue.
MIVO_VECTOR_CLONES void DifferenceBgr8(const uint8_t* p, int32_t width, uint8_t* o)
{
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    for (int32_t i = 1; i < width; ++i) {
        o[3 * i] = static_cast<uint8_t>(p[3 * i + 2] - p[3 * i - 1]);
        o[3 * i + 1] = static_cast<uint8_t>(p[3 * i + 1] - p[3 * i - 2]);
        o[3 * i + 2] = static_cast<uint8_t>(p[3 * i] - p[3 * i - 3]);
    }
}

// 16-bit samples, in the machine's byte order as the file holds them.
MIVO_VECTOR_CLONES void DifferenceSixteen(const uint8_t* p, size_t samples, uint8_t* o)
{
    const size_t head = std::min(samples, kSamplesPerPixel);
    std::memcpy(o, p, 2 * head);
    for (size_t k = head; k < samples; ++k) {
        uint16_t a;
        uint16_t b;
        std::memcpy(&a, p + 2 * k, 2);
        std::memcpy(&b, p + 2 * (k - kSamplesPerPixel), 2);
        const auto d = static_cast<uint16_t>(a - b);
        std::memcpy(o + 2 * k, &d, 2);
    }
}

// The floating-point predictor's order: the most significant byte of every sample of
// the row, then the next byte of every sample, down to the least significant.
MIVO_VECTOR_CLONES void SortFloatBytes(const uint8_t* p, size_t samples, uint8_t* sorted)
{
    for (size_t k = 0; k < samples; ++k) {
        uint32_t v;
        std::memcpy(&v, p + 4 * k, 4);
        sorted[k] = static_cast<uint8_t>(v >> 24);
        sorted[samples + k] = static_cast<uint8_t>(v >> 16);
        sorted[2 * samples + k] = static_cast<uint8_t>(v >> 8);
        sorted[3 * samples + k] = static_cast<uint8_t>(v);
    }
}

void SwapBgr8(const uint8_t* p, int32_t width, uint8_t* o)
{
    for (int32_t x = 0; x < width; ++x) {
        o[3 * x] = p[3 * x + 2];
        o[3 * x + 1] = p[3 * x + 1];
        o[3 * x + 2] = p[3 * x];
    }
}

// What a thread needs to make strips.
struct Worker {
    std::vector<uint8_t> own;          // a helper's strip
    std::vector<uint8_t>* strip = &own; // the calling thread's is the caller's scratch
    std::vector<uint8_t> sorted;        // one float row with its bytes sorted
    std::vector<uint8_t> made;          // rows of a made picture
    Compressor ownCompressor;
    libdeflate_compressor* compressor = nullptr;
};

// One row as the file holds it, predicted.
void CodeRow(const PictureRows& picture, const uint8_t* src, TiffPredictor predictor, Worker& w, uint8_t* o)
{
    const auto rowBytes = static_cast<size_t>(picture.RowBytes());
    const size_t samples = kSamplesPerPixel * static_cast<size_t>(picture.width);
    switch (predictor) {
    case TiffPredictor::None:
        if (picture.bgr)
            SwapBgr8(src, picture.width, o);
        else
            std::memcpy(o, src, rowBytes);
        break;
    case TiffPredictor::Horizontal:
        if (picture.depth == SampleDepth::Sixteen)
            DifferenceSixteen(src, samples, o);
        else if (picture.bgr)
            DifferenceBgr8(src, picture.width, o);
        else
            DifferenceBytes(src, rowBytes, o);
        break;
    case TiffPredictor::FloatingPoint:
        SortFloatBytes(src, samples, w.sorted.data());
        DifferenceBytes(w.sorted.data(), rowBytes, o);
        break;
    }
}

// Which strip a piece of work makes, and how.
struct StripJob {
    int32_t strip = 0;
    TiffPredictor predictor = TiffPredictor::None;
};

// Strips made and deflated into slots on the threads, and handed on in order.
class StripMaker {
public:
    using Deliver = std::function<bool(int32_t piece, const uint8_t* data, size_t size)>;

    StripMaker(const TiffSource& source, int32_t rowsPerStrip, std::vector<uint8_t>& rows)
        : m_source(source), m_rowsPerStrip(rowsPerStrip),
          m_stripBytes(static_cast<size_t>(source.rows.RowBytes()) * static_cast<size_t>(rowsPerStrip)),
          m_slotBytes(libdeflate_zlib_compress_bound(nullptr, m_stripBytes)), m_rows(rows)
    {
    }

    // The rows of strip from the picture, predicted: the picture's own rows where they
    // are already what the file holds, else into the worker's strip. Null when the rows
    // cannot be made.
    const uint8_t* StripBytes(int32_t strip, TiffPredictor predictor, Worker& w) const
    {
        const PictureRows& picture = m_source.rows;
        const int32_t top = strip * m_rowsPerStrip;
        const int32_t n = std::min(m_rowsPerStrip, picture.height - top);
        const int64_t rowBytes = picture.RowBytes();
        uint8_t* const out = w.strip->data();
        if (!m_source.make) {
            if (predictor == TiffPredictor::None && !picture.bgr && picture.step == rowBytes)
                return picture.Row(top);
            for (int32_t i = 0; i < n; ++i)
                CodeRow(picture, picture.Row(top + i), predictor, w, out + i * rowBytes);
            return out;
        }
        for (int32_t band = 0; band < n; band += kMadeRows) {
            const int32_t count = std::min(kMadeRows, n - band);
            if (!m_source.make(top + band, count, w.made.data(), static_cast<ptrdiff_t>(rowBytes)))
                return nullptr;
            for (int32_t i = 0; i < count; ++i)
                CodeRow(picture, w.made.data() + i * rowBytes, predictor, w, out + (band + i) * rowBytes);
        }
        return out;
    }

    // Room for a strip, and for what its rows are made through.
    bool ReadyBuffers(Worker& w) const
    {
        const auto rowBytes = static_cast<size_t>(m_source.rows.RowBytes());
        try {
            w.strip->resize(m_stripBytes);
            if (m_source.rows.depth == SampleDepth::Float)
                w.sorted.resize(rowBytes);
            if (m_source.make)
                w.made.resize(rowBytes * static_cast<size_t>(std::min(kMadeRows, m_rowsPerStrip)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    size_t StripSize(int32_t strip) const
    {
        const int32_t n = std::min(m_rowsPerStrip, m_source.rows.height - strip * m_rowsPerStrip);
        return static_cast<size_t>(m_source.rows.RowBytes()) * static_cast<size_t>(n);
    }

    // The jobs on up to threads threads, with slots strips in flight. False when memory
    // runs out (problem says so) or deliver refuses a strip.
    bool Run(int32_t pieces, int threads, int32_t slots, const std::function<StripJob(int32_t)>& jobOf,
             const Deliver& deliver, std::string& problem)
    {
        m_threads = std::clamp<int32_t>(threads, 1, pieces);
        m_slots = slots;
        m_sizes.assign(static_cast<size_t>(slots), 0);
        m_workers.clear();
        m_workers.resize(static_cast<size_t>(m_threads));
        if (!ReadyCallingThread() || !m_slotBuffer.Grow(m_slotBytes * static_cast<size_t>(slots))) {
            problem = "out of memory";
            return false;
        }
        RelayWork work;
        work.pieces = pieces;
        work.threads = m_threads;
        work.slots = slots;
        work.start = [this](int32_t worker) { return ReadyHelper(m_workers[static_cast<size_t>(worker)]); };
        work.make = [&](int32_t piece, int32_t worker, const char*& why) {
            return Make(piece, jobOf(piece), m_workers[static_cast<size_t>(worker)], why);
        };
        work.deliver = [&](int32_t piece, int32_t, const char*&) {
            return deliver(piece, SlotData(piece), m_sizes[static_cast<size_t>(piece % m_slots)]);
        };
        const char* why = nullptr;
        if (RunRelay(work, why))
            return true;
        if (why)
            problem = why;
        return false;
    }

private:
    uint8_t* SlotData(int32_t piece) const
    {
        return m_slotBuffer.Data() + static_cast<size_t>(piece % m_slots) * m_slotBytes;
    }

    bool ReadyCallingThread()
    {
        Worker& w = m_workers[0];
        w.strip = &m_rows;
        if (!t_compressor)
            t_compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
        w.compressor = t_compressor.get();
        return w.compressor && ReadyBuffers(w);
    }

    bool ReadyHelper(Worker& w) const
    {
        w.ownCompressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
        w.compressor = w.ownCompressor.get();
        return w.compressor && ReadyBuffers(w);
    }

    bool Make(int32_t piece, StripJob job, Worker& w, const char*& why)
    {
        const uint8_t* bytes = StripBytes(job.strip, job.predictor, w);
        if (!bytes) {
            why = "the picture's rows cannot be made";
            return false;
        }
        const size_t size = libdeflate_zlib_compress(w.compressor, bytes, StripSize(job.strip), SlotData(piece),
                                                     m_slotBytes);
        m_sizes[static_cast<size_t>(piece % m_slots)] = size;
        if (size == 0)
            why = "the picture cannot be compressed";
        return size != 0;
    }

    const TiffSource& m_source;
    const int32_t m_rowsPerStrip;
    const size_t m_stripBytes;
    const size_t m_slotBytes;
    std::vector<uint8_t>& m_rows;
    BigBuffer& m_slotBuffer = t_slots; // the calling thread's
    int32_t m_threads = 1;
    int32_t m_slots = 1;
    std::vector<size_t> m_sizes; // of the deflated strip in each slot
    std::vector<Worker> m_workers;
};

// The deflated bytes of the trial strips with each predictor, in the order given, and
// their raw bytes last; nothing when they cannot be made.
std::optional<std::vector<double>> TrialSizes(const TiffSource& picture, int32_t rowsPerStrip, int32_t strips,
                                              const std::vector<TiffPredictor>& predictors, int threads,
                                              std::vector<uint8_t>& rows)
{
    StripMaker maker(picture, rowsPerStrip, rows);
    const auto forms = static_cast<int32_t>(predictors.size());
    const int32_t pieces = kTrialStrips * forms;
    const auto jobOf = [&](int32_t piece) {
        const int32_t k = piece / forms;
        const int32_t strip = strips > 1 ? (strips - 1) * k / (kTrialStrips - 1) : 0;
        return StripJob{strip, predictors[static_cast<size_t>(piece % forms)]};
    };
    std::vector<double> sizes(predictors.size() + 1, 0.0);
    const auto add = [&](int32_t piece, const uint8_t*, size_t size) {
        sizes[static_cast<size_t>(piece % forms)] += static_cast<double>(size);
        if (piece % forms == 0)
            sizes.back() += static_cast<double>(maker.StripSize(jobOf(piece).strip));
        return true;
    };
    std::string problem;
    if (!maker.Run(pieces, threads, pieces, jobOf, add, problem))
        return std::nullopt;
    return sizes;
}

} // namespace

TiffStripPlan PlanTiffStrips(const TiffSource& picture, int threads, std::vector<uint8_t>& rows)
{
    const PictureRows& size = picture.rows;
    TiffStripPlan plan;
    plan.rowsPerStrip = static_cast<int32_t>(std::clamp<int64_t>(kStripBytes / size.RowBytes(), 1, size.height));
    plan.strips = (size.height + plan.rowsPerStrip - 1) / plan.rowsPerStrip;
    switch (size.depth) {
    case SampleDepth::Eight: break;
    case SampleDepth::Sixteen: {
        const auto sizes =
            TrialSizes(picture, plan.rowsPerStrip, plan.strips, {TiffPredictor::Horizontal}, threads, rows);
        // Deflate unless shown not to pay.
        plan.deflate = !sizes || (*sizes)[0] < kWorthwhileRatio * (*sizes)[1];
        break;
    }
    case SampleDepth::Float: {
        const auto sizes = TrialSizes(picture, plan.rowsPerStrip, plan.strips,
                                      {TiffPredictor::FloatingPoint, TiffPredictor::None}, threads, rows);
        // The plain form, which every reader knows, unless the predictor is shown to pay.
        plan.predictor = sizes && (*sizes)[0] < (*sizes)[1] ? TiffPredictor::FloatingPoint : TiffPredictor::None;
        break;
    }
    }
    if (!plan.deflate)
        plan.predictor = TiffPredictor::None;
    return plan;
}

bool WriteTiffStrips(const TiffSource& picture, const TiffStripPlan& plan, int threads, std::vector<uint8_t>& rows,
                     const TiffStripSink& put, std::string& problem)
{
    StripMaker maker(picture, plan.rowsPerStrip, rows);
    if (!plan.deflate) {
        // Nothing to share: the rows are copied at most.
        Worker w;
        w.strip = &rows;
        if (!maker.ReadyBuffers(w)) {
            problem = "out of memory";
            return false;
        }
        for (int32_t s = 0; s < plan.strips; ++s) {
            const uint8_t* bytes = maker.StripBytes(s, TiffPredictor::None, w);
            if (!bytes) {
                problem = "the picture's rows cannot be made";
                return false;
            }
            if (!put(static_cast<uint32_t>(s), bytes, maker.StripSize(s)))
                return false;
        }
        return true;
    }
    const int32_t used = std::clamp<int32_t>(threads, 1, plan.strips);
    const int32_t slots = used == 1 ? 1 : std::min(plan.strips, used * kSlotsPerThread);
    const auto jobOf = [&plan](int32_t piece) { return StripJob{piece, plan.predictor}; };
    const auto give = [&put](int32_t piece, const uint8_t* data, size_t size) {
        return put(static_cast<uint32_t>(piece), data, size);
    };
    return maker.Run(plan.strips, used, slots, jobOf, give, problem);
}

} // namespace mivo
