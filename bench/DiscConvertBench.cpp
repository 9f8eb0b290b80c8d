// mivo-convert on 100 packs read from a folder, from an ISO image of 2048-byte sectors and
// from an image of raw 2352-byte Mode 2 Form 1 sectors, at -j 1 and at the default -j:
// the whole process, wall time, medians of the repetitions. The packs are 4Base packs
// (the front, then one residual region is read) written as BMP, the cheapest output, so
// that the cost of reading shows most. The files live in /dev/shm where there is one.
// Besides wall time, cpu_ms is the converter's own CPU time (user and system).
#include "DiscImages.h"
#include "PackWriter.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace mivo;

namespace {

constexpr int kPacks = 100;

struct Work {
    fs::path dir;
    fs::path folder; // dir/disc/PHOTO_CD/IMAGES/IMG0001.PCD ...
    fs::path iso;
    fs::path raw;
};

fs::path g_dir;

void RemoveWork()
{
    std::error_code ignored;
    if (!g_dir.empty())
        fs::remove_all(g_dir, ignored);
}

const Work& TheWork()
{
    static const Work work = [] {
        Work w;
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/mivo-disc-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        w.dir = pattern;
        g_dir = w.dir;
        std::atexit(RemoveWork);
        w.folder = w.dir / "disc";
        const fs::path images = w.folder / "PHOTO_CD" / "IMAGES";
        fs::create_directories(images);
        std::vector<std::vector<uint8_t>> packs;
        for (uint8_t o = 0; o < 4; ++o) {
            testpack::PhotoPackOptions options;
            options.highestLevel = 4;
            options.orientation = o;
            options.seed = 7u + o;
            packs.push_back(testpack::MakePhotoPack(options).bytes);
        }
        for (int i = 1; i <= kPacks; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG%04d.PCD", i);
            testdisc::WriteBytes(images / name, packs[static_cast<size_t>(i % 4)]);
        }
        std::string error;
        w.iso = w.dir / "disc.iso";
        if (!testdisc::MakeIso(w.folder, w.iso, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        w.raw = w.dir / "raw" / "disc.iso";
        fs::create_directories(w.raw.parent_path());
        testdisc::WriteBytes(w.raw, testdisc::WrapSectors(testdisc::ReadBytes(w.iso)));
        return w;
    }();
    return work;
}

// Runs mivo-convert; adds the CPU time it used (user and system) to cpuSeconds.
int RunConvert(const std::vector<std::string>& args, double& cpuSeconds)
{
    std::vector<std::string> all = {MIVO_CONVERT};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, MIVO_CONVERT, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return -1;
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum Source { kFolder, kIso, kRaw };

// state.range(0): the source; state.range(1): -j, 0 for the default.
void BM_Convert100Packs(benchmark::State& state)
{
    const Work& w = TheWork();
    const auto source = static_cast<Source>(state.range(0));
    const fs::path input = source == kFolder ? w.folder : source == kIso ? w.iso : w.raw;
    const fs::path out = w.dir / "out";
    std::vector<std::string> args = {"--quiet", "-f", "bmp", "-r", "-o", out.string()};
    if (state.range(1) > 0) {
        args.push_back("-j");
        args.push_back(std::to_string(state.range(1)));
    }
    args.push_back(input.string());
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all(out, ignored);
        state.ResumeTiming();
        if (RunConvert(args, cpuSeconds) != 0) {
            state.SkipWithError("mivo-convert failed");
            break;
        }
    }
    // The converter's own CPU time: steadier than wall time on a busy machine.
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(source == kFolder ? "folder" : source == kIso ? "iso" : "raw mode 2") +
                   (state.range(1) > 0 ? ", -j " + std::to_string(state.range(1)) : ", default -j"));
}

BENCHMARK(BM_Convert100Packs)
    ->ArgsProduct({{kFolder, kIso, kRaw}, {1, 0}})
    ->ArgNames({"source", "jobs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
