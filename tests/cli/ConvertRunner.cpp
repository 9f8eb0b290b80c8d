// fork and exec of the converter with its output sent to files.
#include "ConvertRunner.h"

#include "DecodeDriver.h"
#include "ImageReadBack.h"

#include <algorithm>
#include <csignal>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::test {

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// A pseudo-terminal whose far end the child gets as stderr; the near end is read after
// the child has ended.
struct Terminal {
    // Stays -1 until Open has a descriptor, which is how the destructor knows whether there is one
    // to close.
    int master = -1;
    std::string slaveName;

    // The far end can only be opened once grantpt and unlockpt have succeeded. O_NOCTTY keeps the
    // terminal from becoming the test process's controlling one. If a later step fails, the
    // destructor still closes master.
    bool Open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        // Copied at once, as ptsname may return a static buffer that its next call overwrites.
        slaveName = ::ptsname(master);
        return true;
    }
    std::string Drain() const
    {
        std::string text;
        char buf[4096];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        // With the descriptor non-blocking, read returns an error instead of waiting once nothing
        // is left, and that or end of file ends the loop.
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
};

bool IsSummaryLine(const std::string& line)
{
    size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    return line.starts_with("dry run: ") ||
           (digits > 0 && (line.compare(digits, 12, " converted, ") == 0 || line.compare(digits, 7, " fine, ") == 0));
}

// " in 4.1 s" becomes " in T s", so that tests can compare the whole summary.
std::string WithoutSeconds(std::string text)
{
    const size_t in = text.find(" in ");
    if (in == std::string::npos)
        return text;
    size_t end = in + 4;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    // Replaces only when at least one digit or dot is followed by " s"; another " in " leaves the
    // text as it was.
    if (end > in + 4 && text.compare(end, 2, " s") == 0)
        text.replace(in + 4, end - in - 4, "T");
    return text;
}

// Moves the summary (its line and the failed packs after it) from err into summary.
void SplitSummary(RunResult& r)
{
    // On a terminal the progress line is rubbed out just before it, on the same line.
    static const std::string kRubOut = "\r\033[K";
    size_t start = std::string::npos;
    // Goes line by line, counting a last line without a newline too. Later matches overwrite
    // start, so the last summary line wins.
    for (size_t at = 0; at < r.err.size();) {
        const size_t end = r.err.find('\n', at);
        const size_t next = end == std::string::npos ? r.err.size() : end + 1;
        // Finds the last rub-out of this line; one found before at belongs to an earlier line and
        // is ignored. For "1/2 ...\r\033[K2 converted, ..." the line is judged from the "2" on.
        const size_t rubOut = r.err.rfind(kRubOut, next - 1);
        const size_t from = rubOut != std::string::npos && rubOut >= at ? rubOut + kRubOut.size() : at;
        if (IsSummaryLine(r.err.substr(from, next - from)))
            start = from;
        at = next;
    }
    if (start == std::string::npos)
        return;
    // Copied out before err is cut. Any rub-out sequence lies before start and so stays in err.
    r.summary = WithoutSeconds(r.err.substr(start));
    r.err.resize(start);
}

} // namespace

void ConvertTest::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "mivo-convert-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
}

void ConvertTest::TearDown()
{
    fs::remove_all(m_dir);
}

std::string ConvertTest::Pack(int level, int orientation)
{
    return std::string(MIVO_TEST_PACKS) + "/L" + std::to_string(level) + "O" + std::to_string(orientation) + ".pcd";
}

// Expects an empty test folder, so a test must call it before putting any file there.
void ConvertTest::ExpectUsageError(const std::vector<std::string>& args, const std::string& complaint) const
{
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mivo-convert: " + complaint + "\nTry 'mivo-convert --help' for more information.\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

std::vector<std::string> ConvertTest::Entries(const std::string& folder) const
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir / folder))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted to make lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void ConvertTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    FILE* f = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) { // an empty vector's data() may be null, which fwrite must not get
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // Buffered bytes may only reach the file here, so a full disk can show up as a failing fclose.
    ASSERT_EQ(std::fclose(f), 0);
}

RunResult ConvertTest::Run(const std::vector<std::string>& args, const RunLimits& limits) const
{
    RunResult result;
    const std::string outPath = (m_dir.parent_path() / (m_dir.filename().string() + ".out")).string();
    const std::string errPath = (m_dir.parent_path() / (m_dir.filename().string() + ".err")).string();
    std::vector<std::string> all = {MIVO_CONVERT};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Terminal terminal;
    if (limits.stderrOnTerminal && !terminal.Open()) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    // Everything the child needs is made before fork: between fork and exec it only
    // calls what is safe there.
    const int outFd = limits.stdoutPath.empty() ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                                                : ::open(limits.stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
    const int errFd = limits.stderrOnTerminal ? ::open(terminal.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)
                                              : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int inFd = ::open(limits.stdinPath.empty() ? "/dev/null" : limits.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (outFd < 0 || errFd < 0 || inFd < 0) {
        ADD_FAILURE() << "cannot capture the output";
        return result;
    }
    const std::string dir = m_dir.string();
    constexpr uid_t kNobody = 65534;
    const bool dropPrivileges = limits.withoutPrivileges && ::geteuid() == 0;
    if (dropPrivileges)
        fs::permissions(m_dir, fs::perms::all);
    // Opened while the test may still enter every folder on the way: unprivileged, the
    // converter runs from this descriptor, so that a checkout under a folder only its
    // owner may enter (a clone in /root, a private temporary folder) does not matter.
    const int programFd = dropPrivileges ? ::open(MIVO_CONVERT, O_RDONLY | O_CLOEXEC) : -1;
    if (dropPrivileges && programFd < 0) {
        ADD_FAILURE() << "cannot open " << MIVO_CONVERT;
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inFd, STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(limits.oneStream ? outFd : errFd, STDERR_FILENO);
        if (dropPrivileges && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(125);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        const rlimit noCore{0, 0}; // a test that ends it by a signal wants no core file
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (limits.fileSizeLimit >= 0) {
            // Writes past the limit then fail with EFBIG instead of ending the process.
            if (!limits.fileSizeSignal)
                ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (limits.memoryLimit >= 0) {
            const rlimit lim{static_cast<rlim_t>(limits.memoryLimit), static_cast<rlim_t>(limits.memoryLimit)};
            ::setrlimit(RLIMIT_AS, &lim);
        }
        if (programFd >= 0)
            ::fexecve(programFd, argv.data(), environ);
        else
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(inFd);
    ::close(outFd);
    ::close(errFd);
    if (programFd >= 0)
        ::close(programFd);
    int status = 0;
    bool ended = false;
    if (pid > 0 && limits.signalAfterFirstLine != 0) {
        // Polled, not timed: the signal goes out as soon as the first pack is reported.
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid)) {
            if (ReadText(outPath).find('\n') != std::string::npos) {
                ::kill(pid, limits.signalAfterFirstLine);
                break;
            }
            ::usleep(1000);
        }
    }
    if (pid < 0 || (!ended && ::waitpid(pid, &status, 0) != pid)) {
        ADD_FAILURE() << "cannot run " << MIVO_CONVERT;
        return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = limits.stdoutPath.empty() ? ReadText(outPath) : "";
    result.err = limits.stderrOnTerminal ? terminal.Drain() : ReadText(errPath);
    SplitSummary(result);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

namespace {

// Makes any message from the decoder fail the test, so a reference bitmap is not used with a
// complaint unnoticed.
struct SilentReporter : DecodeReporter {
    void Report(std::string_view message) override { ADD_FAILURE() << "decoder: " << message; }
};

} // namespace

// Decodes the pack inside the test process to give the bytes the converter's output is compared
// with. On failure it records a test failure and returns an empty vector.
std::vector<uint8_t> DriverDib(const std::string& packPath, int level)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(packPath);
    MemoryPackFile file(bytes);
    PictureState state;
    if (LoadImagePack(state, file) != kLoadOk) {
        ADD_FAILURE() << packPath << " does not load";
        return {};
    }
    // DecodeLevel has no argument for the level; it is passed in the state.
    state.m_nLevel = level;
    SilentReporter reporter;
    // Holds bytes by reference, so it may only be called while this function runs.
    const PackOpener reopen = [&bytes] { return std::make_unique<MemoryPackFile>(bytes); };
    if (DecodeLevel(state, reopen, reporter) != DecodeStatus::Ok) {
        ADD_FAILURE() << packPath << " does not decode at level " << level;
        return {};
    }
    // Copies the bitmap out, as state and its buffer end with this function.
    return {state.m_pDib.get(), state.m_pDib.get() + state.m_nDibSize};
}

std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::filesystem::path& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    if (!std::filesystem::exists(root))
        return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).string()] = ReadFileBytes(e.path().string());
    return files;
}

} // namespace mivo::test
