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

// The message for --quality and the help text spell this range out in digits, so a change here has
// to be made there too.
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

// Numbering starts at 256, above every character, so these values cannot be taken for a short
// option's letter. The enums further down start at 512, 768 and 1024; they share one switch in
// ParseCommandLine and their ranges must not meet.
enum LongOnly : int { kOptInfo = 256, kOptQuiet, kOptVersion, kOptTrim, kOptOverwrite, kOptSkipExisting, kOptFallback };

// Colour of the output files.
enum ColourOptions : int { kOptColour = 512, kOptDepth, kOptKnee };

// The pack's information block: in the outputs, and what --info prints.
enum MetadataOptions : int { kOptNoMetadata = 768, kOptSidecar, kOptLuma, kOptJson };
// Records and checks.
enum RecordOptions : int { kOptManifest = 1024, kOptVerify, kOptFrom, kOptNull };

// The leading colon makes getopt_long return ':' for a missing value instead of '?', which lets
// ParseCommandLine tell the two mistakes apart. A letter followed by a colon takes a value.
constexpr const char* kShortOptions = ":o:l:f:q:t:j:hrn";
// The last column is what getopt_long returns. A long name with a short twin returns that letter,
// so one case serves both, and "colour" and "color" share one value. The entry of nulls ends the
// table and must stay last.
const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'}, {"level", required_argument, nullptr, 'l'},
    {"format", required_argument, nullptr, 'f'}, {"quality", required_argument, nullptr, 'q'},
    {"jobs", required_argument, nullptr, 'j'},
    {"info", no_argument, nullptr, kOptInfo},    {"quiet", no_argument, nullptr, kOptQuiet},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, kOptVersion},
    // Whole discs and archives.
    {"trim", no_argument, nullptr, kOptTrim},    {"trim-level", required_argument, nullptr, 't'},
    {"recursive", no_argument, nullptr, 'r'},    {"dry-run", no_argument, nullptr, 'n'},
    {"overwrite", no_argument, nullptr, kOptOverwrite},
    {"skip-existing", no_argument, nullptr, kOptSkipExisting},
    {"fallback", no_argument, nullptr, kOptFallback},
    // Colour of the output files.
    {"colour", required_argument, nullptr, kOptColour}, {"color", required_argument, nullptr, kOptColour},
    {"depth", required_argument, nullptr, kOptDepth},   {"knee", required_argument, nullptr, kOptKnee},
    // The information block.
    {"no-metadata", no_argument, nullptr, kOptNoMetadata}, {"sidecar", no_argument, nullptr, kOptSidecar},
    {"luma", no_argument, nullptr, kOptLuma},              {"json", no_argument, nullptr, kOptJson},
    // Records and checks.
    {"manifest", required_argument, nullptr, kOptManifest}, {"verify", required_argument, nullptr, kOptVerify},
    {"from", required_argument, nullptr, kOptFrom},         {"null", no_argument, nullptr, kOptNull},
    {nullptr, 0, nullptr, 0},
};

// Accepts text only when all of it is a number from low to high, both included. On false value
// keeps what it had, so a default set earlier survives.
bool ParseInt(std::string_view text, int low, int high, int& value)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that does not fit, so "12x" leaves end short of the
    // text's end and is refused. Empty text, a leading space or '+', and a number too large for
    // int come back as an error in ec or fail the same test.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Builds a fresh result: the options read so far are dropped, and a caller should look only at
// action and error.
ParsedCommandLine UsageError(std::string error)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = std::move(error);
    return parsed;
}

// --- Colour of the output files ---------------------------------------------------

struct ColourChoice {
    // Kept outside the settings until SettleColour, because the default depends on the mode and
    // --depth may stand before --colour on the command line.
    std::optional<SampleDepth> depth; // unset: the mode's default
    bool kneeGiven = false;
};

// Empty, or the usage error.
std::string ParseColourOption(int option, const std::string& value, ConvertSettings& settings, ColourChoice& choice)
{
    // Reads one option at a time and checks only its own value. Whether mode, depth, knee and
    // format go together is left to SettleColour, when all of them are known.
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
    // This is --knee: ParseCommandLine calls here for the three colour options only. A fourth one
    // would need a case of its own.
    default: {
        double knee = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), knee);
        // The range is tested as "not within" on purpose. from_chars also reads "nan", for which
        // every comparison is false; written as knee < minimum or knee > maximum, the test would
        // let it through.
        if (ec != std::errc() || end != value.data() + value.size() || !(knee >= ycc::kMinKneeClip) ||
            !(knee <= ycc::kMaxKneeClip))
            return "--knee needs a number from 1 to 1.3584, not '" + value + "'";
        settings.kneeClip = knee;
        // Noted apart from the value, so that SettleColour can refuse a knee outside rolloff even
        // when it equals the default.
        choice.kneeGiven = true;
        return {};
    }
    }
}

// Empty, or the usage error.
std::string ParseRecordOption(int option, const std::string& value, Options& o)
{
    // --null takes no value, so it has to be dealt with before the check for an empty one.
    if (option == kOptNull) {
        o.nullSeparated = true;
        return {};
    }
    const char* name = option == kOptManifest ? "--manifest" : option == kOptVerify ? "--verify" : "--from";
    // An empty string in Options means that the option was not given, so "--manifest=" would
    // otherwise be ignored silently.
    if (value.empty())
        return std::string(name) + " needs a file name";
    // A second --from is an error, while a repeated --manifest or --verify replaces the earlier
    // name.
    if (option == kOptFrom && !o.from.empty())
        return "--from takes one source list";
    (option == kOptManifest ? o.manifest : option == kOptVerify ? o.verify : o.from) = value;
    return {};
}

// After all options: what goes with what among the records and checks, and that there
// is something to do.
std::string CheckRecordOptions(const Options& o)
{
    // Checked ahead of the --verify branch, which returns early, so that a stray --null is
    // reported there as well.
    if (o.nullSeparated && o.from.empty())
        return "--null applies to the list of --from";
    // --verify needs no packs, so this branch returns before the "no pack given" check at the end.
    if (!o.verify.empty()) {
        if (!o.packs.empty() || !o.from.empty())
            return "--verify checks the files of a manifest and takes no packs";
        if (!o.manifest.empty() || o.info || o.dryRun)
            return "--verify goes with -o only";
        return {};
    }
    if (!o.manifest.empty() && o.info)
        return "--manifest records a conversion; --info converts nothing";
    // A --from list is enough here; it is not read at this point, so an empty list passes.
    if (o.packs.empty() && o.from.empty())
        return "no pack given";
    return {};
}

// After all options: the depth, and whether the format can hold that colour.
std::string SettleColour(ConvertSettings& settings, const ColourChoice& choice)
{
    // Done after the loop, so "--depth 16 --colour linear" and the same options the other way
    // round give the same settings. A depth that was given wins over the mode's default.
    settings.depth = choice.depth.value_or(DefaultDepth(settings.colour));
    if (choice.kneeGiven && settings.colour != ColourMode::Rolloff)
        return "--knee applies to --colour rolloff only";
    // Comes last because it needs the settled depth, not the one the settings started with.
    return CheckColourOutput(settings.format, settings.colour, settings.depth);
}

// Empty, or the usage error.
std::string CheckMetadataOptions(const Options& o)
{
    // Both flags are looked at after the loop, so the order in which they were given does not
    // matter.
    if (!o.settings.metadata && o.settings.sidecar)
        return "--no-metadata and --sidecar exclude each other";
    // With both --luma and --json but no --info, the message names --luma; the clash between the
    // two is reported only once --info is there.
    if ((o.luma || o.json) && !o.info)
        return std::string(o.luma ? "--luma" : "--json") + " applies to --info only";
    if (o.luma && o.json)
        return "--luma and --json exclude each other";
    return {};
}

} // namespace

// The number of packs converted at once when -j is absent. It follows the process's affinity mask
// rather than the machine: under "taskset -c 0-3" on 16 processors it gives 4. The result is at
// least 1.
int AvailableProcessors()
{
    // A cpu_set_t has a fixed size, and sched_getaffinity fails when the kernel's mask does not
    // fit in it; the count of the standard library is used then.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when the number is not known, which would leave no worker
    // at all.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Works in two steps: the loop reads each option and checks its value alone, then the checks
// behind it look at combinations. The first mistake found ends the parsing. --help and --version
// return at once, so "-h --bogus" prints the help, while "--bogus -h" is a usage error.
ParsedCommandLine ParseCommandLine(int argc, char** argv)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    Options& o = parsed.options;
    // Set before the loop so that -j can replace it.
    o.jobs = AvailableProcessors();

    opterr = 0; // our own messages
    // getopt_long keeps its place in global variables. Setting optind makes a further call start
    // at the first argument again, but two calls must not run at the same time.
    optind = 1;
    ColourChoice colour;
    for (;;) {
        const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (c == -1)
            break;
        // optarg is null for an option without a value, and a std::string must not be built from a
        // null pointer.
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
        // Whole discs and archives.
        case kOptTrim: o.settings.trim = true; break;
        case 't':
            // A trim level only means something with the trim, so it turns the trim on.
            o.settings.trim = true;
            // Only this option changes the level, so "-t 4 --trim" and "--trim -t 4" both trim at
            // 4. The limits are constants from elsewhere, but the message has them in digits.
            if (!ParseInt(value, kMinTrimLevel, kMaxTrimLevel, o.settings.trimLevel))
                return UsageError("--trim-level needs a number from 0 to 32, not '" + value + "'");
            break;
        case 'r': o.recursive = true; break;
        case 'n': o.dryRun = true; break;
        case kOptOverwrite:
        case kOptSkipExisting: {
            const auto wanted = c == kOptOverwrite ? Options::Existing::Overwrite : Options::Existing::Skip;
            // Refuse here means that neither option was seen yet. Giving the same one twice is
            // accepted; only the other one after it is an error.
            if (o.existing != Options::Existing::Refuse && o.existing != wanted)
                return UsageError("--overwrite and --skip-existing exclude each other");
            o.existing = wanted;
            break;
        }
        case kOptFallback: o.settings.fallback = true; break;

        case 'j':
            // The message writes kMaxJobs out as 1024, so the two have to change together.
            if (!ParseInt(value, 1, kMaxJobs, o.jobs))
                return UsageError("--jobs needs a number from 1 to 1024, not '" + value + "'");
            break;
        case kOptColour:
        case kOptDepth:
        case kOptKnee: {
            // The local colour carries the depth and the knee flag from one round of the loop to
            // SettleColour.
            std::string wrong = ParseColourOption(c, value, o.settings, colour);
            if (!wrong.empty())
                return UsageError(std::move(wrong));
            break;
        }
        case kOptInfo: o.info = true; break;
        case kOptNoMetadata: o.settings.metadata = false; break;
        case kOptSidecar: o.settings.sidecar = true; break;
        case kOptLuma: o.luma = true; break;
        case kOptJson: o.json = true; break;
        case kOptQuiet: o.quiet = true; break;
        case 'h': parsed.action = ParsedCommandLine::Action::Help; return parsed;
        case kOptVersion: parsed.action = ParsedCommandLine::Action::Version; return parsed;
        // The option lacking its value is the last argument, and optind is already past it, so the
        // message shows it as typed: a final "-rl" gives "-rl needs a value".
        case ':': return UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: {
            // The record options have no case labels and arrive here, beside the '?' of an unknown
            // option. The test needs kOptManifest to stay first and kOptNull last in their enum; a
            // new one between them is passed on, and ParseRecordOption must then know it.
            if (c >= kOptManifest && c <= kOptNull) {
                std::string wrong = ParseRecordOption(c, value, o);
                if (!wrong.empty())
                    return UsageError(std::move(wrong));
                break;
            }
            // --trim is declared without a value, so getopt_long answers "--trim=5" with '?'.
            // Calling it an unknown option would mislead, so the message points to --trim-level.
            // "--trim-level=5" does not match this prefix.
            if (std::string_view(argv[optind - 1]).starts_with("--trim="))
                return UsageError("--trim takes no value; give the level with --trim-level N or -t N");
            const bool shortOption = optopt > 0 && optopt < kOptInfo && argv[optind - 1][1] != '-';
            const std::string option =
                shortOption ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
            return UsageError("unknown option " + option);
        }
        }
    }
    // The checks run in a fixed order, colour, metadata, then records, so a command line with
    // several mistakes reports the first in that order.
    if (std::string wrong = SettleColour(o.settings, colour); !wrong.empty())
        return UsageError(std::move(wrong));
    if (std::string wrong = CheckMetadataOptions(o); !wrong.empty())
        return UsageError(std::move(wrong));
    // getopt_long moves the arguments that are no options to the end, so packs may stand between
    // options; all that is left from optind on is a pack, including names behind "--" that begin
    // with a dash.
    for (int i = optind; i < argc; ++i)
        o.packs.emplace_back(argv[i]);
    // Has to follow the loop over the packs, since it asks whether any were given.
    if (std::string wrong = CheckRecordOptions(o); !wrong.empty())
        return UsageError(std::move(wrong));
    return parsed;
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view HelpText()
{
    // The raw string ends at the first closing parenthesis followed directly by a double quote, so
    // the text must not contain that pair. Limits and defaults, such as 1..100 for the quality,
    // are typed in by hand and do not follow the constants.
    return R"(Usage: mivo-convert [OPTIONS] PACK|FOLDER|IMAGE...
Converts Photo CD image packs (.pcd) into PNG, BMP, TIFF or JPEG files, each named after
its pack (IMG0001.PCD gives IMG0001.png). A folder converts the packs in it (files whose
names end in .pcd, in any letter case); a disc image (.iso, or .cue with its .bin) is
read in place, without mounting. The overview pack (OVERVIEW.PCD) and the extension
folders (IPE) hold no image packs and are skipped with a notice.

  -o, --output DIR     destination folder, made if missing (default: the current folder)
  -r, --recursive      also search the sub-folders of folder arguments, in name order;
                       links to folders are not followed
  -l, --level LEVEL    1..5, or base/16, base/4, base, 4base, 16base (names case-insensitive),
                       or max (default: the highest level the pack offers),
                       or stored (the best of the three stored levels, as the dialog converts)
      --fallback       when the level's residual data is damaged or cut off (a pack cut
                       short), write the highest level that decodes cleanly (and say so)
                       instead of failing
  -f, --format FORMAT  png (default), bmp, tiff, jpeg
  -q, --quality N      JPEG quality 1..100 (default 92)
      --trim           crop the border: the near-white and near-black rows and columns
                       around the picture (near-white: red, green and blue all 192 or more)
  -t, --trim-level N   trim, where N (0..32, default 8) sets how dark near-black is: red,
                       green and blue OR-ed bit by bit come to N or less
      --overwrite      replace output files that exist (each only by a complete file)
      --skip-existing  leave output files that exist alone and count them as skipped,
                       so that an interrupted run can be resumed
  -n, --dry-run        list what would be written, and where, without decoding anything
  -j, --jobs N         packs converted at once (default: the number of processors)
      --colour MODE    display (default): the viewer's pixels, tagged sRGB; rolloff: sRGB
                       from the full range, highlights rolled off instead of clipped;
                       linear: scene-linear Rec.709, the whole range (PNG or TIFF)
      --depth D        8, 16 or float: PNG 8/16, TIFF 8/16/float, JPEG and BMP 8 (default 8;
                       linear: 16 at half scale, 1.0 = 32768; float: TIFF, unclipped)
      --knee E         where the roll-off reaches white: 1 (the viewer's clip) to 1.3584
                       (the default)
      --no-metadata    write no metadata into PNG, JPEG and TIFF files (by default they
                       carry the pack's information block as EXIF and XMP: scan time,
                       scanner, film, ...; BMP never does)
      --sidecar        also write OUTPUT.xmp beside each output (IMG0001.png.xmp), with
                       any format, for a pack whose information block holds anything
      --info           print what each pack holds instead of converting it: its levels and
                       the fields of its information block; takes packs, folders (with -r)
                       and disc images as a conversion does, and reads only their fronts
      --luma           with --info: also measure each level's luma (decodes the residuals)
      --json           with --info: one JSON array, an object per pack
      --manifest FILE  append to FILE, one JSON object a line, a record of the run, one of
                       each pack as it finishes (for a file written: its path under DIR,
                       format, level, size, colour, bytes and SHA-256) and the summary
      --verify FILE    convert nothing: check each file the manifest FILE lists under DIR by
                       its SHA-256; every file missing, changed or not read, and every line
                       that is no record, is a line on stdout
      --from FILE      take the sources listed in FILE, one a line ('-': standard input)
      --null           the sources of --from end in NUL, as find -print0 writes them
      --quiet          print failures only
  -h, --help           print this help
      --version        print the version

A pack found under folder or image D is written to DIR/NAME/PATH/TITLE.EXT, where NAME is
the last part of D (without .iso or .cue, unless only dots would be left) and PATH the
pack's folder inside it; packs given one by one go to DIR/TITLE.EXT. Nothing is written
outside DIR. A folder or image that holds no pack to convert fails the run (a folder
without -r says how many sub-folders -r would search). An output file that exists is not
replaced: the pack fails
("DIR/IMG0001.png exists; --overwrite replaces it") and the others go on. Two packs of
one run never write the same file, also where the destination ignores letter case.

SIGINT, SIGTERM and SIGHUP stop the run after the packs under way: no temporary file
stays, and the summary follows. Hidden temporaries (.NAME.mivo-PID-N.part) that an
ended run left behind are removed when they are more than a minute old.

Example:
  $ mivo-convert -o archive -r /media/cdrom disc1997.iso
  /media/cdrom/PHOTO_CD/OVERVIEW.PCD: the overview pack, not converted
  /media/cdrom/PHOTO_CD/IMAGES/IMG0001.PCD -> archive/cdrom/PHOTO_CD/IMAGES/IMG0001.png (16Base, 3072 x 2048)
  disc1997.iso/PHOTO_CD/IMAGES/IMG0001.PCD -> archive/disc1997/PHOTO_CD/IMAGES/IMG0001.png (16Base, 2048 x 3072)
  disc1997.iso/PHOTO_CD/IMAGES/IMG0002.PCD: cannot build 16Base: damaged residual data (maker error); --fallback or -l 4base would convert it
  2 converted, 1 failed, 0 skipped in 2.3 s
  failed: disc1997.iso/PHOTO_CD/IMAGES/IMG0002.PCD
  $ echo $?
  1

After every run of more than one pack, one line on stderr counts what was converted,
failed and skipped, and the failed packs follow, one a line (with --quiet, only those).
Control characters in names are shown as '?', so that each pack keeps to one line.
Exit status: 0 when every pack converted or was skipped, 1 when any failed, an argument
gave no pack to convert or a record could not be added to the manifest, 2 for a usage
error or a destination, manifest or source list that cannot be made or read, 128 + the
signal number when interrupted (130 for SIGINT, 143 for SIGTERM). --verify exits with 0
when every file is as its record says, 1 when any is not or a line is no good.
)";
}

} // namespace mivo::cli
