// The TIFF writer on a photo-like 16Base picture in each kind it takes, on one and on
// four threads (written, not synced), with the file's size; and the trial that picks a
// picture's coding, alone.
#include "ColourProfiles.h"
#include "DecodeDriver.h"
#include "ImageWriters.h"
#include "OutputFile.h"
#include "PackWriter.h"
#include "TiffStrips.h"
#include "YccToRgb.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace mivo;

const testpack::Planes& Planes16Base()
{
    static const testpack::Planes planes = testpack::MakePhotoPlanes(5, 1);
    return planes;
}

LevelPlanes Level(const testpack::Planes& p)
{
    return {p.bytes.data(), static_cast<int32_t>(p.bytes.size()), 0, p.width, p.height, p.width, p.height};
}

struct Kind {
    const char* label;
    RgbEncoding encoding;
    SampleDepth depth;
    ColourTag tag;
};
// 0 is the display picture, made from the planes as the strips are.
constexpr std::array<Kind, 4> kKinds = {{
    {"display 8", RgbEncoding::Rolloff8, SampleDepth::Eight, ColourTag::Srgb},
    {"roll-off 16", RgbEncoding::Rolloff16, SampleDepth::Sixteen, ColourTag::Srgb},
    {"linear 16", RgbEncoding::Linear16, SampleDepth::Sixteen, ColourTag::LinearRec709},
    {"linear float", RgbEncoding::LinearFloat, SampleDepth::Float, ColourTag::LinearRec709},
}};

// The float stage's samples of the picture in each kind but the first.
const std::vector<uint8_t>& Samples(size_t kind)
{
    static std::array<std::vector<uint8_t>, kKinds.size()> made;
    std::vector<uint8_t>& out = made[kind];
    if (kind > 0 && out.empty()) {
        const testpack::Planes& p = Planes16Base();
        out.resize(static_cast<size_t>(RgbPictureSize(p.width, p.height, kKinds[kind].encoding)));
        if (!ConvertYccToRgb(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), 0, p.width, p.height,
                             {kKinds[kind].encoding}, out.data(), static_cast<int64_t>(out.size())))
            std::abort();
    }
    return out;
}

// Arguments: the kind, the compression threads.
void BM_WriteTiff_16Base(benchmark::State& st)
{
    const auto kind = static_cast<size_t>(st.range(0));
    const int threads = static_cast<int>(st.range(1));
    const testpack::Planes& p = Planes16Base();
    const LevelPlanes level = Level(p);
    const PictureRows rows = PictureRows::OfRgb(Samples(kind).data(), p.width, p.height, kKinds[kind].depth);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mivo-tiff-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.tif").string();
    std::vector<uint8_t> scratch;
    int64_t written = 0;
    for (auto _ : st) {
        FileError error;
        std::unique_ptr<OutputFile> out = OutputFile::Create(path, error, ExistingOutput::Replace);
        std::string problem;
        const bool ok = out && (kind == 0 ? WriteTiff(level, kKinds[kind].tag, threads, *out, scratch, problem)
                                          : WriteTiff(rows, kKinds[kind].tag, threads, *out, scratch, problem));
        if (!ok) {
            st.SkipWithError("cannot write the TIFF");
            break;
        }
        written = out->Size();
        // Left uncommitted: the temporary goes with the object, and no sync is timed.
    }
    st.counters["bytes"] = static_cast<double>(written);
    st.SetLabel(kKinds[kind].label);
    std::filesystem::remove_all(dir);
}

// The trial strips that decide deflate or not (16-bit) and the predictor (float), on one thread.
void BM_PlanTiffStrips_16Base(benchmark::State& st)
{
    const auto kind = static_cast<size_t>(st.range(0));
    const testpack::Planes& p = Planes16Base();
    const TiffSource source{PictureRows::OfRgb(Samples(kind).data(), p.width, p.height, kKinds[kind].depth), {}};
    std::vector<uint8_t> scratch;
    for (auto _ : st)
        benchmark::DoNotOptimize(PlanTiffStrips(source, 1, scratch));
    st.SetLabel(kKinds[kind].label);
}

} // namespace

BENCHMARK(BM_WriteTiff_16Base)->ArgsProduct({{0, 1, 2, 3}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanTiffStrips_16Base)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
