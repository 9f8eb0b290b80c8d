// The PNG writer on a photo-like 16Base picture: the whole file on one and on four
// threads (written, not synced), and what lets a stream compressed apart be followed by
// the next: the walk of a MiB, and the opening of a part from its ends.
#include "DeflateSplice.h"
#include "DibImage.h"
#include "DibView.h"
#include "ImageWriters.h"
#include "OutputFile.h"
#include "PackWriter.h"
#include "YccToDib.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <filesystem>
#include <vector>

namespace {

using namespace mivo;

const std::vector<uint8_t>& Dib16Base()
{
    static const std::vector<uint8_t> dib = [] {
        const testpack::Planes p = testpack::MakePhotoPlanes(5, 1);
        std::vector<uint8_t> bytes(static_cast<size_t>(DibSize(p.width, p.height)));
        if (!ConvertYccToDib(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), 0, p.width, p.height,
                             bytes.data(), static_cast<int32_t>(bytes.size()), kDibPixelOffset, DibStride(p.width)))
            std::abort();
        return bytes;
    }();
    return dib;
}

// Argument: the compression threads.
void BM_WritePng_16Base(benchmark::State& st)
{
    const std::vector<uint8_t>& bytes = Dib16Base();
    const std::optional<DibView> dib = DibView::Of(bytes.data(), static_cast<int32_t>(bytes.size()));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mivo-png-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.png").string();
    int64_t written = 0;
    for (auto _ : st) {
        FileError error;
        std::unique_ptr<OutputFile> out = OutputFile::Create(path, error, ExistingOutput::Replace);
        std::string problem;
        if (!out || !WritePng(*dib, static_cast<int>(st.range(0)), *out, problem)) {
            st.SkipWithError("cannot write the PNG");
            break;
        }
        written = out->Size();
        // Left uncommitted: the temporary goes with the object, and no sync is timed.
    }
    st.counters["bytes"] = static_cast<double>(written);
    std::filesystem::remove_all(dir);
}

// The first bytes of the picture as the writer filters them (Sub), deflated at level 1,
// opened for joining: a MiB by walking it, a part as the writer makes them from its
// header and last bits.
template <size_t (*Open)(uint8_t*, size_t)>
void OpenStreamEnd(benchmark::State& st, size_t bytes)
{
    const std::vector<uint8_t>& dib = Dib16Base();
    std::vector<uint8_t> filtered(bytes);
    for (size_t i = 0; i < filtered.size(); ++i)
        filtered[i] = static_cast<uint8_t>(dib[kDibPixelOffset + i] - (i >= 3 ? dib[kDibPixelOffset + i - 3] : 0));
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> stream(libdeflate_deflate_compress_bound(c, filtered.size()) + kDeflateSpliceExtra);
    const size_t size = libdeflate_deflate_compress(c, filtered.data(), filtered.size(), stream.data(),
                                                    stream.size() - kDeflateSpliceExtra);
    libdeflate_free_compressor(c);
    std::vector<uint8_t> work(stream.size());
    for (auto _ : st) {
        std::copy(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(size), work.begin());
        if (Open(work.data(), size) == 0) {
            st.SkipWithError("the stream did not parse");
            break;
        }
        benchmark::DoNotOptimize(work.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(size));
}

void BM_OpenDeflateStreamEnd_1MiB(benchmark::State& st)
{
    OpenStreamEnd<OpenDeflateStreamEnd>(st, size_t{1} << 20);
}

void BM_OpenFreshDeflateStreamEnd_48KiB(benchmark::State& st)
{
    OpenStreamEnd<OpenFreshDeflateStreamEnd>(st, size_t{48} << 10);
}

} // namespace

BENCHMARK(BM_WritePng_16Base)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenDeflateStreamEnd_1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFreshDeflateStreamEnd_48KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
