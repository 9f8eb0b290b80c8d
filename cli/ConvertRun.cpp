// The worker pool: each worker owns a PackConverter and takes the next pack until none
// is left or the run is interrupted; a committer syncs each finished file into place and
// reports the pack meanwhile. Output names are settled before any work starts, so that
// which pack of a colliding pair is refused never depends on the timing of the workers.
#include "ConvertRun.h"

#include "CommitQueue.h"
#include "Interrupt.h"
#include "OutputFolders.h"
#include "PackContents.h"
#include "PackReader.h"
#include "PackSources.h"
#include "PackTitle.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <new>
#include <sys/stat.h>
#include <thread>

namespace mivo::cli {

namespace {

struct Job {
    size_t item; // index into the gathered items
    std::string outputFolder;
    std::string outputPath;
};

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Describe(const ConvertResult& r, const std::string& pack, const std::string& outputPath)
{
    std::string line = pack + " -> " + outputPath + " (" + LevelName(r.level) + ", " + std::to_string(r.width) +
                       " x " + std::to_string(r.height);
    if (r.cleanLevel != 0)
        line += std::string(", fallback: the ") + LevelName(r.cleanLevel + 1) + " residual data is damaged";
    return line + ")";
}

std::string FailureLine(const ConvertResult& r, const std::string& outputPath)
{
    if (r.outputExists)
        return outputPath + " exists; --overwrite replaces it";
    if (r.cleanLevel >= 1)
        return r.error + "; --fallback or -l " + Lowered(LevelName(r.cleanLevel)) + " would convert it";
    return r.error;
}

// What became of the packs of a run; failures are listed again at its end, in the order
// of the packs.
class Tally {
public:
    void Converted() { ++m_converted; }
    void Skipped() { ++m_skipped; }
    void Failed(size_t order, std::string name)
    {
        std::lock_guard lock(m_mutex);
        m_failed.emplace_back(order, std::move(name));
    }
    bool AnyFailed()
    {
        std::lock_guard lock(m_mutex);
        return !m_failed.empty();
    }
    // One line when more than one pack was taken (or the run was cut short), then each
    // failed pack.
    void Print(Console& console, size_t notStarted, bool interrupted, bool dryRun,
               std::chrono::steady_clock::duration elapsed)
    {
        std::lock_guard lock(m_mutex);
        const size_t failed = m_failed.size();
        const size_t total = m_converted + failed + m_skipped + notStarted;
        if (total <= 1 && !interrupted)
            return;
        char text[160];
        if (dryRun)
            std::snprintf(text, sizeof text, "dry run: %zu to convert, %zu failed, %zu skipped", m_converted.load(),
                          failed, m_skipped.load());
        else
            std::snprintf(text, sizeof text, "%zu converted, %zu failed, %zu skipped%s in %.1f s%s",
                          m_converted.load(), failed, m_skipped.load(),
                          interrupted ? (", " + std::to_string(notStarted) + " not started").c_str() : "",
                          std::chrono::duration<double>(elapsed).count(), interrupted ? " (interrupted)" : "");
        console.Notice(text);
        std::stable_sort(m_failed.begin(), m_failed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [order, name] : m_failed)
            console.Error("failed: " + name);
    }

private:
    std::atomic<size_t> m_converted{0};
    std::atomic<size_t> m_skipped{0};
    std::mutex m_mutex;
    std::vector<std::pair<size_t, std::string>> m_failed;
};

std::string OutOfMemory()
{
    return "not enough memory to convert it"; // this pack only; the next may fit
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

int RunConversion(const Options& options, Console& console)
{
    const auto start = std::chrono::steady_clock::now();
    if (!options.dryRun) {
        std::string error;
        if (!MakeFolders(options.outputDir, error)) {
            console.Error("mivo-convert: " + error);
            return kExitUsage;
        }
    }
    const Gathered gathered = GatherPacks(options.packs, options.recursive, console);
    Tally tally;
    for (const std::string& unreadable : gathered.failed)
        tally.Failed(0, unreadable);

    // On a destination that folds letter case, a.pcd and A.pcd would write one file.
    const bool folds = FoldsLetterCase(options.outputDir, !options.dryRun);
    const std::string extension(FormatExtension(options.settings.format));
    std::vector<Job> jobs;
    std::map<std::string, size_t> taken; // output name -> the item that has it
    for (size_t i = 0; i < gathered.items.size(); ++i) {
        const PackItem& item = gathered.items[i];
        const std::string title = PackTitle(item.fileName);
        if (title.empty()) {
            console.Error(item.name + ": its name gives no output name; not converted");
            tally.Failed(i + 1, item.name);
            continue;
        }
        const std::string name = JoinPath(item.outputFolder, title + extension);
        const auto [it, fresh] = taken.emplace(folds ? Lowered(name) : name, i);
        if (!fresh) {
            console.Error(item.name + ": the output name " + name + " is already taken by " +
                          gathered.items[it->second].name + " in this run; not converted");
            tally.Failed(i + 1, item.name);
            continue;
        }
        Job job{i, JoinPath(options.outputDir, item.outputFolder), JoinPath(options.outputDir, name)};
        if (options.existing != Options::Existing::Overwrite && Exists(job.outputPath)) {
            if (options.existing == Options::Existing::Skip) {
                console.Notice(item.name + ": " + job.outputPath + " exists; skipped");
                tally.Skipped();
            } else {
                console.Error(item.name + ": " + job.outputPath + " exists; --overwrite replaces it");
                tally.Failed(i + 1, item.name);
            }
            continue;
        }
        jobs.push_back(std::move(job));
    }

    if (options.dryRun) {
        for (const Job& job : jobs) {
            const bool replaces = Exists(job.outputPath);
            console.Result(gathered.items[job.item].name + " -> " + job.outputPath +
                           (replaces ? " (replaces the file there)" : ""));
            tally.Converted();
        }
        tally.Print(console, 0, false, true, {});
        return tally.AnyFailed() ? kExitSomeFailed : kExitAllDone;
    }

    const size_t workers = std::min(jobs.size(), static_cast<size_t>(std::max(options.jobs, 1)));
    // Cores that no pack keeps busy share each picture's compression: from the start when
    // there are fewer packs than jobs, and at the end of a run, as workers run out of packs.
    std::atomic<int> working{static_cast<int>(workers)};
    ConvertSettings settings = options.settings;
    settings.write.compressThreadsNow = [&working, jobs = std::max(options.jobs, 1)] {
        return std::max(1, jobs / std::max(1, working.load()));
    };
    settings.existing =
        options.existing == Options::Existing::Overwrite ? ExistingOutput::Replace : ExistingOutput::Keep;
    OutputFolders folders;
    console.SetTotal(static_cast<int>(jobs.size()));
    settings.deferCommit = true;
    // Nothing is printed or counted as converted before its file is in place.
    const auto finish = [&](size_t i, ConvertResult& r) {
        const Job& job = jobs[i];
        const PackItem& item = gathered.items[job.item];
        try {
            CommitOutput(r);
        } catch (const std::bad_alloc&) {
            r = ConvertResult{}; // drops the pending file, and with it its temporary
            r.error = OutOfMemory();
        }
        if (!r.notice.empty())
            console.Notice(item.name + ": " + r.notice);
        switch (r.outcome) {
        case ConvertResult::Outcome::Written:
            console.Result(Describe(r, item.name, job.outputPath));
            tally.Converted();
            break;
        case ConvertResult::Outcome::NoContent:
            console.Notice(item.name + ": nothing but border at " + LevelName(r.level) +
                           " after trimming; nothing written");
            tally.Skipped();
            break;
        case ConvertResult::Outcome::Failed:
            console.Error(item.name + ": " + FailureLine(r, job.outputPath));
            tally.Failed(job.item + 1, item.name);
            break;
        }
        console.Finished();
    };
    // A committer per worker: syncs of files on one disk can overlap, and one thread
    // alone could fall behind many workers. Two files pending per worker are enough to
    // cover a sync while keeping few files open.
    CommitQueue commits(workers, 2 * workers, finish);
    std::atomic<size_t> next{0};
    std::atomic<size_t> started{0};
    auto work = [&] {
        PackConverter converter;
        for (size_t i = next++; i < jobs.size(); i = next++) {
            if (InterruptSignal() != 0)
                break;
            ++started;
            const Job& job = jobs[i];
            const PackItem& item = gathered.items[job.item];
            console.Started(item.name);
            ConvertResult r;
            std::string error;
            try {
                if (!folders.Prepare(job.outputFolder, error)) {
                    r.error = error;
                } else if (item.disc < 0) {
                    r = converter.Convert(item.path, job.outputPath, settings);
                } else {
                    std::unique_ptr<PackFile> file =
                        gathered.discs[static_cast<size_t>(item.disc)]->OpenFile(item.discFile, error);
                    if (file)
                        r = converter.Convert(*file, job.outputPath, settings);
                    else
                        r.error = error;
                }
            } catch (const std::bad_alloc&) {
                r = ConvertResult{};
                r.error = OutOfMemory();
            }
            // Every result goes through the queue, so that at -j 1 the lines keep the
            // order of the packs.
            commits.Push(i, std::move(r));
        }
        --working;
    };
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (size_t w = 0; w < workers; ++w)
            pool.emplace_back(work);
        for (std::thread& t : pool)
            t.join();
    }
    // Files that are complete are committed even after an interrupt: the run ends
    // between packs, as without the queue.
    commits.Drain();
    console.EndProgress();
    const int signal = InterruptSignal();
    tally.Print(console, jobs.size() - started, signal != 0, false, std::chrono::steady_clock::now() - start);
    if (signal != 0)
        return 128 + signal;
    return tally.AnyFailed() ? kExitSomeFailed : kExitAllDone;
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
    errno = 0;
    if (std::fflush(stdout) != 0)
        NoteStdoutError(errno);
    return anyFailed ? kExitSomeFailed : kExitAllDone;
}

} // namespace mivo::cli
