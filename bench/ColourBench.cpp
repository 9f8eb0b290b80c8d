// The float conversion stage against the bitmap conversion, on a photo-like 16Base level.
#include "DibImage.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "YccToDib.h"
#include "YccToRgb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace mivo;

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
        benchmark::DoNotOptimize(dib.data());
    }
}

// Argument: the RgbEncoding.
void BM_ConvertYccToRgb_16Base(benchmark::State& st)
{
    const auto& p = Planes16Base();
    const auto encoding = static_cast<RgbEncoding>(st.range(0));
    std::vector<uint8_t> out(static_cast<size_t>(RgbPictureSize(p.width, p.height, encoding)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(ConvertYccToRgb(p.bytes.data(), static_cast<int64_t>(p.bytes.size()), 0, p.width,
                                                 p.height, {encoding}, out.data(), static_cast<int64_t>(out.size())));
        benchmark::DoNotOptimize(out.data());
    }
    st.SetLabel(encoding == RgbEncoding::Linear16      ? "linear 16"
                : encoding == RgbEncoding::LinearFloat ? "linear float"
                : encoding == RgbEncoding::Rolloff8    ? "roll-off 8"
                                                       : "roll-off 16");
}

} // namespace

BENCHMARK(BM_ConvertYccToDib_16Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertYccToRgb_16Base)
    ->Arg(static_cast<int>(RgbEncoding::Linear16))
    ->Arg(static_cast<int>(RgbEncoding::LinearFloat))
    ->Arg(static_cast<int>(RgbEncoding::Rolloff8))
    ->Arg(static_cast<int>(RgbEncoding::Rolloff16))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
