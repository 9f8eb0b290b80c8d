// The float conversion stage against the bitmap conversion, on a photo-like 16Base level;
// and one 16Base pack converted to TIFF in each colour, file written and synced.
#include "DibImage.h"
#include "PackConverter.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "YccToDib.h"
#include "YccToRgb.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

using namespace mivo;

// Measures two conversion stages in memory and the whole way from a pack to a TIFF file on disk.
// The stage benchmarks share planes made once on first use and write into a buffer allocated
// before the loop, so neither cost is counted. The whole conversion instead builds its converter
// and pack file anew in each iteration, as part of the measured time.
const testpack::Planes& Planes16Base()
{
    static const testpack::Planes planes = testpack::MakePhotoPlanes(5, 1);
    return planes;
}

void BM_ConvertYccToDib_16Base(benchmark::State& st)
{
    const auto& p = Planes16Base();
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(p.width, p.height)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(ConvertYccToDib(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), 0, p.width,
                                                 p.height, dib.data(), static_cast<int32_t>(dib.size()),
                                                 kDibPixelOffset, DibStride(p.width)));
        // Handing over the buffer's address as well as the result keeps the compiler from treating
        // the pixels as unused.
        benchmark::DoNotOptimize(dib.data());
    }
}

// Argument: the RgbEncoding.
void BM_ConvertYccToRgb_16Base(benchmark::State& st)
{
    const auto& p = Planes16Base();
    const auto encoding = static_cast<RgbEncoding>(st.range(0));
    // The size depends on the encoding, so each argument gets a buffer of its own.
    std::vector<uint8_t> out(static_cast<size_t>(RgbPictureSize(p.width, p.height, encoding)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(ConvertYccToRgb(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), 0, p.width,
                                                 p.height, {encoding}, out.data(), static_cast<int64_t>(out.size())));
        benchmark::DoNotOptimize(out.data());
    }
    // The last label stands for everything not named before it, so a further encoding needs its
    // own branch here.
    st.SetLabel(encoding == RgbEncoding::Linear16      ? "linear 16"
                : encoding == RgbEncoding::LinearFloat ? "linear float"
                : encoding == RgbEncoding::Rolloff8    ? "roll-off 8"
                                                       : "roll-off 16");
}

// Argument: 0 display 8-bit, 1 linear 16-bit, 2 linear float, 3 roll-off 16-bit.
void BM_Convert16BaseToTiff(benchmark::State& st)
{
    static const testpack::PhotoPack pack = testpack::MakePhotoPack({5, 0, 1});
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mivo-colour-bench";
    std::filesystem::create_directories(dir);
    ConvertSettings settings;
    settings.format = ImageFormat::Tiff;
    // Every iteration writes the same bench.tif, so the file left by the one before has to be
    // replaced.
    settings.existing = ExistingOutput::Replace;
    const ColourMode modes[] = {ColourMode::Display, ColourMode::Linear, ColourMode::Linear, ColourMode::Rolloff};
    const SampleDepth depths[] = {SampleDepth::Eight, SampleDepth::Sixteen, SampleDepth::Float, SampleDepth::Sixteen};
    const char* labels[] = {"display 8", "linear 16", "linear float", "roll-off 16"};
    // One index picks from all three tables: 2 gives Linear, Float and "linear float". The tables
    // must stay in step with each other and with the registered arguments.
    const auto i = static_cast<size_t>(st.range(0));
    settings.colour = modes[i];
    settings.depth = depths[i];
    const std::string out = (dir / "bench.tif").string();
    for (auto _ : st) {
        // A fresh converter per pack, as one mivo-convert process has.
        PackConverter converter;
        MemoryPackFile file(pack.bytes);
        const ConvertResult r = converter.Convert(file, out, settings);
        if (r.outcome != ConvertResult::Outcome::Written)
            st.SkipWithError(r.error.c_str());
    }
    st.SetLabel(labels[i]);
    // The directory goes after each argument's run, and the next run creates it again.
    std::filesystem::remove_all(dir);
}

} // namespace

// DenseRange includes both ends, so 0 to 3 covers the four table entries exactly.
BENCHMARK(BM_Convert16BaseToTiff)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertYccToDib_16Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertYccToRgb_16Base)
    ->Arg(static_cast<int>(RgbEncoding::Linear16))
    ->Arg(static_cast<int>(RgbEncoding::LinearFloat))
    ->Arg(static_cast<int>(RgbEncoding::Rolloff8))
    ->Arg(static_cast<int>(RgbEncoding::Rolloff16))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
