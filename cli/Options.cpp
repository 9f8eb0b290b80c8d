// Argument parsing and the help text.
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <getopt.h>
#include <sched.h>
#include <thread>

namespace mivo::cli {

namespace {

constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;
constexpr int kMinTrimLevel = 0;
constexpr int kMaxTrimLevel = 32;

enum LongOnly : int { kOptInfo = 256, kOptQuiet, kOptVersion };

// Colour of the output files.
enum ColourOptions : int { kOptColour = 512, kOptDepth, kOptKnee };

constexpr const char* kShortOptions = ":o:l:f:q:t::j:h";
const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'}, {"level", required_argument, nullptr, 'l'},
    {"format", required_argument, nullptr, 'f'}, {"quality", required_argument, nullptr, 'q'},
    {"trim", optional_argument, nullptr, 't'},   {"jobs", required_argument, nullptr, 'j'},
    {"info", no_argument, nullptr, kOptInfo},    {"quiet", no_argument, nullptr, kOptQuiet},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, kOptVersion},
    // Colour of the output files.
    {"colour", required_argument, nullptr, kOptColour}, {"color", required_argument, nullptr, kOptColour},
    {"depth", required_argument, nullptr, kOptDepth},   {"knee", required_argument, nullptr, kOptKnee},
    {nullptr, 0, nullptr, 0},
};

bool ParseInt(std::string_view text, int low, int high, int& value)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

ParsedCommandLine UsageError(std::string error)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = std::move(error);
    return parsed;
}

// --- Colour of the output files ---------------------------------------------------

struct ColourChoice {
    std::optional<SampleDepth> depth; // unset: the mode's default
    bool kneeGiven = false;
};

// Empty, or the usage error.
std::string ParseColourOption(int option, const std::string& value, ConvertSettings& settings, ColourChoice& choice)
{
    switch (option) {
    case kOptColour: {
        const std::optional<ColourMode> mode = ParseColourMode(value);
        if (!mode)
            return "unknown colour '" + value + "' (display, rolloff, linear)";
        settings.colour = *mode;
        return {};
    }
    case kOptDepth:
        choice.depth = ParseSampleDepth(value);
        if (!choice.depth)
            return "unknown depth '" + value + "' (8, 16, float)";
        return {};
    default: {
        double knee = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), knee);
        if (ec != std::errc() || end != value.data() + value.size() || !(knee >= ycc::kMinKneeClip) ||
            !(knee <= ycc::kMaxKneeClip))
            return "--knee needs a number from 1 to 1.3584, not '" + value + "'";
        settings.kneeClip = knee;
        choice.kneeGiven = true;
        return {};
    }
    }
}

// After all options: the depth, and whether the format can hold that colour.
std::string SettleColour(ConvertSettings& settings, const ColourChoice& choice)
{
    settings.depth = choice.depth.value_or(DefaultDepth(settings.colour));
    if (choice.kneeGiven && settings.colour != ColourMode::Rolloff)
        return "--knee applies to --colour rolloff only";
    return CheckColourOutput(settings.format, settings.colour, settings.depth);
}

} // namespace

int AvailableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ParsedCommandLine ParseCommandLine(int argc, char** argv)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    Options& o = parsed.options;
    o.jobs = AvailableProcessors();

    opterr = 0; // our own messages
    optind = 1;
    ColourChoice colour;
    for (;;) {
        const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (c == -1)
            break;
        const std::string value = optarg ? optarg : "";
        switch (c) {
        case 'o':
            o.outputDir = value;
            break;
        case 'l': {
            const std::optional<LevelRequest> level = ParseLevelRequest(value);
            if (!level)
                return UsageError("unknown level '" + value + "' (1..5, base/16, base/4, base, 4base, 16base, max, stored)");
            o.settings.level = *level;
            break;
        }
        case 'f': {
            const std::optional<ImageFormat> format = ParseImageFormat(value);
            if (!format)
                return UsageError("unknown format '" + value + "' (png, bmp, tiff, jpeg)");
            o.settings.format = *format;
            break;
        }
        case 'q':
            if (!ParseInt(value, kMinQuality, kMaxQuality, o.settings.write.jpegQuality))
                return UsageError("--quality needs a number from 1 to 100, not '" + value + "'");
            break;
        case 't':
            o.settings.trim = true;
            if (optarg && !ParseInt(value, kMinTrimLevel, kMaxTrimLevel, o.settings.trimLevel))
                return UsageError("--trim needs a trim level from 0 to 32, not '" + value + "'");
            break;
        case 'j':
            if (!ParseInt(value, 1, kMaxJobs, o.jobs))
                return UsageError("--jobs needs a number from 1 to 1024, not '" + value + "'");
            break;
        case kOptColour:
        case kOptDepth:
        case kOptKnee: {
            std::string wrong = ParseColourOption(c, value, o.settings, colour);
            if (!wrong.empty())
                return UsageError(std::move(wrong));
            break;
        }
        case kOptInfo: o.info = true; break;
        case kOptQuiet: o.quiet = true; break;
        case 'h': parsed.action = ParsedCommandLine::Action::Help; return parsed;
        case kOptVersion: parsed.action = ParsedCommandLine::Action::Version; return parsed;
        case ':': return UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: {
            const std::string option = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            return UsageError("unknown option " + option);
        }
        }
    }
    if (std::string wrong = SettleColour(o.settings, colour); !wrong.empty())
        return UsageError(std::move(wrong));
    for (int i = optind; i < argc; ++i)
        o.packs.emplace_back(argv[i]);
    if (o.packs.empty())
        return UsageError("no pack given");
    return parsed;
}

std::string_view HelpText()
{
    return R"(Usage: mivo-convert [OPTIONS] PACK...
Converts Photo CD image packs (.pcd) into PNG, BMP, TIFF or JPEG files, each named after
its pack (IMG0001.PCD gives IMG0001.png).

  -o, --output DIR     destination folder (default: the current folder)
  -l, --level LEVEL    1..5, or base/16, base/4, base, 4base, 16base (names case-insensitive),
                       or max (default: the highest level the pack offers),
                       or stored (the best of the three stored levels, as the dialog converts)
  -f, --format FORMAT  png (default), bmp, tiff, jpeg
  -q, --quality N      JPEG quality 1..100 (default 92)
  -t, --trim[=T]       crop the near-white and near-black border, trim level T 0..32 (default 8)
  -j, --jobs N         packs converted at once (default: the number of processors)
      --colour MODE    display (default): the viewer's pixels, tagged sRGB;
                       rolloff: sRGB from the full range, highlights rolled off instead of clipped;
                       linear: scene-linear Rec.709 keeping the whole range (PNG or TIFF)
      --depth D        8, 16 or float: PNG 8/16, TIFF 8/16/float, JPEG and BMP 8
                       (default 8; linear: 16 at half scale, 1.0 = 32768; float: TIFF, unclipped)
      --knee E         where the roll-off reaches white, 1 (the viewer's clip) to 1.3584 (default)
      --info           print what each pack holds instead of converting it
      --quiet          print errors only
  -h, --help           print this help
      --version        print the version

Example:
  $ mivo-convert -o out --level 4base IMG0001.PCD IMG0002.PCD IMG0003.PCD
  IMG0001.PCD -> out/IMG0001.png (4Base, 1536 x 1024)
  IMG0002.PCD -> out/IMG0002.png (4Base, 1024 x 1536)
  IMG0003.PCD: not an image pack: signature missing (File Invalid 4)
  $ echo $?
  1

An existing file of an output's name is replaced, but only by a complete file.
Exit status: 0 when every pack converted, 1 when any failed, 2 for a usage error.
)";
}

} // namespace mivo::cli
