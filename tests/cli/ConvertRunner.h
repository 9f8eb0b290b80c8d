// Runs the built mivo-convert in a folder of its own and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mivo::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;     // without the summary
    std::string summary; // the summary at the end of stderr (a conversion's or --verify's), its time shown as "T s"
};

struct RunLimits {
    int64_t fileSizeLimit = -1; // bytes any one file may grow to (a full disk, in effect)
    bool stderrOnTerminal = false; // stderr on a pseudo-terminal, captured all the same
    int64_t memoryLimit = -1; // bytes of address space the converter may use
    bool fileSizeSignal = false;   // past the limit the kernel sends SIGXFSZ, as under prlimit --fsize
    std::string stdoutPath;        // instead of a file of the test's (such as /dev/full)
    int signalAfterFirstLine = 0;  // sent once the first line is on stdout
    bool withoutPrivileges = false; // run as nobody when the tests run as root, so that
                                    // file permissions hold (the test folder is opened to all)
    bool oneStream = false;         // stderr into stdout's file, as 2>&1 gives: out holds both
    std::string stdinPath;          // standard input read from this file (default: nothing)

    static RunLimits FileSize(int64_t bytes, bool signal = false)
    {
        RunLimits l;
        l.fileSizeLimit = bytes;
        l.fileSizeSignal = signal;
        return l;
    }
    static RunLimits Terminal()
    {
        RunLimits l;
        l.stderrOnTerminal = true;
        return l;
    }
    static RunLimits Interrupt(int signal)
    {
        RunLimits l;
        l.signalAfterFirstLine = signal;
        return l;
    }
    static RunLimits Unprivileged()
    {
        RunLimits l;
        l.withoutPrivileges = true;
        return l;
    }
    static RunLimits OneStream()
    {
        RunLimits l;
        l.oneStream = true;
        return l;
    }
    static RunLimits Stdout(std::string path)
    {
        RunLimits l;
        l.stdoutPath = std::move(path);
        return l;
    }
    static RunLimits Stdin(std::string path)
    {
        RunLimits l;
        l.stdinPath = std::move(path);
        return l;
    }
};

// A fresh folder per test, the converter run inside it, and the packs made at build time.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RunResult Run(const std::vector<std::string>& args, const RunLimits& limits = {}) const;

    // A pack of the build's set: L<level>O<orientation>.pcd, made by mivo-make-pack.
    static std::string Pack(int level, int orientation);
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // Names of the folder's entries, sorted ("" folder: the test's own).
    std::vector<std::string> Entries(const std::string& folder = "") const;
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // Runs args and expects a usage error: exit 2, the complaint and the hint on stderr,
    // nothing on stdout, nothing written.
    void ExpectUsageError(const std::vector<std::string>& args, const std::string& complaint) const;

    std::filesystem::path m_dir;
};

// The DibImage the decode driver builds for a pack at a level.
std::vector<uint8_t> DriverDib(const std::string& packPath, int level);

// Every file under root, by its path relative to root, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::filesystem::path& root);

} // namespace mivo::test
