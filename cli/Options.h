// The command line of mivo-convert.
#pragma once

#include "PackConverter.h"

#include <string>
#include <string_view>
#include <vector>

namespace mivo::cli {

inline constexpr int kMaxJobs = 1024;

struct Options {
    std::string outputDir; // empty: the current folder
    ConvertSettings settings;
    int jobs = 1;
    bool info = false;
    bool quiet = false;
    std::vector<std::string> packs; // packs, folders and disc images, as given

    // Whole discs and archives.
    bool recursive = false;
    bool dryRun = false;
    enum class Existing { Refuse, Overwrite, Skip };
    Existing existing = Existing::Refuse;

    // What --info prints: the luma of each level (decoding the residuals), JSON.
    bool luma = false;
    bool json = false;
    // Records and checks.
    std::string manifest;  // --manifest: the JSON Lines file each pack's record is appended to
    std::string verify;    // --verify: the manifest whose files are checked under outputDir
    std::string from;      // --from: a file of sources, "-" for standard input
    bool nullSeparated = false; // --null: the sources in it end in NUL, not a newline
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::UsageError;
    Options options;
    std::string error; // for UsageError: what is wrong, one line
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);

std::string_view HelpText();

// Processors this process may run on.
int AvailableProcessors();

} // namespace mivo::cli
