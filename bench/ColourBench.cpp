// The float conversion stage against the bitmap conversion, on a photo-like 16Base level,
// upright and turned; and one 16Base pack converted to TIFF in each colour, file written
// and synced, upright and turned.
#include "DibImage.h"
#include "PackConverter.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "YccToDib.h"
#include "YccToRgb.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mivo;

// Times the two colour conversions on their own and the whole way from pack to TIFF file. The
// planes are generated once and shared by both conversion timings, which run over them with an
// output buffer allocated beforehand. The TIFF timing takes generated packs from memory instead,
// and sends them through PackConverter to a file in the temporary directory. Orientation codes
// come in as benchmark arguments, and each run's label names its case.
const testpack::Planes& Planes16Base()
{
    static const testpack::Planes planes = testpack::MakePhotoPlanes(5, 1);
    return planes;
}

// The picture's size for an orientation code: turned pictures (1, 3) swap the sides.
std::pair<int32_t, int32_t> Displayed(const testpack::Planes& p, int64_t orientation)
{
    // The lowest bit tells a quarter turn, codes 1 and 3, from the upright and upside-down codes 0
    // and 2.
    return (orientation & 1) != 0 ? std::pair{p.height, p.width} : std::pair{p.width, p.height};
}

const char* Turn(int64_t orientation)
{
    return orientation == 0 ? "upright" : orientation == 1 ? "turned 1" : orientation == 2 ? "flipped 2" : "turned 3";
}

// Argument: the orientation code.
void BM_ConvertYccToDib_16Base(benchmark::State& st)
{
    const auto& p = Planes16Base();
    const auto orientation = static_cast<uint8_t>(st.range(0));
    const auto [width, height] = Displayed(p, orientation);
    // Allocated outside the timed loop, so that the figures hold the conversion alone.
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(width, height)));
    for (auto _ : st) {
        // Keeps the compiler from dropping a call whose result is not used; the line after the
        // call does the same for the buffer.
        benchmark::DoNotOptimize(ConvertYccToDib(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), orientation,
                                                 width, height, dib.data(), static_cast<int32_t>(dib.size()),
                                                 kDibPixelOffset, DibStride(width)));
        benchmark::DoNotOptimize(dib.data());
    }
    st.SetLabel(Turn(orientation));
}

// Arguments: the RgbEncoding, the orientation code.
void BM_ConvertYccToRgb_16Base(benchmark::State& st)
{
    const auto& p = Planes16Base();
    const auto encoding = static_cast<RgbEncoding>(st.range(0));
    const auto orientation = static_cast<uint8_t>(st.range(1));
    const auto [width, height] = Displayed(p, orientation);
    // The size depends on the encoding as well as on the sides, as the sample width differs
    // between encodings.
    std::vector<uint8_t> out(static_cast<size_t>(RgbPictureSize(width, height, encoding)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(ConvertYccToRgb(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), orientation,
                                                 width, height, {encoding}, out.data(),
                                                 static_cast<int64_t>(out.size())));
        benchmark::DoNotOptimize(out.data());
    }
    st.SetLabel(std::string(encoding == RgbEncoding::Linear16      ? "linear 16"
                            : encoding == RgbEncoding::LinearFloat ? "linear float"
                            : encoding == RgbEncoding::Rolloff8    ? "roll-off 8"
                                                                   : "roll-off 16") +
                ", " + Turn(orientation));
}

// Arguments: 0 display 8-bit, 1 linear 16-bit, 2 linear float, 3 roll-off 16-bit; the
// orientation code 0, 1 or 3.
void BM_Convert16BaseToTiff(benchmark::State& st)
{
    // Static, so the packs are built at the first run and reused for the other argument pairs.
    // They have orientations 0, 1 and 3, in that order.
    static const testpack::PhotoPack packs[] = {testpack::MakePhotoPack({5, 0, 1}), testpack::MakePhotoPack({5, 1, 1}),
                                                testpack::MakePhotoPack({5, 3, 1})};
    const int64_t orientation = st.range(1);
    // Maps the orientation code to its place in the array: 3 is at index 2, and so would be any
    // code other than 0 and 1.
    const testpack::PhotoPack& pack = packs[orientation == 0 ? 0 : orientation == 1 ? 1 : 2];
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mivo-colour-bench";
    std::filesystem::create_directories(dir);
    ConvertSettings settings;
    settings.format = ImageFormat::Tiff;
    // Each iteration writes the same path, so an output left by the one before has to be
    // replaceable.
    settings.existing = ExistingOutput::Replace;
    // These three arrays are read with the same index and must stay in step: index 2, for example,
    // is Linear with Float, labelled "linear float".
    const ColourMode modes[] = {ColourMode::Display, ColourMode::Linear, ColourMode::Linear, ColourMode::Rolloff};
    const SampleDepth depths[] = {SampleDepth::Eight, SampleDepth::Sixteen, SampleDepth::Float, SampleDepth::Sixteen};
    const char* labels[] = {"display 8", "linear 16", "linear float", "roll-off 16"};
    const auto i = static_cast<size_t>(st.range(0));
    settings.colour = modes[i];
    settings.depth = depths[i];
    const std::string out = (dir / "bench.tif").string();
    for (auto _ : st) {
        // A fresh converter per pack, as one mivo-convert process has.
        PackConverter converter;
        // Reading from memory keeps the input disk out of the timing; the output still goes to a
        // real file.
        MemoryPackFile file(pack.bytes);
        const ConvertResult r = converter.Convert(file, out, settings);
        // Marks the run as failed with the converter's own error text, so that a conversion that
        // wrote nothing does not pass for a fast one.
        if (r.outcome != ConvertResult::Outcome::Written)
            st.SkipWithError(r.error.c_str());
    }
    st.SetLabel(std::string(labels[i]) + ", " + Turn(orientation));
    // After the loop, so that clearing up is not timed.
    std::filesystem::remove_all(dir);
}

} // namespace

// Turned pictures (codes 1 and 3) beside each upright one.
BENCHMARK(BM_Convert16BaseToTiff)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 3}})->Unit(benchmark::kMillisecond);
// Code 2 is left out, so the turned pictures are compared with the upright one only.
BENCHMARK(BM_ConvertYccToDib_16Base)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
// Runs each encoding with each orientation, 4 * 3 = 12 runs; the order of the two lists must match
// range(0) and range(1) in the function.
BENCHMARK(BM_ConvertYccToRgb_16Base)
    ->ArgsProduct({{static_cast<int>(RgbEncoding::Linear16), static_cast<int>(RgbEncoding::LinearFloat),
                    static_cast<int>(RgbEncoding::Rolloff8), static_cast<int>(RgbEncoding::Rolloff16)},
                   {0, 1, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
