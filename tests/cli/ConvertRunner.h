// Runs the built mivo-convert in a folder of its own and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mivo::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunLimits {
    int64_t fileSizeLimit = -1; // bytes any one file may grow to (a full disk, in effect)
    bool stderrOnTerminal = false; // stderr on a pseudo-terminal, captured all the same
    int64_t memoryLimit = -1; // bytes of address space the converter may use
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

    std::filesystem::path m_dir;
};

// The DibImage the decode driver builds for a pack at a level.
std::vector<uint8_t> DriverDib(const std::string& packPath, int level);

} // namespace mivo::test
