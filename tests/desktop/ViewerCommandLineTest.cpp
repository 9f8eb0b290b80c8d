// mivo and run.sh started from a shell: --help and --version answer without a display,
// and without a display any other start says so in one line instead of ending in Qt's
// abort.
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using mivo::test::ProcessResult;
using mivo::test::RunProcess;

class ViewerCommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = mivo::test::FreshTestFolder("viewer-cli");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // No DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM: a console without a desktop.
    ProcessResult Run(const std::vector<std::string>& tail) const
    {
        std::vector<std::string> args = {MIVO_VIEWER};
        args.insert(args.end(), tail.begin(), tail.end());
        return RunProcess(args, {"HOME=" + m_dir.string()}, m_dir, m_dir);
    }
    fs::path m_dir;
};

TEST_F(ViewerCommandLine, HelpAndVersionNeedNoDisplay)
{
    const ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: mivo [PACK]\n")) << help.out;
    EXPECT_EQ(help.err, "");

    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "mivo " MIVO_VERSION "\n");
}

TEST_F(ViewerCommandLine, WithoutADisplayEveryOtherStartSaysSoInOneLine)
{
    // A file named --help makes that tail a path again.
    std::ofstream(m_dir / "--help") << "not a pack";
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{}, {"IMG0001.PCD"}, {"--help"}, {"--help", "--version"}, {"-h"}}) {
        SCOPED_TRACE(tail.empty() ? std::string("(no tail)") : tail.front());
        const ProcessResult run = Run(tail);
        EXPECT_EQ(run.signal, 0) << "ended by a signal: " << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_NE(run.err.find("mivo-convert"), std::string::npos) << run.err;
    }
}

TEST_F(ViewerCommandLine, RunScriptWithoutADisplaySaysSoInOneLine)
{
    const ProcessResult run = RunProcess({"/bin/bash", MIVO_SOURCE_DIR "/run.sh"}, {"PATH=/usr/bin:/bin"}, m_dir, m_dir);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find("desktop session"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("mivo-convert"), std::string::npos) << run.err;
}

// The hint's commands must work where run.sh lies, from any folder: a fresh clone has no
// build folder to build in yet.
TEST_F(ViewerCommandLine, RunScriptHintBuildsTheConverterInAFreshCloneToo)
{
    const fs::path checkout = m_dir / "my mivo";
    fs::create_directories(checkout);
    fs::copy_file(MIVO_SOURCE_DIR "/run.sh", checkout / "run.sh");
    const std::string quoted = (m_dir / "my\\ mivo").string(); // as the shell quotes it
    struct Case {
        const char* name;
        bool configured;
        std::string command;
    };
    const Case cases[] = {
        {"fresh clone", false,
         quoted + "/scripts/install-deps.sh --viewer && cmake -S " + quoted + " -B " + quoted + "/build -G Ninja"},
        {"configured before", true, "built by: cmake --build " + quoted + "/build --target mivo-convert ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.configured) {
            fs::create_directories(checkout / "build");
            std::ofstream(checkout / "build" / "CMakeCache.txt") << "# configured\n";
        }
        const ProcessResult run =
            RunProcess({"/bin/bash", (checkout / "run.sh").string()}, {"PATH=/usr/bin:/bin"}, m_dir, m_dir);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.command), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(quoted + "/build/bin/mivo-convert --help"), std::string::npos) << run.err;
    }
}

} // namespace
