// Decoding stages on a photo-like 16Base pack held in memory; the conversions upright and turned.
#include "DecodeDriver.h"
#include "DibImage.h"
#include "HuffmanResiduals.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "PlaneDoubling.h"
#include "YccToDib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace mivo;

// Swallows each message, so that the timed loops pay for no output.
struct SilentReporter : DecodeReporter {
    void Report(std::string_view) override {}
};

// Built on the first call and shared by the benchmarks here. Each of them reaches it before its
// timing starts or while timing is paused, so making the pack is not measured.
const testpack::PhotoPack& Pack()
{
    // The pack has to reach level 5, since the code below reads expected[4] and expected[5] from
    // it.
    static const testpack::PhotoPack pack = testpack::MakePhotoPack({5, 0, 1});
    return pack;
}

// Each call of the returned function makes a new file object over the same pack bytes and hands
// its ownership to the caller, so a decode can open the pack as often as it needs.
PackOpener Opener()
{
    return [] { return std::make_unique<MemoryPackFile>(Pack().bytes); };
}

void LoadPack(PictureState& state)
{
    // This file object ends with the call. A later decode gets its own from Opener().
    MemoryPackFile file(Pack().bytes);
    if (LoadImagePack(state, file) != kLoadOk)
        std::abort();
}

// Argument: the orientation code (1 and 3 write the bitmap column by column).
void ConvertAt(benchmark::State& st, int level)
{
    const auto& planes = Pack().expected[level].bytes;
    const auto orientation = static_cast<uint8_t>(st.range(0));
    // The size as displayed, after turning: 3072 by 2048 for 16Base upright, 2048 by 3072 for
    // codes 1 and 3. Stride and buffer size must come from this size and not from that of the
    // planes; a row then takes 9216 or 6144 bytes.
    const auto [width, height] = LevelDisplayedSize(level, orientation);
    const int32_t stride = DibStride(width);
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(width, height)));
    // The bitmap is allocated before the loop and overwritten by each pass, so the time is that of
    // the conversion without the allocation.
    for (auto _ : st) {
        if (!ConvertYccToDib(planes.data(), static_cast<int32_t>(planes.size()), orientation, width, height,
                             dib.data(), static_cast<int32_t>(dib.size()), kDibPixelOffset, stride))
            std::abort();
        benchmark::DoNotOptimize(dib.data());
    }
}

void BM_ConvertYccToDib_Base(benchmark::State& st) { ConvertAt(st, 3); }
void BM_ConvertYccToDib_16Base(benchmark::State& st) { ConvertAt(st, 5); }

// The displayed rows of 16Base in bands of 32 into one small buffer, as the PNG writer
// makes them from the planes. Argument: the orientation code.
void BM_ConvertYccRows_16Base(benchmark::State& st)
{
    constexpr int32_t kBand = 32;
    const auto& planes = Pack().expected[5].bytes;
    const auto orientation = static_cast<uint8_t>(st.range(0));
    const auto [width, height] = LevelDisplayedSize(5, orientation);
    // Rows are packed at three bytes a pixel, without the padding of DibStride. Upright, a row is
    // 9216 bytes and the band buffer 294912.
    const ptrdiff_t rowBytes = 3 * static_cast<ptrdiff_t>(width);
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes * kBand));
    for (auto _ : st) {
        // Each band overwrites the one before it. 2048 rows make 64 full bands and 3072 make 96;
        // the min() would shorten the last band if a height were not a multiple of 32.
        for (int32_t first = 0; first < height; first += kBand) {
            if (!ConvertYccRows(planes.data(), static_cast<int32_t>(planes.size()), orientation, width, height, first,
                                std::min(kBand, height - first), rows.data(), rowBytes))
                std::abort();
            benchmark::DoNotOptimize(rows.data());
        }
    }
}

void BM_InterpolatePlanes_16Base(benchmark::State& st)
{
    // The source is the level below, 4Base, while the 3072 by 2048 passed on is the size of the
    // doubled result.
    const auto& source = Pack().expected[4].bytes;
    std::vector<uint8_t> dest(static_cast<size_t>(LevelPlanesSize(5)));
    for (auto _ : st) {
        if (!InterpolatePlanes(source.data(), static_cast<int32_t>(source.size()), dest.data(),
                               static_cast<int32_t>(dest.size()), 3072, 2048))
            std::abort();
        benchmark::DoNotOptimize(dest.data());
    }
}

void BM_AddHuffmanResiduals_16Base(benchmark::State& st)
{
    const auto& bytes = Pack().bytes;
    const LevelDescriptor d{bytes.data() + DescriptorOffset(5)};
    // Both bounds count from the start of the pack, so the region's length is their difference.
    const auto [start, end] = ResidualRegionBounds(d, 5);
    std::vector<uint8_t> doubled(static_cast<size_t>(LevelPlanesSize(5)));
    const auto& lower = Pack().expected[4].bytes;
    if (!InterpolatePlanes(lower.data(), static_cast<int32_t>(lower.size()), doubled.data(),
                           static_cast<int32_t>(doubled.size()), 3072, 2048))
        std::abort();
    std::vector<uint8_t> planes(doubled.size());
    SilentReporter reporter;
    for (auto _ : st) {
        st.PauseTiming();
        // The residuals are added in place, so each pass needs a fresh copy of the doubled planes;
        // otherwise it would add to the sums of the pass before. The sizes match, so the copy
        // reuses the buffer.
        planes = doubled;
        st.ResumeTiming();
        AddHuffmanResiduals(bytes.data() + start, end - start, planes.data(), static_cast<int32_t>(planes.size()), 3072,
                            2048, reporter);
        benchmark::DoNotOptimize(planes.data());
    }
    // One code per sample; 1000 / (codes in M/s) gives ns per code.
    st.counters["codes"] =
        benchmark::Counter(static_cast<double>(planes.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole build of 16Base from a loaded pack: 4Base, then 16Base, then the bitmap.
void BM_Build16BaseFromLoadedPack(benchmark::State& st)
{
    PictureState state;
    SilentReporter reporter;
    const PackOpener reopen = Opener();
    for (auto _ : st) {
        st.PauseTiming();
        // Decoding changes the state, so each pass starts from a newly loaded pack, with the
        // loading kept out of the time.
        LoadPack(state);
        state.m_nLevel = 5;
        st.ResumeTiming();
        if (DecodeLevel(state, reopen, reporter) != DecodeStatus::Ok)
            std::abort();
        benchmark::DoNotOptimize(state.m_pDib.get());
    }
}

BENCHMARK(BM_ConvertYccToDib_Base)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertYccToDib_16Base)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertYccRows_16Base)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolatePlanes_16Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddHuffmanResiduals_16Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build16BaseFromLoadedPack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
