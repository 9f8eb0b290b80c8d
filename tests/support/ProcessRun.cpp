/*
 * Starts a child with fork and execve, its input empty and its output and error text sent to two
 * files in the scratch folder. The parent waits for it, turns the wait status into an exit code or
 * a signal, and then reads both files back. Because files take the output instead of pipes, a
 * child that writes a lot never blocks on a parent that is only waiting.
 */
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::test {

namespace {
// A file that was never created reads as an empty string, and removing it is then no error.
std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return text;
}
} // namespace

// Needs a running test, since its name goes into the path; with the process id, tests run side by
// side in separate processes don't share a folder.
std::filesystem::path FreshTestFolder(const std::string& prefix, const std::string& sub)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         (prefix + "-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / sub);
    return folder;
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                         const std::filesystem::path& folder, const std::filesystem::path& scratch)
{
    // execve wants pointers to mutable characters, so they point into these copies, which must not
    // change until the fork.
    std::vector<std::string> argStore = args;
    std::vector<std::string> envStore = environment;
    std::vector<char*> argv;
    for (std::string& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : envStore)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The strings are built before the fork, which leaves the child with plain system calls.
    const std::string outPath = (scratch / "stdout.txt").string();
    const std::string errPath = (scratch / "stderr.txt").string();
    const std::string where = folder.string();

    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before chdir, so a relative scratch path still means the parent's working folder.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(where.c_str()) != 0)
            _exit(127);
        // No PATH search: args must begin with a path to the program. execve returns only when it
        // fails, and the child then ends with 127.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ProcessResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

} // namespace mivo::test
