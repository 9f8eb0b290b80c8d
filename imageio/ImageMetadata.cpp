// The metadata's values as the blocks write them: names of codes, times, the resolution
// of a level, and text made safe for EXIF and XML.
#include "ImageMetadata.h"

#include "Utf8.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

#ifndef MIVO_VERSION
// Must be a string literal, since SoftwareName joins it to its neighbour at compile time. Without
// a version from the build the name is "Mivo unknown".
#define MIVO_VERSION "unknown"
#endif

namespace mivo {

// Looks at the pack's own fields only; the source names, software and level don't count. A field
// added to the pack's part of the struct must be added here as well, or a pack with that field
// alone would write no metadata.
bool ImageMetadata::Blank() const
{
    const bool anyText = !film.empty() || !scannerMake.empty() || !scannerModel.empty() ||
                         !firmwareVersion.empty() || !firmwareDate.empty() || !serialNumber.empty() ||
                         !workstation.empty() || !photofinisher.empty();
    // Tests whether a value is present, not whether it is nonzero: a scan time of 0 or medium code
    // 0 counts.
    const bool anyNumber = scanTime || modificationTime || medium || pixelSize || sceneBalanceRevision ||
                           sceneBalanceCommand || specificationVersion || authoringRelease;
    return !anyText && !anyNumber;
}

std::string SoftwareName()
{
    return "Mivo " MIVO_VERSION;
}

std::string_view MediumName(int code)
{
    // The code is the index, so the order of the names is fixed.
    static constexpr std::array<std::string_view, 9> kNames = {
        "colour negative",          "colour reversal",          "colour hard copy",
        "thermal hard copy",        "black and white negative", "black and white reversal",
        "black and white hard copy", "internegative",           "synthetic image",
    };
    return code >= 0 && code < static_cast<int>(kNames.size()) ? kNames[static_cast<size_t>(code)] : "";
}

std::string_view SceneBalanceName(int code)
{
    static constexpr std::array<std::string_view, 4> kNames = {
        "neutral and colour balance on",
        "neutral and colour balance off",
        "neutral balance only",
        "colour balance only",
    };
    return code >= 0 && code < static_cast<int>(kNames.size()) ? kNames[static_cast<size_t>(code)] : "";
}

// The codes are those of MediumName: 7, the internegative, counts as film, while 8, the synthetic
// image, was never scanned and falls to the default.
std::optional<int> FileSourceFor(int medium)
{
    constexpr int kFilmScanner = 1;
    constexpr int kReflectionPrintScanner = 2;
    switch (medium) {
    case 0: case 1: case 4: case 5: case 7: return kFilmScanner;
    case 2: case 3: case 6: return kReflectionPrintScanner;
    default: return std::nullopt;
    }
}

// Works in whole hundredths of a micrometre to keep the fraction exact. A pixel size of 12.00 at
// 16Base gives 2540000 / 1200, reduced by 400 to 6350 / 3, about 2116.67 per inch; one level below
// it is 2540000 / 2400, or 3175 / 3.
std::optional<Resolution> LevelResolution(const ImageMetadata& metadata)
{
    // 16Base is the scan itself: each level below halves its pixels per inch.
    constexpr uint32_t kHundredthMicronsPerInch = 2540000;
    if (!metadata.pixelSize || metadata.level < kLevelBase16 || metadata.level > kLevel64Base)
        return std::nullopt;
    const double hundredths = std::round(*metadata.pixelSize * 100);
    // Written as a negation so that NaN fails too. Accepts 0.01 to 99.99 micrometres, which keeps
    // the denominator nonzero and the conversion to an integer defined.
    if (!(hundredths >= 1 && hundredths <= 9999))
        return std::nullopt;
    Resolution r{kHundredthMicronsPerInch, static_cast<uint32_t>(hundredths)};
    // Doubling or halving is a shift of one side, so no precision is lost. 2540000 takes 22 bits,
    // which leaves room for a shift of 10 in the numerator.
    if (metadata.level > kLevel16Base)
        r.numerator <<= metadata.level - kLevel16Base;
    else
        r.denominator <<= kLevel16Base - metadata.level;
    const uint32_t common = std::gcd(r.numerator, r.denominator);
    r.numerator /= common;
    r.denominator /= common;
    return r;
}

namespace {

struct CivilTime {
    int64_t year;
    int month, day, hour, minute, second;
};

// The proleptic Gregorian calendar from days since 1970 (H. Hinnant's civil_from_days).
std::optional<CivilTime> ToCivil(int64_t seconds)
{
    constexpr int64_t kYear10000 = 253402300800; // 10000-01-01T00:00:00Z
    // Refusing negative times also keeps the divisions below simple, as C++ rounds them towards
    // zero. The upper bound keeps the year to four digits.
    if (seconds < 0 || seconds >= kYear10000)
        return std::nullopt;
    const int64_t days = seconds / 86400;
    const int64_t rest = seconds % 86400;
    // Counts days from 0000-03-01 instead. With years starting in March the leap day comes last
    // and doesn't shift the months before it.
    const int64_t z = days + 719468;
    // The calendar repeats every 400 years, which are 146097 days.
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    // The year within the 400, 0..399, with the leap days taken out before dividing. For
    // 1994-06-15, z is 728399, era 4, doe 144011 and yoe 394.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0; five months from March on take 153 days. In the example doy
    // is 106 and mp 3, giving day 15 and month 6.
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime t{};
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// The format must take exactly six ints, in the order year to second. A time ToCivil refuses gives
// an empty text.
std::string FormatTime(int64_t seconds, const char* format)
{
    const std::optional<CivilTime> t = ToCivil(seconds);
    if (!t)
        return {};
    char text[96]; // room for any int, though the year has four digits
    std::snprintf(text, sizeof text, format, static_cast<int>(t->year), t->month, t->day, t->hour, t->minute,
                  t->second);
    return text;
}

// Controls (C0, DEL, C1) say nothing in a name, and XML 1.0 forbids most of them and
// U+FFFE, U+FFFF outright.
bool Unwanted(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

// Carries no time zone; ExifBlock states UTC in a field of its own.
std::string ExifTime(int64_t secondsSince1970)
{
    return FormatTime(secondsSince1970, "%04d:%02d:%02d %02d:%02d:%02d");
}

std::string XmpTime(int64_t secondsSince1970)
{
    return FormatTime(secondsSince1970, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::string ExifAscii(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    // NextUtf8Character moves the position on, so the loop has no step of its own.
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = NextUtf8Character(utf8, at);
        out += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string XmlText(std::string_view utf8)
{
    std::string out;
    // An eighth more leaves some room for entities; it is only a guess, and the string grows if
    // needed.
    out.reserve(utf8.size() + utf8.size() / 8);
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = NextUtf8Character(utf8, at);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Unwanted characters are replaced rather than dropped, so the text shows that something
        // stood there. Tabs and line breaks are among them.
        default: AppendUtf8(out, Unwanted(c) ? kReplacementCharacter : c); break;
        }
    }
    return out;
}

} // namespace mivo
