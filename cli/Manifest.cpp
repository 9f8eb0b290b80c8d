// Each record is one write(2) on a file opened for appending, so that a line is never
// split and never half there: a write cut short by a full disk is taken back.
#include "Manifest.h"

#include "TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MIVO_VERSION
// Used when the build defines no MIVO_VERSION; it ends up as "version" in the run's record.
#define MIVO_VERSION "unknown"
#endif

namespace mivo::cli {

namespace {

// Raised when the layout of the records changes in a way a reader must know of.
constexpr int kManifestVersion = 1;

std::string UtcTime(std::chrono::system_clock::time_point when)
{
    const time_t t = std::chrono::system_clock::to_time_t(when);
    tm parts{};
    ::gmtime_r(&t, &parts);
    char text[32];
    // The result is 20 characters for a four-digit year, as in 1994-06-15T12:34:56Z, well within
    // the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

const char* FormatName(ImageFormat format)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a format is added.
    switch (format) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Bmp: return "bmp";
    case ImageFormat::Tiff: return "tiff";
    case ImageFormat::Jpeg: return "jpeg";
    }
    return "";
}

std::string LevelRequestName(const LevelRequest& request)
{
    switch (request.kind) {
    case LevelRequest::Kind::Max: return "max";
    case LevelRequest::Kind::Stored: return "stored";
    case LevelRequest::Kind::Level: break;
    }
    // Lowercased here, while FileJson writes LevelName as it is, so a level in the run's record
    // may differ in letter case from the same level in a file's.
    return AsciiLowercase(LevelName(request.level));
}

const char* ResultName(PackRecord::Result result)
{
    switch (result) {
    case PackRecord::Result::Converted: return "converted";
    case PackRecord::Result::Skipped: return "skipped";
    case PackRecord::Result::Failed: break;
    }
    return "failed";
}

// What changes the bytes of the files written.
JsonObject OutputOptions(const ConvertSettings& s)
{
    JsonObject o;
    o.Text("format", FormatName(s.format))
        .Text("level", LevelRequestName(s.level))
        .Number("quality", s.write.jpegQuality)
        .Bool("trim", s.trim)
        .Number("trim_level", s.trimLevel)
        .Bool("fallback", s.fallback)
        .Text("colour", ColourModeName(s.colour))
        .Text("depth", SampleDepthName(s.depth))
        .Real("knee", s.kneeClip);
    return o;
}

JsonObject FileJson(const WrittenFile& f)
{
    JsonObject o;
    o.Text("path", f.path)
        .Text("format", FormatName(f.format))
        .Text("level", LevelName(f.level))
        .Number("width", f.width)
        .Number("height", f.height)
        .Text("colour", ColourModeName(f.colour))
        .Text("depth", SampleDepthName(f.depth))
        .Number("bytes", f.bytes)
        .Text("sha256", f.sha256);
    return o;
}

// Tells a file on disk from a pipe or a terminal, for which syncing makes no sense. A failing
// fstat counts as not regular.
bool IsRegularFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the regular file at path is empty or ends a line.
bool EndsALine(const std::string& path)
{
    // A second descriptor is needed because the manifest's own is open for writing only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st {};
    // Starting from a newline makes an empty file, or one whose size or last byte cannot be read,
    // count as ending a line, so Open adds nothing to it.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last == '\n';
}

} // namespace

// A pack without fields gets no "metadata" member at all, not an empty object. Values go through
// Text, so one that is not UTF-8 lands under its key with "_bytes" appended.
void AppendMetadata(JsonObject& record, const PackMetadata& metadata)
{
    if (metadata.fields.empty())
        return;
    JsonObject fields;
    for (const auto& [key, value] : metadata.fields)
        fields.Text(key, value);
    record.Object("metadata", fields);
}

// Members without content are left out, so a reader must treat all but "record", "source" and
// "result" as optional. "output" appears only without "file", which carries the path itself.
JsonObject PackRecordJson(const PackRecord& r)
{
    JsonObject o;
    o.Text("record", "pack").Text("source", r.source);
    if (!r.image.empty())
        o.Text("image", r.image).Text("inner", r.inner);
    o.Text("result", ResultName(r.result));
    if (!r.why.empty())
        o.Text("why", r.why);
    if (!r.error.empty())
        o.Text("error", r.error);
    if (!r.notice.empty())
        o.Text("notice", r.notice);
    if (r.file)
        o.Object("file", FileJson(*r.file));
    else if (!r.output.empty())
        o.Text("output", r.output);
    AppendMetadata(o, r.metadata);
    return o;
}

// Takes no lock: every thread that calls Pack must be done before the manifest is destroyed.
Manifest::~Manifest()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Call it once, before any record: while m_fd is negative, Append drops lines without a word.
bool Manifest::Open(const std::string& path, std::string& error)
{
    m_path = path;
    struct stat st {};
    // Asked before the open below, because O_CREAT makes the file exist either way.
    const bool isNew = ::stat(path.c_str(), &st) != 0;
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        error = "cannot open the manifest " + path + ": " + std::strerror(errno);
        return false;
    }
    // For a new file its folder is handed over too: "out/run.jsonl" gives "out/", and a name
    // without a slash gives an empty folder.
    if (isNew && IsRegularFile(m_fd))
        SyncOutputFolder(path.rfind('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1));
    // A line left open (by an editor, or a copy cut short) is closed, so that this run's
    // records stay lines of their own.
    if (!isNew && S_ISREG(st.st_mode) && !EndsALine(path))
        Append("\n");
    // Also false when the closing newline could not be written; Append has then reported it on the
    // console.
    return !m_failed;
}

// The caller supplies the newline. The lock is held over the write and any taking back, so no
// other thread's record can land in between and be cut off by the truncation.
void Manifest::Append(std::string line)
{
    std::unique_lock lock(m_mutex);
    if (m_failed || m_fd < 0)
        return;
    ssize_t n;
    // write fails with EINTR only when nothing went in, so trying again cannot double a part of
    // the line.
    do {
        n = ::write(m_fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(line.size())) {
        // Syncing can be slow, so it runs without the lock and other threads can write meanwhile.
        lock.unlock();
        // The record is to outlast a power cut as its file does, which is synced already.
        if (IsRegularFile(m_fd) && ::fdatasync(m_fd) != 0 && errno != EINVAL) {
            // Another thread may have failed while the lock was free; the second look at m_failed
            // keeps the error to one message.
            lock.lock();
            if (!m_failed) {
                m_failed = true;
                m_console.Error("mivo-convert: cannot write the manifest " + m_path + ": " + std::strerror(errno));
            }
        }
        return;
    }
    int cause = errno;
    if (n >= 0) {
        // Cut short: the rest would be refused and says why; what did go in is taken back.
        const ssize_t rest = ::write(m_fd, line.data() + n, line.size() - static_cast<size_t>(n));
        // Even when the second write gets through, the manifest is given up, with a full disk as
        // the cause.
        cause = rest < 0 ? errno : ENOSPC;
        // After an appending write the offset is the end of what went in. With 100 bytes before,
        // 25 of 40 written and the rest refused, end is 125 and the file goes back to 125 - 25 - 0
        // = 100. On a pipe lseek fails and nothing is cut.
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (end >= 0)
            static_cast<void>(::ftruncate(m_fd, end - n - std::max<ssize_t>(rest, 0)));
    }
    m_failed = true;
    m_console.Error("mivo-convert: cannot write the manifest " + m_path + ": " + std::strerror(cause));
}

// Meant to come before the packs' records, so that a reader knows which options they were made
// with; "output" is the folder their paths are relative to.
void Manifest::Run(const Options& options, std::chrono::system_clock::time_point start)
{
    JsonObject o;
    o.Text("record", "run")
        .Number("manifest", kManifestVersion)
        .Text("program", "mivo-convert")
        .Text("version", MIVO_VERSION)
        .Text("started", UtcTime(start))
        .Text("output", options.outputDir.empty() ? "." : options.outputDir)
        .Object("options", OutputOptions(options.settings));
    Append(o.Json() + "\n");
}

void Manifest::Pack(const PackRecord& record)
{
    Append(PackRecordJson(record).Json() + "\n");
}

void Manifest::Summary(const RunCounts& c)
{
    JsonObject o;
    // The seconds are rounded to milliseconds: 2.34567 becomes 2346 / 1000 = 2.346.
    o.Text("record", "summary")
        .Text("finished", UtcTime(std::chrono::system_clock::now()))
        .Real("seconds", std::round(c.seconds * 1000) / 1000)
        .Number("converted", static_cast<int64_t>(c.converted))
        .Number("failed", static_cast<int64_t>(c.failed))
        .Number("skipped", static_cast<int64_t>(c.skipped))
        .Number("not_started", static_cast<int64_t>(c.notStarted))
        .Bool("interrupted", c.interrupted);
    Append(o.Json() + "\n");
}

bool Manifest::Failed()
{
    // Workers may be setting the flag in Append at this moment, hence the lock for a plain read.
    std::lock_guard lock(m_mutex);
    return m_failed;
}

} // namespace mivo::cli
