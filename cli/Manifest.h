// The manifest of a run: JSON Lines, a line for the run, one for each pack as it
// finishes, and one for the summary, appended to the file so that a resumed run carries
// on the same manifest.
#pragma once

#include "Console.h"
#include "JsonObject.h"
#include "Options.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivo::cli {

// The file a pack was converted into.
struct WrittenFile {
    std::string path; // relative to the destination
    ImageFormat format = ImageFormat::Png;
    ResolutionLevel level = 0;
    int32_t width = 0;
    int32_t height = 0;
    ColourMode colour = ColourMode::Display;
    SampleDepth depth = SampleDepth::Eight;
    int64_t bytes = 0;
    std::string sha256; // lowercase hex
};

// What the pack says about itself (its information block), under the keys of
// --info --json, written as the record's "metadata" object when there are any.
struct PackMetadata {
    std::vector<std::pair<std::string, std::string>> fields;
};

struct PackRecord {
    enum class Result { Converted, Skipped, Failed };

    std::string source; // as in lines: the path, or IMAGE/PATH/ON/DISC
    std::string image;  // for a pack inside a disc image: the image and the path in it
    std::string inner;
    Result result = Result::Failed;
    std::string why;    // Skipped: "exists" or "trimmed to nothing"
    std::string error;  // Failed: the text of its line after the name
    std::string output; // the output planned, relative to the destination, when there is one
    std::string notice; // what its notice line said: a lower level than asked, a fallback
    std::optional<WrittenFile> file; // Converted
    PackMetadata metadata;
};

struct RunCounts {
    size_t converted = 0;
    size_t failed = 0;
    size_t skipped = 0;
    size_t notStarted = 0;
    bool interrupted = false;
    double seconds = 0;
};

// The pack's record as one JSON object; its metadata fields go in AppendMetadata.
JsonObject PackRecordJson(const PackRecord& record);
void AppendMetadata(JsonObject& record, const PackMetadata& metadata);

class Manifest {
public:
    explicit Manifest(Console& console) : m_console(console) {}
    ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // Opens path to append to, made if missing; false, with error set, when it cannot.
    bool Open(const std::string& path, std::string& error);

    void Run(const Options& options, std::chrono::system_clock::time_point start);
    void Pack(const PackRecord& record); // safe on any thread
    void Summary(const RunCounts& counts);

    // A record could not be written: the run fails, and no more records follow.
    bool Failed();

private:
    void Append(std::string line);

    Console& m_console;
    std::string m_path;
    int m_fd = -1;
    std::mutex m_mutex;
    bool m_failed = false;
};

} // namespace mivo::cli
