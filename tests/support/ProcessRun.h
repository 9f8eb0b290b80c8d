// Runs a program as a desktop or a shell starts it: the arguments as given, the
// environment as given (none at all by default), in a chosen folder, stdin empty.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mivo::test {

struct ProcessResult {
    int exitCode = -1; // -1: it did not exit normally
    int signal = 0;    // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// scratch: a folder for the captured output.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                         const std::filesystem::path& folder, const std::filesystem::path& scratch);

// An empty folder of the running test's own (sub, if given, made inside it).
std::filesystem::path FreshTestFolder(const std::string& prefix, const std::string& sub = "");

} // namespace mivo::test
