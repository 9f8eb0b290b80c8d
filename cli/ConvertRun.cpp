// The worker pool: each worker owns a PackConverter and takes the next pack until none
// is left. Output names are settled before any work starts, so that which pack of a
// colliding pair is refused never depends on the timing of the workers.
#include "ConvertRun.h"

#include "PackContents.h"
#include "PackReader.h"
#include "PackTitle.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace mivo::cli {

namespace {

struct Job {
    const std::string* pack;
    std::string outputPath;
};

std::string OutputPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Describe(const ConvertResult& r, const std::string& pack, const std::string& outputPath)
{
    return pack + " -> " + outputPath + " (" + LevelName(r.level) + ", " + std::to_string(r.width) + " x " +
           std::to_string(r.height) + ")";
}

} // namespace

int RunConversion(const Options& options, Console& console)
{
    bool anyFailed = false;
    std::vector<Job> jobs;
    std::map<std::string, const std::string*> taken; // output name -> the pack that has it
    for (const std::string& pack : options.packs) {
        const std::string title = PackTitle(pack);
        if (title.empty()) {
            console.Error(pack + ": its name gives no output name; not converted");
            anyFailed = true;
            continue;
        }
        const std::string name = title + std::string(FormatExtension(options.settings.format));
        const auto [it, fresh] = taken.emplace(name, &pack);
        if (!fresh) {
            console.Error(pack + ": the output name " + name + " is already taken by " + *it->second +
                          " in this run; not converted");
            anyFailed = true;
            continue;
        }
        jobs.push_back({&pack, OutputPath(options.outputDir, name)});
    }

    console.SetTotal(static_cast<int>(jobs.size()));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        PackConverter converter;
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const Job& job = jobs[i];
            console.Started(*job.pack);
            const ConvertResult r = converter.Convert(*job.pack, job.outputPath, options.settings);
            if (!r.notice.empty())
                console.Notice(*job.pack + ": " + r.notice);
            switch (r.outcome) {
            case ConvertResult::Outcome::Written: console.Result(Describe(r, *job.pack, job.outputPath)); break;
            case ConvertResult::Outcome::NoContent:
                console.Notice(*job.pack + ": nothing but border at " + LevelName(r.level) +
                               " after trimming; nothing written");
                break;
            case ConvertResult::Outcome::Failed:
                console.Error(*job.pack + ": " + r.error);
                failed = true;
                break;
            }
            console.Finished();
        }
    };
    const size_t workers = std::min(jobs.size(), static_cast<size_t>(std::max(options.jobs, 1)));
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (size_t w = 0; w < workers; ++w)
            pool.emplace_back(work);
        for (std::thread& t : pool)
            t.join();
    }
    console.EndProgress();
    return anyFailed || failed ? kExitSomeFailed : kExitAllDone;
}

namespace {

std::string SectorRange(const ResidualRegion& r)
{
    if (r.outOfOrder)
        return "residual region from sector " + std::to_string(r.firstSector) + " ends at sector " +
               std::to_string(r.endSector) + ", before it starts";
    std::string text =
        "residuals in sectors " + std::to_string(r.firstSector) + "-" + std::to_string(r.endSector - 1);
    if (r.pastEnd)
        text += " (past the end of the file)";
    return text;
}

std::string LevelLine(const LevelContents& c)
{
    char text[160];
    std::snprintf(text, sizeof text, "  %d  %-8s %5d x %-5d orientation %d: %s", c.level, LevelName(c.level),
                  c.width, c.height, c.orientation, std::string(OrientationMeaning(c.orientation)).c_str());
    std::string line = text;
    if (c.hasRegion)
        line += "; " + SectorRange(c.region);
    if (c.measured) {
        std::snprintf(text, sizeof text, "; luma %d-%d, %.1f%% above 100%% white", c.luma.lowest, c.luma.highest,
                      100.0 * c.luma.ShareAboveWhite());
        line += text;
    } else if (!c.problem.empty()) {
        line += "; luma not measured: " + c.problem;
    }
    return line;
}

} // namespace

int RunInfo(const Options& options, Console& console)
{
    bool anyFailed = false;
    PictureState state;
    for (const std::string& pack : options.packs) {
        std::string error;
        std::unique_ptr<PackFile> file = OpenPack(pack, state, -1, error);
        if (!file) {
            console.Error(pack + ": " + error);
            anyFailed = true;
            continue;
        }
        PackContents contents = ReadPackContents(state, file->Length());
        MeasureLevels(state, *file, contents);
        const std::string text = pack + ": " + std::to_string(contents.fileLength) + " bytes, levels 1 to " +
                           std::to_string(contents.levels.size()) + " (sizes as displayed)";
        std::puts(text.c_str());
        for (const LevelContents& c : contents.levels)
            std::puts(LevelLine(c).c_str());
    }
    std::fflush(stdout);
    return anyFailed ? kExitSomeFailed : kExitAllDone;
}

} // namespace mivo::cli
