// mivo-convert: converts image packs into PNG, BMP, TIFF or JPEG files.
#include "Console.h"
#include "ConvertRun.h"
#include "Options.h"

#include <cstdio>

#ifndef MIVO_VERSION
#define MIVO_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    using namespace mivo::cli;
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        std::fputs(HelpText().data(), stdout);
        return kExitAllDone;
    case ParsedCommandLine::Action::Version:
        std::printf("mivo-convert %s\n", MIVO_VERSION);
        return kExitAllDone;
    case ParsedCommandLine::Action::UsageError:
        std::fprintf(stderr, "mivo-convert: %s\nTry 'mivo-convert --help' for more information.\n",
                     parsed.error.c_str());
        return kExitUsage;
    case ParsedCommandLine::Action::Run: break;
    }
    Console console(parsed.options.quiet, true);
    if (parsed.options.info)
        return RunInfo(parsed.options, console);
    return RunConversion(parsed.options, console);
}
