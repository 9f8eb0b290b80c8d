// mivo-make-pack: writes a photo-like image pack made by our test writer, with any fields
// of its information block filled in (blank unless asked).
#include "InfoBlock.h"
#include "PackWriter.h"

#include <array>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <optional>

namespace {

using mivo::testpack::InfoFields;

constexpr const char* kUsage =
    "usage: mivo-make-pack [--level 1..5] [--orientation 0..3] [--seed N] [INFO...] OUT.pcd\n"
    "INFO, each field of the information block (left blank when not given):\n"
    "  --scan-time T, --modification-time T   T as 1994-06-15T12:34:56Z\n"
    "  --medium N (0..255), --charset N (0..255), --scene-balance-command N (0..255)\n"
    "  --format-version 0.N, --software-release M.N, --scene-balance-revision M.N\n"
    "  --magnification N (0..65535), --pixel-size 12.00 (micrometres, stored as BCD)\n"
    "  --film, --scanner-vendor (20 bytes), --scanner-product (16), --firmware-version (4),\n"
    "  --firmware-date (8), --serial-number (20), --workstation (20), --photofinisher (60):\n"
    "      TEXT, written byte for byte and padded with spaces\n"
    "  --zero-padding   pad the texts with zero bytes instead\n";

// Does not return, so callers use a parsed value straight after their check without an else
// branch. Exit status 2 marks a bad command line, apart from the 1 that main returns when the file
// cannot be written.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "mivo-make-pack: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

template <typename T>
T Number(const std::string& option, std::string_view text, unsigned long long highest, unsigned long long lowest = 0)
{
    // Parsed at full width and narrowed only after the range check, so 300 for a one-byte field is
    // refused instead of wrapping to 44. The caller's highest must therefore fit T.
    unsigned long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lowest || v > highest)
        Fail(option + " takes a number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
             ", not '" + std::string(text) + "'");
    return static_cast<T>(v);
}

// M.N, each 0..255.
std::array<uint8_t, 2> Version(const std::string& option, std::string_view text)
{
    // Splits at the first point, so "1.2.3" hands "2.3" to Number, which refuses it because
    // parsing stops at the second point. A missing number on either side, as in "1.", is refused
    // there as well.
    const size_t point = text.find('.');
    if (point == std::string_view::npos)
        Fail(option + " takes MAJOR.MINOR, not '" + std::string(text) + "'");
    return {Number<uint8_t>(option, text.substr(0, point), 255), Number<uint8_t>(option, text.substr(point + 1), 255)};
}

uint32_t Time(const std::string& option, std::string_view text)
{
    const std::optional<uint32_t> t = mivo::testpack::ParseIsoTime(text);
    if (!t)
        Fail(option + " takes a time such as 1994-06-15T12:34:56Z, not '" + std::string(text) + "'");
    return *t;
}

// True when `option` is one of the information block's and was taken.
bool TakeInfoOption(const std::string& option, const char* value, InfoFields& info)
{
    // The text options come from the table the writer uses, so a new row there is accepted here
    // with no further branch.
    for (const mivo::testpack::InfoText& t : mivo::testpack::InfoTexts()) {
        if (option != std::string("--") + t.option)
            continue;
        // WriteInfoBlock would cut a longer text silently; here it is an error. The limit counts
        // bytes, not characters, so a letter that UTF-8 stores in two bytes counts twice. A text
        // of exactly the field's width passes.
        if (std::strlen(value) > static_cast<size_t>(t.width))
            Fail(option + " takes at most " + std::to_string(t.width) + " bytes");
        info.*t.member = value;
        return true;
    }
    if (option == "--scan-time")
        info.scanTime = Time(option, value);
    else if (option == "--modification-time")
        info.modificationTime = Time(option, value);
    else if (option == "--medium")
        info.medium = Number<uint8_t>(option, value, 255);
    else if (option == "--charset")
        info.characterSet = Number<uint8_t>(option, value, 255);
    else if (option == "--scene-balance-command")
        info.sceneBalanceCommand = Number<uint8_t>(option, value, 255);
    else if (option == "--magnification")
        info.magnification = Number<uint16_t>(option, value, 65535);
    else if (option == "--software-release")
        info.softwareRelease = Version(option, value);
    else if (option == "--scene-balance-revision")
        info.sceneBalanceRevision = Version(option, value);
    else if (option == "--format-version") {
        const std::array<uint8_t, 2> v = Version(option, value);
        if (v[0] != 0)
            Fail("--format-version: the major number is the signature's last byte, so it is 0");
        // Only the minor number has a place in InfoFields; the major was checked above and is
        // dropped.
        info.specificationMinor = v[1];
    } else if (option == "--pixel-size") {
        const std::optional<uint16_t> bcd = mivo::testpack::ParsePixelSize(value);
        if (!bcd)
            Fail("--pixel-size takes micrometres such as 12.00, not '" + std::string(value) + "'");
        info.pixelSizeBcd = *bcd;
    } else {
        // Nothing in info has changed at this point, and main goes on to its remaining tests with
        // the same argument.
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    mivo::testpack::PhotoPackOptions options;
    InfoFields info;
    // Points into argv, which lives as long as the program, so no copy is needed.
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i on to the value it returns, so the loop does not read that value as an option of
        // its own. Call it once per option, and only after the option has matched.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        // The tool's own options are tested before the information block's. TakeInfoOption is
        // given the next argument without moving i, and i steps over it only when the option was
        // taken. A second plain name falls through to the error, since out is already set.
        if (arg == "--level")
            options.highestLevel = Number<int>(arg, value(), 5, 1);
        else if (arg == "--orientation")
            options.orientation = Number<uint8_t>(arg, value(), 3);
        else if (arg == "--seed")
            options.seed = Number<uint32_t>(arg, value(), 0xFFFFFFFF);
        else if (arg == "--zero-padding")
            info.padding = 0;
        else if (arg.starts_with("--") && i + 1 < argc && TakeInfoOption(arg, argv[i + 1], info))
            ++i;
        else if (!out && arg[0] != '-')
            out = argv[i];
        else
            Fail("unknown argument '" + arg + "'");
    }
    // Checked after the loop because the output name may stand anywhere among the options.
    if (!out)
        Fail("no output file");
    mivo::testpack::PhotoPack pack = mivo::testpack::MakePhotoPack(options);
    // Written over the finished pack once all options are read, so --zero-padding applies to every
    // text given, wherever it stood on the command line.
    mivo::testpack::WriteInfoBlock(pack.bytes, info);
    // Opening with "wb" empties an existing file, so it waits until the arguments have passed and
    // the pack is built. Binary mode keeps Windows from changing newline bytes.
    FILE* f = std::fopen(out, "wb");
    // The close counts as part of the write: buffered bytes may reach the disk only then, so a
    // full disk can first show up there.
    if (!f || std::fwrite(pack.bytes.data(), 1, pack.bytes.size(), f) != pack.bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "mivo-make-pack: cannot write %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    return 0;
}
