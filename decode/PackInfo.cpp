// Reading the information block: fixed-width fields at fixed offsets, numbers big-endian,
// texts in the block's own character set turned into clean UTF-8.
#include "PackInfo.h"

#include "Utf8.h"

#include <chrono>
#include <cstdio>

namespace mivo {

namespace {

// File offsets of the fields.
constexpr int32_t kSpecificationVersionAt = 0x807; // its major byte ends the signature
constexpr int32_t kSoftwareReleaseAt = 0x809;
constexpr int32_t kMagnificationAt = 0x80B;
constexpr int32_t kScanTimeAt = 0x80D;
constexpr int32_t kModificationTimeAt = 0x811;
constexpr int32_t kMediumAt = 0x815;
constexpr int32_t kPixelSizeAt = 0x86E;
constexpr int32_t kCharacterSetAt = 0x884;
constexpr int32_t kSceneBalanceRevisionAt = 0x8E4;
constexpr int32_t kSceneBalanceCommandAt = 0x8E6;

// Ties a text's place in the block to its flag and, through a pointer to member, to its place in
// PackInfo. ReadPackInfo and PackInfo::Empty both loop over the same rows, so a text added to the
// table is read and counted without further code.
struct TextField {
    InfoField field;
    int32_t offset;
    int32_t width;
    std::optional<std::string> PackInfo::*member;
};

// Each offset plus width must stay within kPackInfoEnd, because Reader checks no bounds. The last
// row ends at 0x8A5 + 60 = 0x8E1, below 0x8E7.
constexpr TextField kTextFields[] = {
    {InfoField::Film, 0x816, 20, &PackInfo::film},
    {InfoField::ScannerVendor, 0x82A, 20, &PackInfo::scannerVendor},
    {InfoField::ScannerProduct, 0x83E, 16, &PackInfo::scannerProduct},
    {InfoField::FirmwareVersion, 0x84E, 4, &PackInfo::firmwareVersion},
    {InfoField::FirmwareDate, 0x852, 8, &PackInfo::firmwareDate},
    {InfoField::SerialNumber, 0x85A, 20, &PackInfo::serialNumber},
    {InfoField::Workstation, 0x870, 20, &PackInfo::workstation},
    {InfoField::Photofinisher, 0x8A5, 60, &PackInfo::photofinisher},
};

// Highest codes that have a meaning; they must move together with the cases in MediumName,
// SceneBalanceName and CharacterSetName, or a named code gets flagged.
constexpr uint8_t kLastMedium = 8;
constexpr uint8_t kLastSceneBalance = 3;
constexpr uint8_t kLastCharacterSet = 6;
constexpr uint8_t kLatin1 = 4;
constexpr uint8_t kIso2022 = 5;
constexpr uint8_t kOtherCharacterSet = 6;

// 1990-01-01 and 2106-01-01, 00:00 UTC: outside these a scan time is implausible (the
// second is the last year that four bytes reach).
constexpr uint32_t kEarliestPlausibleTime = 631152000;
// The comparison is inclusive, so the last accepted second is 2105-12-31T23:59:59Z.
constexpr uint32_t kLatestPlausibleTime = 4291747200 - 1;


// Unchecked access to the block by file offset. ReadPackInfo compares the size with kPackInfoEnd
// once, before it makes a Reader; the Reader keeps only a view, so the bytes must outlive it.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> front) : m_front(front) {}

    uint8_t Byte(int32_t at) const { return m_front[static_cast<size_t>(at)]; }
    uint16_t Be16(int32_t at) const { return static_cast<uint16_t>(Byte(at) << 8 | Byte(at + 1)); }
    // The upper half is widened to unsigned before the shift; as a promoted int, a half of 0x8000
    // or more would be shifted into the sign bit.
    uint32_t Be32(int32_t at) const { return static_cast<uint32_t>(Be16(at)) << 16 | Be16(at + 2); }

    std::optional<InfoVersion> Version(int32_t at) const
    {
        // Only both bytes zero mean absent: 0.5 and 1.0 are kept.
        if (Be16(at) == 0)
            return std::nullopt;
        return InfoVersion{Byte(at), Byte(at + 1)};
    }

    // Padding (spaces and zero bytes) goes from both ends first; what a text keeps of the
    // rest depends on the character set. altered: a byte was dropped or replaced.
    std::optional<std::string> Text(int32_t at, int32_t width, uint8_t characterSet, bool& altered) const
    {
        int32_t begin = at;
        int32_t end = at + width;
        auto padding = [](uint8_t b) { return b == 0 || b == ' '; };
        while (begin < end && padding(Byte(begin)))
            ++begin;
        while (end > begin && padding(Byte(end - 1)))
            --end;
        std::string text;
        // The |= evaluates its right side each time, so Append still runs after altered has become
        // true. The flag is only ever raised here; the caller clears it beforehand.
        for (int32_t i = begin; i < end; ++i)
            altered |= !Append(text, Byte(i), characterSet);
        // A dropped control byte can leave spaces at either end.
        const size_t first = text.find_first_not_of(' ');
        // Nothing but spaces left means absent, yet altered may be true: a field holding only the
        // byte 0x01 in a Latin-1 block comes back empty and still gets flagged.
        if (first == std::string::npos)
            return std::nullopt;
        // For the bytes 01 20 41 the first trim stops at 01, which is then dropped in a Latin-1
        // block; the remaining " A" becomes "A" here.
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

private:
    // Appends the UTF-8 of one byte; false when the byte was dropped or replaced.
    static bool Append(std::string& text, uint8_t b, uint8_t characterSet)
    {
        // Tested first for every character set, so the branches below see only control bytes and
        // bytes from 0x7F up.
        if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
            return true;
        }
        // ISO 2022 switches sets with escapes and other holds who knows what: printable
        // ASCII is all that can be trusted.
        if (characterSet == kIso2022 || characterSet == kOtherCharacterSet) {
            // Control bytes are replaced here too, not dropped, so an escape byte (0x1B) inside
            // the text leaves a visible mark.
            AppendUtf8(text, kReplacementCharacter);
            return false;
        }
        if (b < 0x20 || b == 0x7F)
            return false; // control bytes, C0 and DEL
        if (characterSet == kLatin1) {
            if (b < 0xA0)
                return false; // C1 control bytes
            // Latin-1 codes equal their Unicode code points, so the byte needs no table: 0xE9 is
            // U+00E9.
            AppendUtf8(text, b);
            return true;
        }
        // A 7-bit set, or none said.
        AppendUtf8(text, kReplacementCharacter);
        return false;
    }

    std::span<const uint8_t> m_front;
};

// Checks each of the four nibbles for a decimal digit: 0x1200 passes, 0x1A00 fails at its second
// digit.
bool ValidBcd(uint16_t v)
{
    for (int shift = 0; shift < 16; shift += 4)
        if (((v >> shift) & 0xF) > 9)
            return false;
    return true;
}

// Expects a value that ValidBcd accepted. 0x1200 gives 1 x 1000 + 2 x 100 = 1200; the largest
// result, 9999, fits easily.
uint16_t FromBcd(uint16_t v)
{
    return static_cast<uint16_t>(((v >> 12) & 0xF) * 1000 + ((v >> 8) & 0xF) * 100 + ((v >> 4) & 0xF) * 10 + (v & 0xF));
}

// The bit number is the enumerator's position, the same mapping PackInfo::Flagged uses; PixelSize,
// for instance, is bit 12. The mask has 32 bits, which bounds how many fields InfoField can hold.
void Flag(PackInfo& info, InfoField field)
{
    info.flagged |= 1u << static_cast<int>(field);
}

std::optional<uint32_t> ReadTime(const Reader& r, int32_t at, InfoField field, PackInfo& info)
{
    const uint32_t t = r.Be32(at);
    // Zero must leave before the range test, or an unset time would be flagged as earlier than
    // 1990.
    if (t == 0)
        return std::nullopt;
    if (t < kEarliestPlausibleTime || t > kLatestPlausibleTime)
        Flag(info, field);
    return t;
}

// A code byte: kept as it is and flagged past the last code; a 0 counts only in a block
// that holds anything else.
std::optional<uint8_t> ReadCode(const Reader& r, int32_t at, uint8_t last, InfoField field, PackInfo& info)
{
    const uint8_t code = r.Byte(at);
    if (code > last)
        Flag(info, field);
    // A zero is reported as absent for now; ReadPackInfo puts it back for the medium and the scene
    // balance command once it knows the block is not blank. For the character set it stays absent.
    if (code == 0)
        return std::nullopt;
    return code;
}

// Fills the versions, magnification, times and pixel size; none of them depends on the character
// set or on whether the block is blank.
void ReadNumbers(const Reader& r, PackInfo& info)
{
    info.specificationVersion = r.Version(kSpecificationVersionAt);
    info.softwareRelease = r.Version(kSoftwareReleaseAt);
    if (const uint16_t m = r.Be16(kMagnificationAt); m != 0)
        info.magnification = m;
    info.scanTime = ReadTime(r, kScanTimeAt, InfoField::ScanTime, info);
    info.modificationTime = ReadTime(r, kModificationTimeAt, InfoField::ModificationTime, info);
    // Three outcomes: 0x0000 is absent without a flag, 0x1200 gives 1200, and 0x1A00 is absent
    // with a flag.
    if (const uint16_t bcd = r.Be16(kPixelSizeAt); bcd != 0) {
        if (ValidBcd(bcd))
            info.pixelSize = FromBcd(bcd);
        else
            Flag(info, InfoField::PixelSize);
    }
    info.sceneBalanceRevision = r.Version(kSceneBalanceRevisionAt);
}

} // namespace

// Looks at the values only, not at flagged: a block whose sole content is a malformed pixel size
// is empty although a flag is set.
bool PackInfo::Empty() const
{
    bool texts = false;
    for (const TextField& t : kTextFields)
        texts |= (this->*t.member).has_value();
    return !texts && !specificationVersion && !softwareRelease && !magnification && !scanTime &&
           !modificationTime && !medium && !pixelSize && !characterSet && !sceneBalanceRevision &&
           !sceneBalanceCommand;
}

PackInfo ReadPackInfo(std::span<const uint8_t> front)
{
    PackInfo info;
    // The single bounds check for all the reads below; it returns before any flag can be set.
    if (front.size() < static_cast<size_t>(kPackInfoEnd))
        return info;
    const Reader r(front);
    ReadNumbers(r, info);
    info.characterSet = ReadCode(r, kCharacterSetAt, kLastCharacterSet, InfoField::CharacterSet, info);
    // The raw byte is needed besides info.characterSet, which is absent for 0; Append treats that
    // 0 like a 7-bit set and keeps only printable ASCII.
    const uint8_t characterSet = r.Byte(kCharacterSetAt);
    for (const TextField& t : kTextFields) {
        // Starts afresh for each row, so that one damaged text does not flag the ones after it.
        bool altered = false;
        info.*t.member = r.Text(t.offset, t.width, characterSet, altered);
        if (altered)
            Flag(info, t.field);
    }
    info.medium = ReadCode(r, kMediumAt, kLastMedium, InfoField::Medium, info);
    // Read before the emptiness test below, so a nonzero medium or command by itself makes the
    // block count as filled.
    info.sceneBalanceCommand =
        ReadCode(r, kSceneBalanceCommandAt, kLastSceneBalance, InfoField::SceneBalanceCommand, info);
    // A zero medium or command is "colour negative" or "both balances on" only where
    // the block says anything at all.
    if (!info.Empty()) {
        // Nonzero codes are merely stored again; a 0 now becomes present. With medium 4 as the
        // only nonzero byte, the command turns up as 0. This must stay after all other fields are
        // read, or a block holding just a film name would pass for blank.
        info.medium = r.Byte(kMediumAt);
        info.sceneBalanceCommand = r.Byte(kSceneBalanceCommandAt);
    }
    return info;
}

std::string_view InfoFieldName(InfoField field)
{
    // Without a default, a compiler can warn about an enumerator that has no name here; the return
    // after the switch serves values outside the enum.
    switch (field) {
    case InfoField::SpecificationVersion: return "format version";
    case InfoField::SoftwareRelease: return "software release";
    case InfoField::Magnification: return "magnification";
    case InfoField::ScanTime: return "scan time";
    case InfoField::ModificationTime: return "modification time";
    case InfoField::Medium: return "medium";
    case InfoField::Film: return "film";
    case InfoField::ScannerVendor: return "scanner vendor";
    case InfoField::ScannerProduct: return "scanner product";
    case InfoField::FirmwareVersion: return "scanner firmware version";
    case InfoField::FirmwareDate: return "scanner firmware date";
    case InfoField::SerialNumber: return "scanner serial number";
    case InfoField::PixelSize: return "scanner pixel size";
    case InfoField::Workstation: return "workstation";
    case InfoField::CharacterSet: return "character set";
    case InfoField::Photofinisher: return "photofinisher";
    case InfoField::SceneBalanceRevision: return "scene balance revision";
    case InfoField::SceneBalanceCommand: return "scene balance command";
    }
    return "";
}

// ReadCode keeps codes above 8, so a present medium can still yield an empty name, and callers
// have to allow for that.
std::string_view MediumName(uint8_t code)
{
    switch (code) {
    case 0: return "colour negative";
    case 1: return "colour reversal";
    case 2: return "colour hard copy";
    case 3: return "thermal hard copy";
    case 4: return "black and white negative";
    case 5: return "black and white reversal";
    case 6: return "black and white hard copy";
    case 7: return "internegative";
    case 8: return "synthetic image";
    default: return "";
    }
}

std::string_view SceneBalanceName(uint8_t code)
{
    switch (code) {
    case 0: return "neutral and colour balance on";
    case 1: return "neutral and colour balance off";
    case 2: return "neutral balance only";
    case 3: return "colour balance only";
    default: return "";
    }
}

// Code 0 has no name, and ReadPackInfo leaves characterSet absent for it.
std::string_view CharacterSetName(uint8_t code)
{
    switch (code) {
    case 1: return "ISO 646 (38 characters)";
    case 2: return "ISO 646 (65 characters)";
    case 3: return "ISO 646 (95 characters)";
    case 4: return "ISO 8859-1";
    case 5: return "ISO 2022";
    case 6: return "other";
    default: return "";
    }
}

std::string FormatInfoTime(uint32_t secondsSince1970)
{
    using namespace std::chrono;
    // The seconds go into a wider signed count, so even the largest input works: 4294967295 gives
    // 2106-02-07T06:28:15Z.
    const sys_seconds t{seconds{secondsSince1970}};
    // Rounding down to whole days splits the value: the day gives the date, and the remainder
    // below 24 hours gives the clock time.
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{t - day};
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string FormatPixelSize(uint16_t hundredths)
{
    char text[16] = {};
    // The fraction is padded to two digits, so 1205 gives "12.05" and not "12.5"; the largest
    // input, 65535, gives "655.35".
    std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100u, hundredths % 100u);
    return text;
}

} // namespace mivo
