// mivo-convert: converts image packs into PNG, BMP, TIFF or JPEG files.
#include "Console.h"
#include "ConvertRun.h"
#include "Interrupt.h"
#include "Options.h"
#include "SourceList.h"
#include "Verify.h"

#include "BigBuffer.h"
#include "FreshBuffers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef MIVO_VERSION
#define MIVO_VERSION "unknown"
#endif

namespace {

// A report that could not be written (a full disk, a closed pipe) is a failure too.
int CloseStdout(int status)
{
    errno = 0;
    const bool failed = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || failed) {
        const int e = mivo::cli::StdoutError() != 0 ? mivo::cli::StdoutError() : errno;
        std::fprintf(stderr, "mivo-convert: write error on standard output%s%s\n", e ? ": " : "",
                     e ? std::strerror(e) : "");
        return status == 0 ? 1 : status;
    }
    return status;
}

int UsageError(const std::string& error)
{
    std::fprintf(stderr, "mivo-convert: %s\nTry 'mivo-convert --help' for more information.\n", error.c_str());
    return mivo::cli::kExitUsage;
}

int Run(int argc, char** argv)
{
    using namespace mivo::cli;
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        std::fputs(HelpText().data(), stdout);
        return kExitAllDone;
    case ParsedCommandLine::Action::Version:
        std::printf("mivo-convert %s\n", MIVO_VERSION);
        return kExitAllDone;
    case ParsedCommandLine::Action::UsageError: return UsageError(parsed.error);
    case ParsedCommandLine::Action::Run: break;
    }
    if (!parsed.options.from.empty()) {
        std::string error;
        if (!ReadSourceList(parsed.options.from, parsed.options.nullSeparated, parsed.options.packs, error)) {
            std::fprintf(stderr, "mivo-convert: %s\n", error.c_str());
            return kExitUsage;
        }
        if (parsed.options.packs.empty())
            return UsageError("no pack given (the source list is empty)");
    }
    InstallInterruptHandlers();
    Console console(parsed.options.quiet, true);
    if (!parsed.options.verify.empty())
        return RunVerify(parsed.options, console);
    if (parsed.options.info)
        return RunInfo(parsed.options, console);
    return RunConversion(parsed.options, console);
}

} // namespace

int main(int argc, char** argv)
{
    // A 16Base picture's buffers are tens of megabytes, fresh in a run of one pack: huge
    // pages take most of the cost of their first touch.
    mivo::InstallFreshBufferAdvice(mivo::AdviseHugePages);
    return CloseStdout(Run(argc, argv));
}
