// The information block: each field at its offset in the file, the blank block, the
// character sets, bytes no block should hold, and the test-pack writer and tool that fill it.
#include "CaseNames.h"
#include "ImagePackLoader.h"
#include "InfoBlock.h"
#include "PackFile.h"
#include "PackInfo.h"
#include "PackWriter.h"
#include "ProcessRun.h"
#include "Utf8Check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets count from the start of the file: 0x816 is 2070, which is 22 bytes past the signature at
// 2048. The film field ends where the scanner vendor starts, 0x816 + 20 = 0x82A, so a longer text
// put here would run into the vendor.
constexpr int32_t kFilmAt = 0x816; // 20 bytes
constexpr int32_t kPhotofinisherAt = 0x8A5; // 60 bytes
constexpr int32_t kCharacterSetAt = 0x884;

// The front of a pack: zeros but for the signature, and the bytes a case puts.
struct Front {
    // Exactly as long as the reader needs. One byte less and the block reads as empty, which the
    // test of the short front relies on.
    Bytes bytes = Bytes(kPackInfoEnd, 0);
    // The signature takes 2048 to 2055 with its closing zero. That zero, at 0x807, is also the
    // major number of the format version, so a version written here can change its minor number
    // but must keep 0 as the major one.
    Front() { Put(2048, {'P', 'C', 'D', '_', 'I', 'P', 'I', 0}); }
    // Overwrites bytes in place and returns the front itself, so that calls can be chained up to
    // Read. The position is not checked: the bytes must end within kPackInfoEnd.
    Front& Put(int32_t at, std::initializer_list<uint8_t> b)
    {
        std::copy(b.begin(), b.end(), bytes.begin() + at);
        return *this;
    }
    // Writes the characters without a terminator or padding, so the rest of the field keeps what
    // it held, zeros in a fresh Front. A std::string with zero bytes inside is copied whole, while
    // a plain literal ends at its first zero.
    Front& Put(int32_t at, std::string_view text)
    {
        std::copy(text.begin(), text.end(), bytes.begin() + at);
        return *this;
    }
    PackInfo Read() const { return ReadPackInfo(bytes); }
};

// Most significant byte first, the order the times have in the block: 86400 is 0x00015180 and
// gives 00 01 51 80.
Bytes Be32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

Bytes Ascii(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Reads the optional without a check, so the caller must know that it holds a version. ValueOf
// tests for that before each call.
std::string Version(const std::optional<InfoVersion>& v)
{
    return std::to_string(v->major) + "." + std::to_string(v->minor);
}

// A present field as text; nullopt when absent.
std::optional<std::string> ValueOf(const PackInfo& i, InfoField f)
{
    // Tests whether a value is present, not whether it is nonzero: a medium of 0 gives "0", an
    // absent one nullopt.
    auto number = [](const auto& v) -> std::optional<std::string> {
        return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
    };
    // A new InfoField needs its case here. Without one it falls through to the nullopt at the end
    // and looks absent, and the loop over the other fields in
    // ReadAtTheirOffsetAloneAndFlaggedWhenBad would not notice.
    switch (f) {
    case InfoField::SpecificationVersion:
        return i.specificationVersion ? std::optional(Version(i.specificationVersion)) : std::nullopt;
    case InfoField::SoftwareRelease:
        return i.softwareRelease ? std::optional(Version(i.softwareRelease)) : std::nullopt;
    case InfoField::Magnification: return number(i.magnification);
    case InfoField::ScanTime: return i.scanTime ? std::optional(FormatInfoTime(*i.scanTime)) : std::nullopt;
    case InfoField::ModificationTime:
        return i.modificationTime ? std::optional(FormatInfoTime(*i.modificationTime)) : std::nullopt;
    case InfoField::Medium: return number(i.medium);
    case InfoField::Film: return i.film;
    case InfoField::ScannerVendor: return i.scannerVendor;
    case InfoField::ScannerProduct: return i.scannerProduct;
    case InfoField::FirmwareVersion: return i.firmwareVersion;
    case InfoField::FirmwareDate: return i.firmwareDate;
    case InfoField::SerialNumber: return i.serialNumber;
    // The size is held in hundredths, so 1200 becomes "12.00".
    case InfoField::PixelSize: return i.pixelSize ? std::optional(FormatPixelSize(*i.pixelSize)) : std::nullopt;
    case InfoField::Workstation: return i.workstation;
    case InfoField::CharacterSet: return number(i.characterSet);
    case InfoField::Photofinisher: return i.photofinisher;
    case InfoField::SceneBalanceRevision:
        return i.sceneBalanceRevision ? std::optional(Version(i.sceneBalanceRevision)) : std::nullopt;
    case InfoField::SceneBalanceCommand: return number(i.sceneBalanceCommand);
    }
    return std::nullopt;
}

// One field's bytes at their offset in a blank block: what it reads as (nullopt: absent)
// and whether it is flagged.
struct FieldCase {
    const char* name;
    int32_t offset;
    Bytes bytes;
    InfoField field;
    std::optional<std::string> value;
    // A flag does not imply a missing value. Medium 9 is flagged and still reads as "9", while a
    // pixel size with a digit that is not decimal is flagged and gives no value.
    bool flagged;
};

class InfoFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InfoFields, ReadAtTheirOffsetAloneAndFlaggedWhenBad)
{
    const FieldCase& c = GetParam();
    Front front;
    std::copy(c.bytes.begin(), c.bytes.end(), front.bytes.begin() + c.offset);
    const PackInfo info = front.Read();
    EXPECT_EQ(ValueOf(info, c.field), c.value);
    // The flags are one mask with a bit for each field, numbered by the enumerator. Comparing the
    // whole mask also proves that no other field was flagged.
    EXPECT_EQ(info.flagged, c.flagged ? 1u << static_cast<int>(c.field) : 0u);
    // Nothing else is read into: the medium and the scene balance command read 0 in a
    // block that holds anything.
    for (int f = 0; f < kInfoFieldCount; ++f) {
        const auto other = static_cast<InfoField>(f);
        if (other == c.field)
            continue;
        // What counts is whether the case's field gave a value. A vendor name makes the block a
        // filled one, so medium and scene balance command read "0"; a pixel size of 1A 00 gives no
        // value, the block still counts as blank, and both stay absent.
        const bool zeroCode = other == InfoField::Medium || other == InfoField::SceneBalanceCommand;
        EXPECT_EQ(ValueOf(info, other), zeroCode && c.value ? std::optional<std::string>("0") : std::nullopt)
            << InfoFieldName(other);
    }
}

// Multi-byte numbers are read high byte first: 01 02 is 1 * 256 + 2 = 258, where the other order
// would give 513. Plausible times run from the start of 1990 to the end of 2105, both ends
// included: 631152000 and 4291747199 pass, one second before or after is flagged but still
// formatted. The pixel size is packed decimal, so 12 00 means 12.00, and a hex digit in any place
// spoils the value.
INSTANTIATE_TEST_SUITE_P(
    Fields, InfoFields,
    ::testing::Values(
        FieldCase{"format version", 0x807, {0x00, 0x02}, InfoField::SpecificationVersion, "0.2", false},
        FieldCase{"software release", 0x809, {0x01, 0x05}, InfoField::SoftwareRelease, "1.5", false},
        FieldCase{"magnification", 0x80B, {0x01, 0x02}, InfoField::Magnification, "258", false},
        FieldCase{"scan time", 0x80D, Be32(771683696), InfoField::ScanTime, "1994-06-15T12:34:56Z", false},
        FieldCase{"scan time on a leap day", 0x80D, Be32(951782400), InfoField::ScanTime, "2000-02-29T00:00:00Z",
                  false},
        FieldCase{"modification time", 0x811, Be32(1000000000), InfoField::ModificationTime, "2001-09-09T01:46:40Z",
                  false},
        FieldCase{"medium", 0x815, {1}, InfoField::Medium, "1", false},
        FieldCase{"last medium", 0x815, {8}, InfoField::Medium, "8", false},
        FieldCase{"film", 0x816, Ascii("KODAK GOLD"), InfoField::Film, "KODAK GOLD",
                  false},
        FieldCase{"scanner vendor", 0x82A, Ascii("KODAK"), InfoField::ScannerVendor, "KODAK", false},
        FieldCase{"scanner product", 0x83E, Ascii("FILM SCANNER 200"),
                  InfoField::ScannerProduct, "FILM SCANNER 200", false},
        FieldCase{"firmware version", 0x84E, Ascii("3.10"), InfoField::FirmwareVersion, "3.10", false},
        FieldCase{"firmware date", 0x852, Ascii("05/06/94"), InfoField::FirmwareDate,
                  "05/06/94", false},
        FieldCase{"serial number", 0x85A, Ascii("SN0012"), InfoField::SerialNumber, "SN0012", false},
        FieldCase{"pixel size", 0x86E, {0x12, 0x00}, InfoField::PixelSize, "12.00", false},
        FieldCase{"smallest pixel size", 0x86E, {0x00, 0x01}, InfoField::PixelSize, "0.01", false},
        FieldCase{"workstation", 0x870, Ascii("PIW 42"), InfoField::Workstation, "PIW 42", false},
        FieldCase{"character set", 0x884, {4}, InfoField::CharacterSet, "4", false},
        FieldCase{"photofinisher", 0x8A5, Ascii("Lab 7"), InfoField::Photofinisher, "Lab 7", false},
        FieldCase{"scene balance revision", 0x8E4, {0x02, 0x01}, InfoField::SceneBalanceRevision, "2.1", false},
        FieldCase{"scene balance command", 0x8E6, {2}, InfoField::SceneBalanceCommand, "2", false},
        // Bad values: codes no table knows, implausible times, digits that are not BCD.
        FieldCase{"unknown medium", 0x815, {9}, InfoField::Medium, "9", true},
        FieldCase{"medium 255", 0x815, {255}, InfoField::Medium, "255", true},
        FieldCase{"unknown scene balance command", 0x8E6, {4}, InfoField::SceneBalanceCommand, "4", true},
        FieldCase{"unknown character set", 0x884, {7}, InfoField::CharacterSet, "7", true},
        FieldCase{"scan time a second after 1970", 0x80D, Be32(1), InfoField::ScanTime, "1970-01-01T00:00:01Z", true},
        FieldCase{"scan time just before 1990", 0x80D, Be32(631151999), InfoField::ScanTime, "1989-12-31T23:59:59Z",
                  true},
        FieldCase{"scan time at 1990", 0x80D, Be32(631152000), InfoField::ScanTime, "1990-01-01T00:00:00Z", false},
        FieldCase{"scan time at the end of 2105", 0x80D, Be32(4291747199), InfoField::ScanTime,
                  "2105-12-31T23:59:59Z", false},
        FieldCase{"scan time in 2106", 0x80D, Be32(4291747200), InfoField::ScanTime, "2106-01-01T00:00:00Z", true},
        FieldCase{"scan time all ones", 0x80D, Be32(0xFFFFFFFF), InfoField::ScanTime, "2106-02-07T06:28:15Z", true},
        FieldCase{"modification time before 1990", 0x811, Be32(86400), InfoField::ModificationTime,
                  "1970-01-02T00:00:00Z", true},
        FieldCase{"pixel size with a hex digit", 0x86E, {0x1A, 0x00}, InfoField::PixelSize, std::nullopt, true},
        FieldCase{"pixel size with a hex last digit", 0x86E, {0x00, 0x0F}, InfoField::PixelSize, std::nullopt, true},
        FieldCase{"pixel size all ones", 0x86E, {0xFF, 0xFF}, InfoField::PixelSize, std::nullopt, true}),
    test::CaseName());

TEST(PackInfo, BlankBlockHoldsNothing)
{
    EXPECT_TRUE(Front().Read().Empty());
    EXPECT_EQ(Front().Read().flagged, 0u);
    // Texts of spaces are as blank as zeros, and so is every text padded with zeros.
    Front spaces;
    // Fills each text over its full width from the writer's own table of offsets and widths. The
    // codes and numbers between the texts stay zero.
    for (const testpack::InfoText& t : testpack::InfoTexts())
        std::fill_n(spaces.bytes.begin() + t.offset, t.width, ' ');
    EXPECT_TRUE(spaces.Read().Empty());
    EXPECT_EQ(spaces.Read().flagged, 0u);
}

TEST(PackInfo, ZeroCodesMeanSomethingOnlyInAFilledBlock)
{
    // A block of zeros is no colour negative with both balances on...
    const PackInfo blank = Front().Read();
    // The optional itself is tested, so a medium that is present with the value 0 would fail here.
    // Further down, comparing with 0 demands the opposite: present and zero.
    EXPECT_FALSE(blank.medium);
    EXPECT_FALSE(blank.sceneBalanceCommand);
    // ...but one that names its film is.
    const PackInfo filled = Front().Put(kFilmAt, "EKTAR 100").Read();
    EXPECT_EQ(filled.medium, 0);
    EXPECT_EQ(filled.sceneBalanceCommand, 0);
    EXPECT_EQ(MediumName(*filled.medium), "colour negative");
    EXPECT_EQ(SceneBalanceName(*filled.sceneBalanceCommand), "neutral and colour balance on");
    // A character set alone does not count as saying nothing.
    EXPECT_EQ(Front().Put(kCharacterSetAt, {1}).Read().medium, 0);
}

TEST(PackInfo, FrontShorterThanTheBlockHoldsNothing)
{
    Front front;
    front.Put(kFilmAt, "EKTAR 100");
    // The film text at 0x816 is still whole, yet nothing is read: a front that stops short of the
    // block's end is refused as a whole, not field by field.
    front.bytes.pop_back();
    EXPECT_TRUE(front.Read().Empty());
    EXPECT_TRUE(ReadPackInfo({}).Empty());
}

// The film field's bytes read in each character set.
struct CharsetCase {
    const char* name;
    uint8_t characterSet;
    // Goes into the 20-byte film field without a length check, so a new case must not be longer
    // than that.
    std::string raw;
    std::string text;
    // Set when a byte had to be dropped or replaced. Turning Latin 1 into UTF-8 is no alteration,
    // though it changes the bytes.
    bool altered;
};

class CharacterSets : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharacterSets, GiveUtf8WithoutControls)
{
    const CharsetCase& c = GetParam();
    const PackInfo info = Front().Put(kCharacterSetAt, {c.characterSet}).Put(kFilmAt, c.raw).Read();
    ASSERT_TRUE(info.film);
    EXPECT_EQ(*info.film, c.text);
    EXPECT_TRUE(test::IsCleanUtf8(*info.film));
    EXPECT_EQ(info.Flagged(InfoField::Film), c.altered);
}

// Latin 1 bytes from A0 up become two bytes of UTF-8, E9 giving C3 A9. In the other sets a byte
// above 7F becomes the replacement character EF BF BD. Control bytes are dropped, except that in
// ISO 2022 the escape byte is replaced: what follows it is in a set that is not decoded, so the
// loss has to show. Some literals are split in two because a hex escape takes in all hex digits
// after it: "\x7F" "C" in one piece would be a single escape.
INSTANTIATE_TEST_SUITE_P(
    Sets, CharacterSets,
    ::testing::Values(CharsetCase{"ISO 646 38", 1, "KODAK 400", "KODAK 400", false},
                      CharsetCase{"ISO 646 65", 2, "Kodak Gold", "Kodak Gold", false},
                      CharsetCase{"ISO 646 95 punctuation", 3, "a~b{c}|\\", "a~b{c}|\\", false},
                      CharsetCase{"ISO 646 eight bit byte", 3, "Caf\xE9", "Caf\xEF\xBF\xBD", true},
                      CharsetCase{"ISO 646 control bytes", 1, "A\tB\x7F" "C\r\n", "ABC", true},
                      CharsetCase{"Latin 1", 4, "Caf\xE9 cr\xE8me", "Caf\xC3\xA9 cr\xC3\xA8me", false},
                      CharsetCase{"Latin 1 edges", 4, "\xA0x\xFF", "\xC2\xA0x\xC3\xBF", false},
                      CharsetCase{"Latin 1 C1 controls", 4, "A\x85" "B\x9F", "AB", true},
                      CharsetCase{"Latin 1 C0 controls", 4, "A\x1B" "B", "AB", true},
                      CharsetCase{"ISO 2022 escape", 5, "\x1B$B8" "F", "\xEF\xBF\xBD$B8F", true},
                      CharsetCase{"ISO 2022 eight bit", 5, "\xB0\xA1", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
                      CharsetCase{"other", 6, "Caf\xE9", "Caf\xEF\xBF\xBD", true},
                      CharsetCase{"other plain", 6, "FUJI", "FUJI", false},
                      CharsetCase{"none given", 0, "Caf\xE9", "Caf\xEF\xBF\xBD", true},
                      CharsetCase{"unknown", 9, "Caf\xE9", "Caf\xEF\xBF\xBD", true}),
    test::CaseName());

// Texts as a hostile disc may hold them, in the 60-byte photofinisher field.
struct TextCase {
    const char* name;
    uint8_t characterSet;
    std::string raw; // up to 60 bytes; the rest of the field stays zero
    std::optional<std::string> text;
    // Tells whether bytes were changed, not whether text is left. Only spaces gives no text and no
    // flag; only control bytes gives no text and a flag.
    bool flagged;
};

class HostileTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(HostileTexts, ComeOutCleanOrAbsent)
{
    const TextCase& c = GetParam();
    // Put does not check lengths. The field ends at 0x8A5 + 60 = 0x8E1, and a longer text would
    // spill towards the scene balance revision at 0x8E4.
    ASSERT_LE(c.raw.size(), 60u);
    const PackInfo info = Front().Put(kCharacterSetAt, {c.characterSet}).Put(kPhotofinisherAt, c.raw).Read();
    EXPECT_EQ(info.photofinisher, c.text);
    if (info.photofinisher) {
        EXPECT_TRUE(test::IsCleanUtf8(*info.photofinisher));
    }
    EXPECT_EQ(info.Flagged(InfoField::Photofinisher), c.flagged);
    // A text field that is all zeros stays absent even in a filled block; reading zero as a value
    // is for the codes alone.
    EXPECT_FALSE(info.scannerVendor);
}

// Exactly 60 characters, so the field has no zero after the text and the reader must stop at the
// field's width.
const std::string kSixty = "Photofinishing Laboratory of the Seven Hills, Via Appia 1234";

// Zeros at the end are padding and go without a flag, but a zero between letters is a changed
// text: "LA\0B" gives "LAB" and a flag. Trimming must come after the control bytes are dropped: in
// "\x07 LAB" the space is not at the front until the 07 is gone. Strings with zeros are given
// their length, since the literal alone would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileTexts,
    ::testing::Values(TextCase{"no padding", 4, kSixty, kSixty, false},
                      TextCase{"zero padding", 4, std::string("LAB\0\0\0", 6), "LAB", false},
                      TextCase{"spaces both sides", 4, "   LAB 7   ", "LAB 7", false},
                      TextCase{"zero bytes inside", 4, std::string("LA\0B", 4), "LAB", true},
                      TextCase{"only control bytes", 4, "\x01\x02\x1F", std::nullopt, true},
                      TextCase{"control byte before the text", 4, "\x07 LAB", "LAB", true},
                      TextCase{"only spaces", 4, "      ", std::nullopt, false},
                      // Escaping is for whoever writes it out; the text keeps them.
                      TextCase{"markup and quotes", 4, "<a href=\"x\">&'\\</a>", "<a href=\"x\">&'\\</a>", false},
                      TextCase{"all bytes high", 4, std::string(60, '\xFF'), [] {
                                   // Each FF becomes the two bytes C3 BF, so a full field grows
                                   // from 60 to 120 bytes. The string constructor can repeat a
                                   // single char but not a pair, hence the loop.
                                   std::string s;
                                   for (int i = 0; i < 60; ++i)
                                       s += "\xC3\xBF";
                                   return s;
                               }(), false},
                      TextCase{"all bytes high in ISO 2022", 5, std::string(60, '\xFF'), [] {
                                   // Here each byte becomes a three-byte replacement character,
                                   // 180 bytes in all.
                                   std::string s;
                                   for (int i = 0; i < 60; ++i)
                                       s += "\xEF\xBF\xBD";
                                   return s;
                               }(), true},
                      TextCase{"zero bytes inside in ISO 2022", 5, std::string("LA\0B", 4), "LA\xEF\xBF\xBD" "B",
                               true}),
    test::CaseName());

// Every byte of the block set: the fields stay apart and all that comes out is clean.
TEST(PackInfo, BlockOfAnyByteGivesCleanTexts)
{
    // The values sit at the edges of the character ranges: a C0 control, space, DEL, the first and
    // last C1 control, the first Latin 1 character after them and the highest byte.
    for (const int fill : {0x01, 0x20, 0x7F, 0x80, 0x9F, 0xA0, 0xFF}) {
        for (const uint8_t characterSet : {1, 4, 5}) {
            Front front;
            std::fill(front.bytes.begin() + 2048 + 8, front.bytes.end(), static_cast<uint8_t>(fill));
            // Must follow the fill, which covers this byte too and would replace the set under
            // test.
            front.Put(kCharacterSetAt, {characterSet});
            const PackInfo info = front.Read();
            for (int f = 0; f < kInfoFieldCount; ++f)
                if (const std::optional<std::string> v = ValueOf(info, static_cast<InfoField>(f))) {
                    EXPECT_TRUE(test::IsCleanUtf8(*v)) << InfoFieldName(static_cast<InfoField>(f));
                }
        }
    }
}

// Every field the test writer fills, as the reader gives it back.
testpack::InfoFields EveryField()
{
    // These values are repeated in ExpectEveryField and as options in
    // FillsEveryFieldFromItsOptions. A change here has to be made in all three.
    testpack::InfoFields f;
    // There is no major number to set, because its byte is the last one of the signature.
    f.specificationMinor = 2;
    f.softwareRelease = {3, 1};
    f.magnification = 1;
    f.scanTime = 771683696;
    f.modificationTime = 1000000000;
    f.medium = 1;
    f.film = "EKTACHROME 100";
    f.scannerVendor = "KODAK";
    f.scannerProduct = "PCD FILM SCANNER";
    f.firmwareVersion = "2.05";
    f.firmwareDate = "04/11/93";
    f.serialNumber = "SN 77";
    // The hex digits are the decimal ones: 0x1200 is read back as 1200, in hundredths.
    f.pixelSizeBcd = 0x1200;
    f.workstation = "PIW 4200";
    f.characterSet = 4;
    // FC is u with diaeresis in Latin 1, the set chosen by code 4, and comes back as C3 BC. With
    // an ASCII set it would be replaced and flagged.
    f.photofinisher = "Foto M\xFCller, Z\xFCrich";
    f.sceneBalanceRevision = {1, 0};
    f.sceneBalanceCommand = 3;
    return f;
}

void ExpectEveryField(const PackInfo& info)
{
    EXPECT_EQ(info.specificationVersion, (InfoVersion{0, 2}));
    EXPECT_EQ(info.softwareRelease, (InfoVersion{3, 1}));
    EXPECT_EQ(info.magnification, 1);
    EXPECT_EQ(info.scanTime, 771683696u);
    EXPECT_EQ(info.modificationTime, 1000000000u);
    EXPECT_EQ(info.medium, 1);
    EXPECT_EQ(info.film, "EKTACHROME 100");
    EXPECT_EQ(info.scannerVendor, "KODAK");
    EXPECT_EQ(info.scannerProduct, "PCD FILM SCANNER");
    EXPECT_EQ(info.firmwareVersion, "2.05");
    EXPECT_EQ(info.firmwareDate, "04/11/93");
    EXPECT_EQ(info.serialNumber, "SN 77");
    EXPECT_EQ(info.pixelSize, 1200);
    EXPECT_EQ(info.workstation, "PIW 4200");
    EXPECT_EQ(info.characterSet, 4);
    EXPECT_EQ(info.photofinisher, "Foto M\xC3\xBCller, Z\xC3\xBCrich");
    EXPECT_EQ(info.sceneBalanceRevision, (InfoVersion{1, 0}));
    EXPECT_EQ(info.sceneBalanceCommand, 3);
    EXPECT_EQ(info.flagged, 0u);
}

// Loads a pack and reads the block from the loaded front, as a program would.
PackInfo LoadAndRead(const Bytes& pack)
{
    PackLoaderState state;
    MemoryPackFile file(pack);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(LoadImagePack(state, file), kLoadOk);
    // After a failed load without a buffer the caller gets a blank block to compare instead of a
    // null pointer to read through.
    if (!state.m_pFileBuf)
        return {};
    return ReadPackInfo({state.m_pFileBuf.get(), static_cast<size_t>(state.m_nFileBufSize)});
}

TEST(PackWriter, FillsEveryFieldOfALoadablePack)
{
    // The three numbers are level, orientation and seed, as the tool's options of the same names
    // show further down.
    testpack::PhotoPack pack = testpack::MakePhotoPack({1, 0, 3});
    testpack::WriteInfoBlock(pack.bytes, EveryField());
    ExpectEveryField(LoadAndRead(pack.bytes));
}

TEST(PackWriter, LeavesTheBlockBlankByDefault)
{
    const testpack::PhotoPack pack = testpack::MakePhotoPack({3, 1, 5});
    EXPECT_TRUE(std::all_of(pack.bytes.begin() + 2048 + 8, pack.bytes.begin() + kPackInfoEnd,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(LoadAndRead(pack.bytes).Empty());
}

class MakePackTool : public ::testing::Test {
protected:
    test::ProcessResult Run(std::vector<std::string> args)
    {
        // The program's own path goes first in the argument list, before the options.
        args.insert(args.begin(), MIVO_MAKE_PACK);
        return test::RunProcess(args, {}, m_dir, m_dir);
    }
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // vector, which then fails the caller's comparison.
    Bytes ReadPack(const std::string& name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The framework builds a new fixture for each test, so this runs each time and one test's
    // output cannot satisfy another.
    std::filesystem::path m_dir = test::FreshTestFolder("mivo-make-pack");
};

TEST_F(MakePackTool, FillsEveryFieldFromItsOptions)
{
    const test::ProcessResult r =
        Run({"--level", "1", "--format-version", "0.2", "--software-release", "3.1", "--magnification", "1",
             "--scan-time", "1994-06-15T12:34:56Z", "--modification-time", "2001-09-09T01:46:40Z", "--medium", "1",
             "--film", "EKTACHROME 100", "--scanner-vendor", "KODAK", "--scanner-product", "PCD FILM SCANNER",
             "--firmware-version", "2.05", "--firmware-date", "04/11/93", "--serial-number", "SN 77",
             "--pixel-size", "12.00", "--workstation", "PIW 4200", "--charset", "4", "--photofinisher",
             "Foto M\xFCller, Z\xFCrich", "--scene-balance-revision", "1.0", "--scene-balance-command", "3",
             "out.pcd"});
    // Stops here on failure, since there would be no pack to read, and shows what the tool
    // printed.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectEveryField(LoadAndRead(ReadPack("out.pcd")));
}

TEST_F(MakePackTool, WritesTheSamePackAsBeforeWithoutInfoOptions)
{
    ASSERT_EQ(Run({"--level", "2", "--orientation", "3", "--seed", "6", "plain.pcd"}).exitCode, 0);
    EXPECT_EQ(ReadPack("plain.pcd"), testpack::MakePhotoPack({2, 3, 6}).bytes);
}

TEST_F(MakePackTool, PadsWithZerosWhenAsked)
{
    ASSERT_EQ(Run({"--level", "1", "--zero-padding", "--film", "GOLD", "--scanner-vendor", "X", "z.pcd"}).exitCode, 0);
    const Bytes pack = ReadPack("z.pcd");
    // Looks at the raw bytes because the reader strips padding and could not tell zeros from
    // spaces: 4 letters and 16 zeros make the 20 bytes.
    EXPECT_EQ(Bytes(pack.begin() + kFilmAt, pack.begin() + kFilmAt + 20),
              (Bytes{'G', 'O', 'L', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LoadAndRead(pack).film, "GOLD");
}

struct ToolErrorCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// Takes the parameter through the interface class because MakePackTool already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class MakePackErrors : public MakePackTool, public ::testing::WithParamInterface<ToolErrorCase> {};

TEST_P(MakePackErrors, RefuseWithAMessageAndWriteNothing)
{
    std::vector<std::string> args = GetParam().args;
    args.push_back("bad.pcd");
    const test::ProcessResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // Not even an empty or partial file may remain after a refusal.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "bad.pcd"));
}

// Several cases lie one step past a limit: 5 characters for a 4-byte field, 256 for a single byte,
// and 2106-02-07T06:28:16Z, which is 2 to the power of 32, one second more than four bytes can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakePackErrors,
    ::testing::Values(
        ToolErrorCase{"text too long", {"--firmware-version", "12345"}, "--firmware-version takes at most 4 bytes"},
        ToolErrorCase{"time without zone", {"--scan-time", "1994-06-15T12:34:56"}, "--scan-time takes a time"},
        ToolErrorCase{"time past four bytes", {"--scan-time", "2106-02-07T06:28:16Z"}, "--scan-time takes a time"},
        ToolErrorCase{"no such day", {"--scan-time", "1994-02-30T00:00:00Z"}, "--scan-time takes a time"},
        ToolErrorCase{"medium too large", {"--medium", "256"}, "--medium takes a number from 0 to 255"},
        ToolErrorCase{"pixel size not a number", {"--pixel-size", "12,00"}, "--pixel-size takes micrometres"},
        ToolErrorCase{"format version major", {"--format-version", "1.0"}, "the major number is the signature's"},
        ToolErrorCase{"level too high", {"--level", "6"}, "--level takes a number from 1 to 5"}),
    test::CaseName());

} // namespace
} // namespace mivo
