// Runs the thumbnailer the way a desktop does: the Exec line of the thumbnailer entry,
// field codes filled in, with no environment at all and the root folder as the working
// folder; then checks the PNG against the decode driver's picture.
#include "DriverPictures.h"
#include "ImageReadBack.h"
#include "PackFuzzing.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using mivo::test::DriverPicture;
using mivo::test::ProcessResult;
using mivo::test::RgbImage;
using mivo::test::RgbPicture;

struct Entry {
    std::string tryExec;
    std::vector<std::string> exec; // split at blanks, field codes still in
    std::string mimeType;
};

Entry ReadEntry()
{
    std::ifstream in(MIVO_THUMBNAILER_ENTRY);
    Entry entry;
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (line.starts_with('['))
            inGroup = line == "[Thumbnailer Entry]";
        else if (inGroup && line.starts_with("TryExec="))
            entry.tryExec = line.substr(8);
        else if (inGroup && line.starts_with("MimeType="))
            entry.mimeType = line.substr(9);
        else if (inGroup && line.starts_with("Exec=")) {
            std::istringstream words(line.substr(5));
            for (std::string word; words >> word;)
                entry.exec.push_back(word);
        }
    }
    return entry;
}

// %s, %i, %o and %% as a desktop expands them, each word one argument.
std::vector<std::string> EntryCommand(const std::string& size, const std::string& input, const std::string& output)
{
    std::vector<std::string> args;
    for (const std::string& word : ReadEntry().exec) {
        std::string arg;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '%' || i + 1 == word.size()) {
                arg += word[i];
                continue;
            }
            const char code = word[++i];
            arg += code == 's' ? size : code == 'i' ? input : code == 'o' ? output : std::string(1, code);
        }
        args.push_back(arg);
    }
    return args;
}

// The entry's command run from the root folder with no environment unless a test asks
// for some.
ProcessResult RunEntry(const std::string& size, const std::string& input, const std::string& output,
                       const fs::path& scratch, const std::vector<std::string>& environment = {})
{
    return mivo::test::RunProcess(EntryCommand(size, input, output), environment, "/", scratch);
}

// The command under a file size limit, as `ulimit -f` sets it, with SIGXFSZ at its default
// (ending the process) as a shell leaves it; stderr goes to errPath.
ProcessResult RunUnderFileSizeLimit(const std::vector<std::string>& command, rlim_t bytes, const fs::path& errPath)
{
    std::vector<std::string> store = command;
    std::vector<char*> argv;
    for (std::string& arg : store)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    char* const noEnvironment[] = {nullptr};
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{bytes, bytes};
        const rlimit noCore{0, 0};
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::chdir("/") != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0)
            ::_exit(127);
        ::signal(SIGXFSZ, SIG_DFL);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), noEnvironment);
        ::_exit(127);
    }
    ProcessResult result;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    if (err >= 0)
        ::close(err);
    std::ifstream in(errPath);
    result.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

class ThumbnailerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = mivo::test::FreshTestFolder("thumbnailer", "out");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::vector<std::string> OutEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir / "out"))
            names.push_back(e.path().filename().string());
        return names;
    }
    fs::path m_dir;
};

TEST_F(ThumbnailerTest, EntryNamesTheBuiltProgramByAbsolutePath)
{
    const Entry entry = ReadEntry();
    EXPECT_EQ(entry.mimeType, "image/x-photo-cd;");
    ASSERT_EQ(entry.exec.size(), 5u);
    EXPECT_EQ(entry.exec[0], entry.tryExec);
    EXPECT_TRUE(fs::path(entry.tryExec).is_absolute());
    EXPECT_EQ(::access(entry.tryExec.c_str(), X_OK), 0);
    EXPECT_EQ(std::vector<std::string>(entry.exec.begin() + 1, entry.exec.end()),
              (std::vector<std::string>{"-s", "%s", "%i", "%o"}));
}

// The rule written out: each output pixel is the mean of the source square it covers,
// pixels cut by its edges counted by the part inside.
RgbImage ReferenceShrink(const RgbPicture& from, int32_t width, int32_t height)
{
    RgbImage to{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const double sx = static_cast<double>(from.width) / width;
    const double sy = static_cast<double>(from.height) / height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            double area = 0;
            for (auto v = static_cast<int32_t>(y * sy); v < std::min<double>(from.height, (y + 1) * sy); ++v) {
                const double h = std::min((y + 1) * sy, v + 1.0) - std::max(y * sy, static_cast<double>(v));
                for (auto u = static_cast<int32_t>(x * sx); u < std::min<double>(from.width, (x + 1) * sx); ++u) {
                    const double w = (std::min((x + 1) * sx, u + 1.0) - std::max(x * sx, static_cast<double>(u))) * h;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * from.Row(v)[3 * u + c];
                    area += w;
                }
            }
            for (int c = 0; c < 3; ++c)
                to.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(std::lround(sum[c] / area));
        }
    }
    return to;
}

int MaxDifference(const RgbImage& a, const RgbImage& b)
{
    int most = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        most = std::max(most, std::abs(a.rgb[i] - b.rgb[i]));
    return most;
}

struct SizeCase {
    int size;
    int level;      // the stored level the thumbnail comes from
    int longerSide; // of the thumbnail
};

// Every size class: shrunk from each stored level, a level's own size, and larger than
// Base, which is never enlarged.
constexpr SizeCase kSizes[] = {
    {96, 1, 96}, {128, 1, 128}, {192, 1, 192}, {256, 2, 256}, {384, 2, 384}, {500, 3, 500}, {1024, 3, 768},
};

TEST_F(ThumbnailerTest, EveryOrientationAndSizeAsTheDriverShowsIt)
{
    for (uint8_t orientation = 0; orientation < 4; ++orientation) {
        // A full pack for one orientation; the others need only the stored levels.
        const int highest = orientation == 1 ? 5 : 3;
        const std::vector<uint8_t> pack =
            mivo::testpack::MakePhotoPack({highest, orientation, 40u + orientation}).bytes;
        const std::string input = Write("photo", pack); // no extension: not needed
        for (const SizeCase& c : kSizes) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", size " + std::to_string(c.size));
            const std::string output = (m_dir / "out" / "thumb.png").string();
            const ProcessResult run = RunEntry(std::to_string(c.size), input, output, m_dir);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const RgbImage thumb = mivo::test::ReadPng(output);
            const RgbPicture level = DriverPicture(pack, c.level);
            const bool upright = (orientation & 1) == 0;
            const int32_t shorter = static_cast<int32_t>(std::lround(c.longerSide * 2.0 / 3.0));
            ASSERT_EQ(thumb.width, upright ? c.longerSide : shorter);
            ASSERT_EQ(thumb.height, upright ? shorter : c.longerSide);
            if (thumb.width == level.width) {
                EXPECT_EQ(thumb.rgb, level.rgb) << "a level's own size is the level unchanged";
            } else {
                EXPECT_LE(MaxDifference(thumb, ReferenceShrink(level, thumb.width, thumb.height)), 1);
            }
            EXPECT_EQ(OutEntries(), std::vector<std::string>{"thumb.png"});
            fs::remove(output);
        }
    }
}

TEST_F(ThumbnailerTest, FailuresLeaveNoOutput)
{
    const std::vector<uint8_t> good = mivo::testpack::MakePhotoPack({3, 0, 7}).bytes;
    std::vector<uint8_t> noSignature = good;
    noSignature[mivo::kSignatureOffset + 1] = 'X';
    std::vector<uint8_t> damaged = good;
    damaged[mivo::kSignatureOffset + 7] = 'Z';
    struct Case {
        const char* name;
        std::string input;
        std::string size;
        std::string output;
        int exitCode;
    };
    const std::string out = (m_dir / "out" / "thumb.png").string();
    fs::create_directories(m_dir / "folder.pcd");
    // Written into, an output that is not a regular file could stall the program or send
    // the thumbnail elsewhere: the link points into out/.
    const std::string fifo = (m_dir / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = m_dir / "link.png";
    fs::create_symlink(m_dir / "out" / "target.png", link);
    const std::vector<Case> cases = {
        {"TooShort", Write("short.pcd", std::vector<uint8_t>(good.begin(), good.begin() + mivo::kBase16MinLength - 1)),
         "128", out, 1},
        {"EndsAtSignature", Write("cut.pcd", std::vector<uint8_t>(good.begin(), good.begin() + 2052)), "128", out, 1},
        {"NoSignature", Write("nosig.pcd", noSignature), "128", out, 1},
        {"SignatureDamaged", Write("damaged.pcd", damaged), "256", out, 1},
        {"Empty", Write("empty.pcd", {}), "128", out, 1},
        {"Missing", (m_dir / "missing.pcd").string(), "128", out, 1},
        {"Folder", (m_dir / "folder.pcd").string(), "128", out, 1},
        {"OutputFolderMissing", Write("good.pcd", good), "128", (m_dir / "out" / "no" / "thumb.png").string(), 1},
        {"OutputIsAFifo", Write("good.pcd", good), "128", fifo, 1},
        {"OutputIsASymbolicLink", Write("good.pcd", good), "128", link.string(), 1},
        {"SizeZero", Write("good.pcd", good), "0", out, 2},
        {"SizeNotANumber", Write("good.pcd", good), "12px", out, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = RunEntry(c.size, c.input, c.output, m_dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find("mivo-thumbnailer: "), std::string::npos) << run.err;
        EXPECT_EQ(OutEntries(), std::vector<std::string>{}) << "no thumbnail and no temporary file";
    }
}

// All that can be read through fd, from its start.
std::string ReadThrough(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Some desktops create the output file empty and keep it open while the thumbnailer runs,
// then read the thumbnail through their own descriptor: it must land in that very file.
TEST_F(ThumbnailerTest, WritesIntoTheOutputFileTheDesktopHoldsOpen)
{
    const std::string input = Write("photo.pcd", mivo::testpack::MakePhotoPack({3, 0, 11}).bytes);
    const std::string output = (m_dir / "out" / "thumb.png").string();
    const int held = ::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    const ProcessResult run = RunEntry("256", input, output, m_dir);
    const std::string seen = ReadThrough(held);
    ::close(held);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string atName = ReadWhole(output);
    EXPECT_EQ(seen.size(), atName.size()) << "the holder sees another file than the one now at the name";
    EXPECT_TRUE(seen == atName) << "the holder sees other bytes than those now at the name";
    const RgbImage thumb = mivo::test::ReadPng(output);
    EXPECT_EQ(thumb.width, 256);
    EXPECT_EQ(thumb.height, 171);
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"thumb.png"});
}

// A Base thumbnail is far larger than the limit: the write fails, the program does not
// die, and what it wrote is gone. A file the desktop made beforehand stays, empty.
TEST_F(ThumbnailerTest, FileSizeLimitFailsWithOneLineAndLeavesNoPartialFile)
{
    const std::string input = Write("photo.pcd", mivo::testpack::MakePhotoPack({3, 0, 9}).bytes);
    const std::string output = (m_dir / "out" / "t.png").string();
    for (const bool madeBeforehand : {false, true}) {
        SCOPED_TRACE(madeBeforehand ? "output made empty beforehand" : "no output beforehand");
        if (madeBeforehand)
            std::ofstream{output};
        const ProcessResult run =
            RunUnderFileSizeLimit(EntryCommand("768", input, output), 10 * 1024, m_dir / "err.txt");
        EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with("mivo-thumbnailer: " + output + ": ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (madeBeforehand) {
            EXPECT_EQ(OutEntries(), std::vector<std::string>{"t.png"});
            EXPECT_EQ(fs::file_size(output), 0u) << "a half-written thumbnail";
        } else {
            EXPECT_EQ(OutEntries(), std::vector<std::string>{}) << "no thumbnail and no temporary file";
        }
        fs::remove(output);
    }
}

TEST_F(ThumbnailerTest, FuzzCorpusFailsCleanlyOrWritesAThumbnail)
{
    // In the sanitizer build a fault ends the run with its own exit code.
    const std::vector<std::string> environment = {"ASAN_OPTIONS=exitcode=86", "UBSAN_OPTIONS=exitcode=86"};
    const std::string out = (m_dir / "out" / "thumb.png").string();
    // The thumbnailer reads only the front of a pack, which the loader's inputs vary. The
    // pipeline's vary only what lies behind the front, so the packs of one of them, cut
    // short where the loader decides, stand for all.
    const std::string corpus = MIVO_FUZZ_CORPUS;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, input] : mivo::fuzzing::ReadCorpus(corpus + "/loader"))
        files.emplace_back("loader/" + name, mivo::fuzzing::LoaderInputAsFile(input));
    const auto pipeline = mivo::fuzzing::ReadCorpus(corpus + "/pipeline");
    ASSERT_FALSE(pipeline.empty()) << "no inputs in " << corpus << "/pipeline";
    const std::vector<std::vector<uint8_t>> variants = mivo::fuzzing::WholeFileVariants(pipeline.front().second);
    for (size_t v = 1; v < variants.size(); ++v)
        files.emplace_back("pipeline/" + pipeline.front().first + " variant " + std::to_string(v), variants[v]);
    ASSERT_GT(files.size(), 2u) << "no inputs in " << corpus;
    const char* const sizes[] = {"64", "256", "700"}; // one per stored level, in turn
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const std::string path = Write("fuzz", files[i].second);
        const ProcessResult run = RunEntry(sizes[i % 3], path, out, m_dir, environment);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << ": " << run.err;
        EXPECT_EQ(fs::exists(out), run.exitCode == 0);
        fs::remove(out);
    }
}

} // namespace
