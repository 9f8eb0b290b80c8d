// The worker pool: each worker owns a PackConverter and takes the next pack until none
// is left or the run is interrupted; a committer syncs each finished file into place and
// reports the pack meanwhile. Output names are settled before any work starts, so that
// which pack of a colliding pair is refused never depends on the timing of the workers.
#include "ConvertRun.h"

#include "CommitQueue.h"
#include "InfoListing.h"
#include "Interrupt.h"
#include "Manifest.h"
#include "OutputFolders.h"
#include "PackContents.h"
#include "PackMetadata.h"
#include "PackReader.h"
#include "PackSources.h"
#include "PackTitle.h"
#include "Sha256.h"
#include "TextCase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace mivo::cli {

namespace {

struct Job {
    size_t item; // index into the gathered items
    std::string outputFolder;
    std::string outputPath;
    std::string name; // the output's path under the destination
};

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Describe(const ConvertResult& r, const std::string& pack, const std::string& outputPath)
{
    std::string line = pack + " -> " + outputPath + " (" + LevelName(r.level) + ", " + std::to_string(r.width) +
                       " x " + std::to_string(r.height);
    if (r.cleanLevel != 0)
        line += ", fallback: " + r.fallbackCause;
    return line + ")";
}

std::string FailureLine(const ConvertResult& r, const std::string& outputPath)
{
    if (r.outputExists)
        return (r.failedFile.empty() ? outputPath : r.failedFile) + " exists; --overwrite replaces it";
    if (r.cleanLevel >= 1)
        return r.error + "; --fallback or -l " + AsciiLowercase(LevelName(r.cleanLevel)) + " would convert it";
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
    RunCounts Counts(size_t notStarted, bool interrupted, std::chrono::steady_clock::duration elapsed)
    {
        std::lock_guard lock(m_mutex);
        return {m_converted.load(), m_failed.size(), m_skipped.load(), notStarted, interrupted,
                std::chrono::duration<double>(elapsed).count()};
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

// --- The manifest's records ---------------------------------------------------------

PackRecord SourceRecord(const PackItem& item)
{
    PackRecord record;
    record.source = item.name;
    record.image = item.image;
    record.inner = item.inner;
    return record;
}

PackRecord Refused(const PackItem& item, std::string error, std::string output = {})
{
    PackRecord record = SourceRecord(item);
    record.error = std::move(error);
    record.output = std::move(output);
    return record;
}

WrittenFile FileOf(const ConvertResult& r, const Job& job, const ConvertSettings& settings, OutputObserver* observer)
{
    WrittenFile file{job.name,    settings.format, r.level, r.width, r.height, settings.colour,
                     settings.depth, 0,            {}};
    if (auto* hashed = dynamic_cast<HashingObserver*>(observer)) {
        file.bytes = hashed->ByteCount();
        file.sha256 = hashed->HexDigest();
    }
    return file;
}

PackRecord ResultRecord(const PackItem& item, const Job& job, const ConvertResult& r, const ConvertSettings& settings,
                        OutputObserver* observer)
{
    PackRecord record = SourceRecord(item);
    record.output = job.name;
    record.notice = r.notice;
    record.metadata.fields = InfoFieldTexts(r.info);
    switch (r.outcome) {
    case ConvertResult::Outcome::Written:
        record.result = PackRecord::Result::Converted;
        record.file = FileOf(r, job, settings, observer);
        break;
    case ConvertResult::Outcome::NoContent:
        record.result = PackRecord::Result::Skipped;
        record.why = "trimmed to nothing";
        break;
    case ConvertResult::Outcome::Failed:
        record.error = FailureLine(r, job.outputPath);
        break;
    }
    return record;
}

void RecordFailedSources(const Gathered& gathered, Manifest& manifest)
{
    for (const FailedSource& f : gathered.failed) {
        PackRecord record;
        record.source = f.name;
        record.image = f.image;
        record.inner = f.inner;
        record.error = f.error;
        manifest.Pack(record);
    }
}

// Every file written while it lives gets an observer that hashes it.
class HashedOutputs {
public:
    HashedOutputs() { ObserveOutputFiles(MakeHashingObserver); }
    ~HashedOutputs() { ObserveOutputFiles(nullptr); }
    HashedOutputs(const HashedOutputs&) = delete;
    HashedOutputs& operator=(const HashedOutputs&) = delete;
};

// Settles the output of every pack before any work starts: a pack whose name gives no
// output name, or one outside the destination, the second of two packs with one output,
// and an output that exists are refused (or skipped) here.
std::vector<Job> PlanJobs(const Options& options, const Gathered& gathered, Console& console, Tally& tally,
                          Manifest* manifest)
{
    const auto record = [manifest](PackRecord r) {
        if (manifest)
            manifest->Pack(r);
    };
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
            record(Refused(item, "its name gives no output name; not converted"));
            continue;
        }
        const std::string name = JoinPath(item.outputFolder, title + extension);
        // The last check before anything is made: every output lies inside -o.
        if (!IsPlainRelativePath(name)) {
            const std::string error = "its output " + name + " would lie outside " +
                                      (options.outputDir.empty() ? std::string("the current folder") : options.outputDir) +
                                      "; not converted";
            console.Error(item.name + ": " + error);
            tally.Failed(i + 1, item.name);
            record(Refused(item, error));
            continue;
        }
        const auto [it, fresh] = taken.emplace(folds ? AsciiLowercase(name) : name, i);
        if (!fresh) {
            const std::string error = "the output name " + name + " is already taken by " +
                                      gathered.items[it->second].name + " in this run; not converted";
            console.Error(item.name + ": " + error);
            tally.Failed(i + 1, item.name);
            record(Refused(item, error, name));
            continue;
        }
        Job job{i, JoinPath(options.outputDir, item.outputFolder), JoinPath(options.outputDir, name), name};
        // A sidecar is an output too: one that exists keeps its pack from converting.
        const bool sidecarExists = options.settings.sidecar && Exists(SidecarPath(job.outputPath));
        if (options.existing != Options::Existing::Overwrite && (Exists(job.outputPath) || sidecarExists)) {
            const std::string existing = Exists(job.outputPath) ? job.outputPath : SidecarPath(job.outputPath);
            PackRecord refused = Refused(item, existing + " exists; --overwrite replaces it", name);
            if (options.existing == Options::Existing::Skip) {
                console.Notice(item.name + ": " + existing + " exists; skipped");
                tally.Skipped();
                refused.result = PackRecord::Result::Skipped;
                refused.why = "exists";
                refused.error.clear();
            } else {
                console.Error(item.name + ": " + refused.error);
                tally.Failed(i + 1, item.name);
            }
            record(std::move(refused));
            continue;
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// --dry-run: the plan, and nothing decoded or written.
int ListJobs(const std::vector<Job>& jobs, const Gathered& gathered, Console& console, Tally& tally)
{
    for (const Job& job : jobs) {
        const bool replaces = Exists(job.outputPath);
        console.Result(gathered.items[job.item].name + " -> " + job.outputPath +
                       (replaces ? " (replaces the file there)" : ""));
        tally.Converted();
    }
    tally.Print(console, 0, false, true, {});
    return tally.AnyFailed() ? kExitSomeFailed : kExitAllDone;
}

// The planned packs on a pool of workers, each with a PackConverter of its own, and a
// committer per worker: syncs of files on one disk can overlap, and one thread alone
// could fall behind many workers.
class WorkerPool {
public:
    WorkerPool(const Options& options, const Gathered& gathered, const std::vector<Job>& jobs, Console& console,
               Tally& tally, Manifest* manifest)
        : m_gathered(gathered), m_jobs(jobs), m_console(console), m_tally(tally), m_manifest(manifest),
          m_workers(std::min(jobs.size(), static_cast<size_t>(std::max(options.jobs, 1)))),
          m_working(static_cast<int>(m_workers)), m_settings(options.settings)
    {
        // Cores that no pack keeps busy share each picture's compression: from the start
        // when there are fewer packs than jobs, and at the end of a run, as workers run
        // out of packs.
        m_settings.write.compressThreadsNow = [this, cores = std::max(options.jobs, 1)] {
            return std::max(1, cores / std::max(1, m_working.load()));
        };
        m_settings.existing =
            options.existing == Options::Existing::Overwrite ? ExistingOutput::Replace : ExistingOutput::Keep;
        m_settings.deferCommit = true;
    }

    // Converts until every pack is taken or the run is interrupted, and commits every
    // file that is complete; returns how many packs were started.
    size_t Run()
    {
        m_console.SetTotal(static_cast<int>(m_jobs.size()));
        // Two files pending per worker are enough to cover a sync while keeping few files
        // open.
        CommitQueue commits(m_workers, 2 * m_workers, [this](size_t i, ConvertResult& r) { Finish(i, r); });
        if (m_workers <= 1) {
            Work(commits);
        } else {
            std::vector<std::thread> pool;
            for (size_t w = 0; w < m_workers; ++w)
                pool.emplace_back([this, &commits] { Work(commits); });
            for (std::thread& t : pool)
                t.join();
        }
        // Files that are complete are committed even after an interrupt: the run ends
        // between packs, as without the queue.
        commits.Drain();
        return m_started;
    }

private:
    void Work(CommitQueue& commits)
    {
        PackConverter converter;
        for (size_t i = m_next++; i < m_jobs.size(); i = m_next++) {
            if (InterruptSignal() != 0)
                break;
            ++m_started;
            m_console.Started(m_gathered.items[m_jobs[i].item].name);
            // Every result goes through the queue, so that at -j 1 the lines keep the
            // order of the packs.
            commits.Push(i, Convert(converter, m_jobs[i]));
        }
        --m_working;
    }

    ConvertResult Convert(PackConverter& converter, const Job& job)
    {
        const PackItem& item = m_gathered.items[job.item];
        ConvertResult r;
        std::string error;
        try {
            if (!m_folders.Prepare(job.outputFolder, error)) {
                r.error = error;
            } else if (item.disc < 0) {
                r = converter.Convert(item.path, job.outputPath, m_settings);
            } else {
                std::unique_ptr<PackFile> file =
                    m_gathered.discs[static_cast<size_t>(item.disc)]->OpenFile(item.discFile, error);
                if (file)
                    r = converter.Convert(*file, job.outputPath, m_settings,
                                          {item.fileName, FileNameOf(DiscImageOf(m_gathered, item)),
                                           InnerPathOf(m_gathered, item)});
                else
                    r.error = error;
            }
        } catch (const std::bad_alloc&) {
            r = ConvertResult{};
            r.error = OutOfMemory();
        }
        return r;
    }

    // Nothing is printed or counted as converted before its file is in place.
    void Finish(size_t i, ConvertResult& r)
    {
        const Job& job = m_jobs[i];
        const PackItem& item = m_gathered.items[job.item];
        // Kept past the commit, which releases the file: it has seen the file whole by then.
        const std::shared_ptr<OutputObserver> observer = r.pending ? r.pending->Observer() : nullptr;
        try {
            CommitOutput(r);
        } catch (const std::bad_alloc&) {
            r = ConvertResult{}; // drops the pending file, and with it its temporary
            r.error = OutOfMemory();
        }
        if (!r.notice.empty())
            m_console.Notice(item.name + ": " + r.notice);
        switch (r.outcome) {
        case ConvertResult::Outcome::Written:
            m_console.Result(Describe(r, item.name, job.outputPath));
            m_tally.Converted();
            break;
        case ConvertResult::Outcome::NoContent:
            m_console.Notice(item.name + ": nothing but border at " + LevelName(r.level) +
                             " after trimming; nothing written");
            m_tally.Skipped();
            break;
        case ConvertResult::Outcome::Failed:
            m_console.Error(item.name + ": " + FailureLine(r, job.outputPath));
            m_tally.Failed(job.item + 1, item.name);
            break;
        }
        if (m_manifest)
            m_manifest->Pack(ResultRecord(item, job, r, m_settings, observer.get()));
        m_console.Finished();
    }

    const Gathered& m_gathered;
    const std::vector<Job>& m_jobs;
    Console& m_console;
    Tally& m_tally;
    Manifest* m_manifest;
    const size_t m_workers;
    std::atomic<int> m_working;
    ConvertSettings m_settings;
    OutputFolders m_folders;
    std::atomic<size_t> m_next{0};
    std::atomic<size_t> m_started{0};
};

} // namespace

int RunConversion(const Options& options, Console& console)
{
    const auto start = std::chrono::steady_clock::now();
    // A dry run writes nothing, the manifest neither.
    std::optional<Manifest> manifest;
    std::optional<HashedOutputs> hashed;
    if (!options.dryRun) {
        std::string error;
        if (!MakeFolders(options.outputDir, error)) {
            console.Error("mivo-convert: " + error);
            return kExitUsage;
        }
        if (!options.manifest.empty()) {
            manifest.emplace(console);
            if (!manifest->Open(options.manifest, error)) {
                console.Error("mivo-convert: " + error);
                return kExitUsage;
            }
            manifest->Run(options, std::chrono::system_clock::now());
            hashed.emplace();
        }
    }
    Manifest* const records = manifest ? &*manifest : nullptr;
    const Gathered gathered = GatherPacks(options.packs, options.recursive, console);
    Tally tally;
    for (const FailedSource& unreadable : gathered.failed)
        tally.Failed(0, unreadable.name);
    if (records)
        RecordFailedSources(gathered, *records);
    const std::vector<Job> jobs = PlanJobs(options, gathered, console, tally, records);
    if (options.dryRun)
        return ListJobs(jobs, gathered, console, tally);

    const size_t started = WorkerPool(options, gathered, jobs, console, tally, records).Run();
    console.EndProgress();
    const int signal = InterruptSignal();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    tally.Print(console, jobs.size() - started, signal != 0, false, elapsed);
    if (records)
        records->Summary(tally.Counts(jobs.size() - started, signal != 0, elapsed));
    if (signal != 0)
        return 128 + signal;
    // A manifest that misses records fails the run, though every pack converted.
    return tally.AnyFailed() || (records && records->Failed()) ? kExitSomeFailed : kExitAllDone;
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

// The pack on disk or in its disc image, opened and loaded whole; null, with error set,
// when it cannot be.
std::unique_ptr<PackFile> OpenWhole(const Gathered& gathered, const PackItem& item, PictureState& state,
                                    std::string& error)
{
    if (item.disc < 0)
        return OpenPack(item.path, state, -1, error);
    std::unique_ptr<PackFile> file = gathered.discs[static_cast<size_t>(item.disc)]->OpenFile(item.discFile, error);
    PackOpenError loadError;
    if (file && !LoadOpenPack(*file, state, -1, loadError)) {
        error = loadError.text;
        file.reset();
    }
    return file;
}

} // namespace

// --json: the objects one a line, each but the last followed by a comma, which is known
// only when the next one comes.
class JsonArray {
public:
    explicit JsonArray(Console& console) : m_console(console) { m_console.Listing("["); }
    void Add(std::string object)
    {
        if (!m_last.empty())
            m_console.Listing("  " + m_last + ",");
        m_last = std::move(object);
    }
    void End()
    {
        if (!m_last.empty())
            m_console.Listing("  " + m_last);
        m_console.Listing("]");
    }

private:
    Console& m_console;
    std::string m_last;
};

int RunInfo(const Options& options, Console& console)
{
    const Gathered gathered = GatherPacks(options.packs, options.recursive, console);
    bool anyFailed = !gathered.failed.empty();
    PictureState state;
    std::optional<JsonArray> json;
    if (options.json)
        json.emplace(console);
    for (const PackItem& item : gathered.items) {
        std::string error;
        // Only the front is read unless the luma is measured.
        std::unique_ptr<PackFile> file = OpenWhole(gathered, item, state, error);
        if (!file) {
            console.Error(item.name + ": " + error);
            anyFailed = true;
            if (json)
                json->Add(InfoJson({item.name, DiscImageOf(gathered, item), InnerPathOf(gathered, item), nullptr, nullptr, error}));
            continue;
        }
        PackContents contents = ReadPackContents(state, file->Length());
        const PackInfo info = LoadedPackInfo(state);
        if (json) {
            json->Add(InfoJson({item.name, DiscImageOf(gathered, item), InnerPathOf(gathered, item), &contents, &info, {}}));
            continue;
        }
        if (options.luma)
            MeasureLevels(state, *file, contents);
        const std::string text = item.name + ": " + std::to_string(contents.fileLength) + " bytes, levels 1 to " +
                                 std::to_string(contents.levels.size()) + " (sizes as displayed)";
        // Through the console, as the failures are: each line whole, in the order of the
        // packs, also where the two share a stream.
        console.Listing(text);
        for (const LevelContents& c : contents.levels)
            console.Listing(LevelLine(c));
        for (const std::string& line : InfoLines(info))
            console.Listing(line);
    }
    if (json)
        json->End();
    return anyFailed ? kExitSomeFailed : kExitAllDone;
}

} // namespace mivo::cli
