// Writes the information block of a test pack, at the offsets the block's layout gives.
#include "InfoBlock.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace mivo::testpack {

namespace {

// Shared with mivo-make-pack through InfoTexts, so one row sets both an option's spelling and
// where its text lands. Offset plus width must not run into the next field: film ends at 0x816 +
// 20 = 0x82A, where the scanner vendor starts.
const InfoText kTexts[] = {
    {"film", &InfoFields::film, 0x816, 20},
    {"scanner-vendor", &InfoFields::scannerVendor, 0x82A, 20},
    {"scanner-product", &InfoFields::scannerProduct, 0x83E, 16},
    {"firmware-version", &InfoFields::firmwareVersion, 0x84E, 4},
    {"firmware-date", &InfoFields::firmwareDate, 0x852, 8},
    {"serial-number", &InfoFields::serialNumber, 0x85A, 20},
    {"workstation", &InfoFields::workstation, 0x870, 20},
    {"photofinisher", &InfoFields::photofinisher, 0x8A5, 60},
};

void Put16(std::span<uint8_t> pack, size_t at, uint16_t v)
{
    // Zero stands for a field left at its default, so the bytes already in the pack stay as they
    // are.
    if (v == 0)
        return;
    pack[at] = static_cast<uint8_t>(v >> 8);
    pack[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::span<uint8_t> pack, size_t at, uint32_t v)
{
    if (v == 0)
        return;
    Put16(pack, at, static_cast<uint16_t>(v >> 16));
    pack[at + 2] = static_cast<uint8_t>(v >> 8);
    pack[at + 3] = static_cast<uint8_t>(v);
}

void PutByte(std::span<uint8_t> pack, size_t at, uint8_t v)
{
    if (v != 0)
        pack[at] = v;
}

uint16_t Pair(const std::array<uint8_t, 2>& v)
{
    // The first number becomes the high byte, which Put16 stores first: {3, 1} gives 0x0301, bytes
    // 03 01.
    return static_cast<uint16_t>(v[0] << 8 | v[1]);
}

// Digits only, all of them.
template <typename T>
bool Number(std::string_view text, T& out)
{
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign for a signed type such as the year's int, so signs are refused
    // here; the empty test must come before text[0].
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // Stopping short of the end means a stray character, as in "1x"; a value too large for T sets
    // ec.
    return ec == std::errc() && ptr == end;
}

} // namespace

std::span<const InfoText> InfoTexts()
{
    return kTexts;
}

void WriteInfoBlock(std::span<uint8_t> pack, const InfoFields& info)
{
    PutByte(pack, 0x808, info.specificationMinor);
    Put16(pack, 0x809, Pair(info.softwareRelease));
    Put16(pack, 0x80B, info.magnification);
    Put32(pack, 0x80D, info.scanTime);
    Put32(pack, 0x811, info.modificationTime);
    PutByte(pack, 0x815, info.medium);
    for (const InfoText& t : kTexts) {
        const std::string& text = info.*t.member;
        if (text.empty())
            continue;
        const auto field = pack.subspan(static_cast<size_t>(t.offset), static_cast<size_t>(t.width));
        // Padding fills the whole width first and the text then overwrites its start: a three-byte
        // film leaves 17 padding bytes.
        std::fill(field.begin(), field.end(), info.padding);
        std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    }
    Put16(pack, 0x86E, info.pixelSizeBcd);
    PutByte(pack, 0x884, info.characterSet);
    Put16(pack, 0x8E4, Pair(info.sceneBalanceRevision));
    PutByte(pack, 0x8E6, info.sceneBalanceCommand);
}

std::optional<uint32_t> ParseIsoTime(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Number(text.substr(0, 4), year) || !Number(text.substr(5, 2), month) || !Number(text.substr(8, 2), day) ||
        !Number(text.substr(11, 2), hour) || !Number(text.substr(14, 2), minute) ||
        !Number(text.substr(17, 2), second))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // Number lets any two digits through, so ranges are checked here: ok() refuses 30 February,
    // and a leap second written as :60 is refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const int64_t t = sys_seconds{sys_days{date}}.time_since_epoch().count() + hour * 3600 + minute * 60 + second;
    if (t < 0 || t > INT64_C(0xFFFFFFFF))
        return std::nullopt;
    return static_cast<uint32_t>(t);
}

std::optional<uint16_t> ParsePixelSize(std::string_view text)
{
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    unsigned w = 0, p = 0;
    // "12" and "12." both pass with a zero fraction, while ".5" fails because Number refuses the
    // empty whole part.
    if (whole.size() > 2 || part.size() > 2 || !Number(whole, w) || (!part.empty() && !Number(part, p)))
        return std::nullopt;
    // A lone decimal means tenths: "12.5" turns 5 into 50, while "12.05" keeps 5.
    if (part.size() == 1)
        p *= 10;
    // One decimal digit to each four bits: 12.34 gives 0x1234.
    return static_cast<uint16_t>((w / 10) << 12 | (w % 10) << 8 | (p / 10) << 4 | (p % 10));
}

} // namespace mivo::testpack
