// The metadata in written files: every field read back by libexif, libtiff, libpng and
// libxml2, and by ExifTool where it is installed; hostile text escaped and valid; blank
// metadata changing no byte.
#include "CaseNames.h"
#include "ColourProfiles.h"
#include "ImageFormat.h"
#include "ImageMetadata.h"
#include "ImageReadBack.h"
#include "MetadataReadBack.h"
#include "PackWriter.h"
#include "TempFolder.h"

#include "DecodeDriver.h"
#include "DibView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo {
namespace {

using Properties = std::map<std::string, std::string>;

constexpr int32_t kW = 24;
constexpr int32_t kH = 16;
constexpr int64_t kJune1994 = 771683696;   // 1994-06-15T12:34:56Z
constexpr int64_t kJanuary1995 = 789015845; // 1995-01-02T03:04:05Z
// The three UTF-8 bytes of U+FFFD. Expected XMP text holds it wherever a character or byte cannot
// be kept, while expected EXIF text has a question mark in the same place.
const std::string kReplacement = "\xEF\xBF\xBD";

// The values here are mirrored by hand in FullXmp and FullExif, and tests compare whole maps, so a
// field changed or added here needs the same change there.
ImageMetadata FullMetadata()
{
    ImageMetadata m;
    m.scanTime = kJune1994;
    m.modificationTime = kJanuary1995;
    m.medium = 1;
    m.film = "KODAK EKTACHROME 100";
    m.scannerMake = "ACME Imaging";
    m.scannerModel = "FilmScan 2000";
    m.firmwareVersion = "1.04";
    m.firmwareDate = "06/01/94";
    m.serialNumber = "SN-000123";
    // Together with the level this gives the resolution: 25400 / 12.00 = 2116.67 pixels per inch
    // at 16Base, and a quarter of that, 529.17, at Base.
    m.pixelSize = 12.00;
    m.workstation = "Imaging Workstation 3";
    m.photofinisher = "Corner Photo Lab";
    m.sceneBalanceRevision = VersionNumber{3, 0};
    // Zero is a real command, expected in the XMP as "neutral and colour balance on", so it must
    // not be taken for a field left unset.
    m.sceneBalanceCommand = 0;
    m.specificationVersion = VersionNumber{0, 6};
    m.authoringRelease = VersionNumber{2, 1};
    m.sourcePack = "IMG0001.PCD";
    m.sourceDisc = "holiday.iso";
    m.sourceDiscPath = "PHOTO_CD/IMAGES/IMG0001.PCD";
    m.software = SoftwareName();
    m.level = kLevel16Base;
    return m;
}

// The scan time is expected in both xmp:CreateDate and exif:DateTimeDigitized, the modification
// time only in pcd:PackModifyDate. Neither level nor colour tag has a part in it, so cases at
// different levels share this map.
Properties FullXmp()
{
    return {
        {"xmp:CreateDate", "1994-06-15T12:34:56Z"},
        {"xmp:CreatorTool", SoftwareName()},
        {"exif:DateTimeDigitized", "1994-06-15T12:34:56Z"},
        {"tiff:Make", "ACME Imaging"},
        {"tiff:Model", "FilmScan 2000"},
        {"pcd:Film", "KODAK EKTACHROME 100"},
        {"pcd:Medium", "colour reversal"},
        {"pcd:ScannerFirmwareVersion", "1.04"},
        {"pcd:ScannerFirmwareDate", "06/01/94"},
        {"pcd:ScannerSerialNumber", "SN-000123"},
        {"pcd:ScannerPixelSize", "12.00"},
        {"pcd:Workstation", "Imaging Workstation 3"},
        {"pcd:Photofinisher", "Corner Photo Lab"},
        {"pcd:SceneBalanceRevision", "3.0"},
        {"pcd:SceneBalanceCommand", "neutral and colour balance on"},
        {"pcd:SpecificationVersion", "0.6"},
        {"pcd:AuthoringSoftwareRelease", "2.1"},
        {"pcd:PackModifyDate", "1995-01-02T03:04:05Z"},
        {"pcd:SourcePack", "IMG0001.PCD"},
        {"pcd:SourceDisc", "holiday.iso"},
        {"pcd:SourceDiscPath", "PHOTO_CD/IMAGES/IMG0001.PCD"},
    };
}

// Only the colour space and the resolution depend on how a picture is written, so they are
// parameters. The EXIF time carries no zone of its own, hence the separate offset of +00:00. The
// workstation, film, serial number and source names are expected in the XMP alone.
test::ExifFields FullExif(const std::string& colorSpace, const std::string& ppi)
{
    return {
        {"IFD0:Make", "ACME Imaging"},
        {"IFD0:Model", "FilmScan 2000"},
        {"IFD0:Software", SoftwareName()},
        {"IFD0:Orientation", "1"},
        {"IFD0:XResolution", ppi},
        {"IFD0:YResolution", ppi},
        {"IFD0:ResolutionUnit", "2"},
        {"Exif:ExifVersion", "0231"},
        {"Exif:FlashpixVersion", "0100"},
        {"Exif:DateTimeDigitized", "1994:06:15 12:34:56"},
        {"Exif:OffsetTimeDigitized", "+00:00"},
        {"Exif:ColorSpace", colorSpace},
        {"Exif:FileSource", "1"},
    };
}

// Text from a disc at its worst: the specials of XML and JSON, controls, what is already
// U+FFFD, bytes that are not UTF-8 at all, a field filled to its last byte.
ImageMetadata HostileMetadata()
{
    ImageMetadata m;
    // The epoch itself is a valid time: it must be written as 1970-01-01T00:00:00Z, not dropped as
    // a missing value.
    m.scanTime = 0;
    m.medium = 2;
    m.film = "<film & \"co\">'s \\ C:\\film";
    // Holds a two-byte character and a U+FFFD that is already there. Both pass into the XMP
    // unchanged, and each becomes a single question mark in EXIF, one per character and not one
    // per byte.
    m.scannerMake = "Caf\xC3\xA9 <&>\"' \xEF\xBF\xBD";
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the \x01 escape. The lone \x9B is a continuation byte with nothing before it, so it is
    // malformed and not a control character.
    m.scannerModel = "Mod\x01" "el\x7F\x1B[0m\x9B";
    // XML would allow a tab and a newline, but the expected text has U+FFFD for both, so controls
    // are replaced even where the packet would stay well-formed with them.
    m.firmwareVersion = "\t1.0\n";
    // Three kinds of bad UTF-8: a byte that no sequence can hold, a lead byte followed by a plain
    // "(", which must survive, and an encoded surrogate, which gives three replacements, one for
    // each byte.
    m.serialNumber = "SN\xFF\xC3(\xED\xA0\x80";
    m.pixelSize = 6.35;
    // Would close the element, a CDATA section and the packet if written unescaped. The "&amp;" is
    // literal text too and has to come back as those five characters, not as a bare ampersand.
    m.photofinisher = "</rdf:Description>]]><!-- & --><?xpacket end=\"w\"?>&amp;XYZ";
    // U+FFFE and U+FFFF are correctly encoded UTF-8, yet XML forbids them. Each therefore gives
    // one replacement for its three bytes, unlike a malformed sequence.
    m.workstation = "\xEF\xBF\xBE\xEF\xBF\xBF end";
    m.sourcePack = "a\"b'c&d.pcd";
    m.sourceDisc = "disc <1>.iso";
    m.software = "Mivo \"test\"";
    m.level = kLevel64Base;
    return m;
}

// The text as it stands after libxml2 has resolved the entities, so markup characters appear
// plainly. The firmware date was not set in HostileMetadata, and no property for it may appear.
Properties HostileXmp()
{
    const std::string& r = kReplacement;
    return {
        {"xmp:CreateDate", "1970-01-01T00:00:00Z"},
        {"xmp:CreatorTool", "Mivo \"test\""},
        {"exif:DateTimeDigitized", "1970-01-01T00:00:00Z"},
        {"tiff:Make", "Caf\xC3\xA9 <&>\"' " + r},
        {"tiff:Model", "Mod" + r + "el" + r + r + "[0m" + r},
        {"pcd:Film", "<film & \"co\">'s \\ C:\\film"},
        {"pcd:Medium", "colour hard copy"},
        {"pcd:ScannerFirmwareVersion", r + "1.0" + r},
        {"pcd:ScannerSerialNumber", "SN" + r + r + "(" + r + r + r},
        {"pcd:ScannerPixelSize", "6.35"},
        {"pcd:Photofinisher", "</rdf:Description>]]><!-- & --><?xpacket end=\"w\"?>&amp;XYZ"},
        {"pcd:Workstation", r + r + " end"},
        {"pcd:SourcePack", "a\"b'c&d.pcd"},
        {"pcd:SourceDisc", "disc <1>.iso"},
    };
}

// EXIF text is plain ASCII, so markup characters stay as they are and everything else becomes a
// question mark. The model shows it: "Mod", one mark for \x01, "el", two for \x7F and \x1B, "[0m",
// one for \x9B.
test::ExifFields HostileExif()
{
    return {
        {"IFD0:Make", "Caf? <&>\"' ?"},
        {"IFD0:Model", "Mod?el??[0m?"},
        {"IFD0:Software", "Mivo \"test\""},
        {"IFD0:Orientation", "1"},
        {"IFD0:XResolution", "8000.00"}, // 25400 / 6.35 x 2
        {"IFD0:YResolution", "8000.00"},
        {"IFD0:ResolutionUnit", "2"},
        {"Exif:ExifVersion", "0231"},
        {"Exif:FlashpixVersion", "0100"},
        {"Exif:DateTimeDigitized", "1970:01:01 00:00:00"},
        {"Exif:OffsetTimeDigitized", "+00:00"},
        {"Exif:ColorSpace", "1"},
        {"Exif:FileSource", "2"}, // a reflection print scanner
    };
}

// The scan time alone: no scanner, no resolution, no file source.
ImageMetadata ScanTimeOnly()
{
    // With no pixel size the level yields no resolution, and with no medium there is no
    // FileSource. The source pack is set to show that it reaches the XMP once another field makes
    // the metadata worth writing.
    ImageMetadata m;
    m.scanTime = kJune1994;
    m.software = SoftwareName();
    m.sourcePack = "IMG0002.PCD";
    m.level = kLevelBase;
    return m;
}

// Codes the tables have no meaning for, and a synthetic picture, which no scanner made.
ImageMetadata UnknownCodes(int medium)
{
    // Sets neither software nor scan time, so the expected maps have no Software, CreatorTool or
    // date. Unknown codes are still shown, with their number, as in "unknown (9)", and revision
    // 0.0 counts as present.
    ImageMetadata m;
    m.medium = medium;
    m.sceneBalanceCommand = 9;
    m.sceneBalanceRevision = VersionNumber{0, 0};
    m.pixelSize = 12.00;
    m.level = kLevelBase;
    return m;
}

// One row of the table: what is written, how, and what must be read back from it. The rows are
// built by position in MetadataCases, so the order of the fields matters there.
struct MetadataCase {
    std::string name;
    ImageMetadata metadata;
    ColourTag tag;
    SampleDepth depth;
    std::vector<ImageFormat> formats;
    // The fields common to the case's formats; MetadataFiles::Expected adds what a JPEG or a TIFF
    // has besides.
    test::ExifFields exif;
    Properties xmp;
    int64_t pngPixelsPerMetre; // -1: no pHYs
    int jfifDensity;           // 0: none
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failed case, where
// it would otherwise dump the object's bytes.
void PrintTo(const MetadataCase& c, std::ostream* os)
{
    *os << c.name;
}

// BMP is left out, as it carries no metadata; the Outputs tests check that it stays unchanged.
const std::vector<ImageFormat> kAllFormats = {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff};

std::vector<MetadataCase> MetadataCases()
{
    // Linear samples are declared as 65535, EXIF's value for an uncalibrated colour space, since
    // EXIF has no code for linear light. The resolution is that of Base: 25400 / 12 / 4 = 529.17.
    test::ExifFields linear = FullExif("65535", "529.17");
    test::ExifFields timeOnly = {
        {"IFD0:Software", SoftwareName()},
        {"IFD0:Orientation", "1"},
        {"Exif:ExifVersion", "0231"},
        {"Exif:FlashpixVersion", "0100"},
        {"Exif:DateTimeDigitized", "1994:06:15 12:34:56"},
        {"Exif:OffsetTimeDigitized", "+00:00"},
        {"Exif:ColorSpace", "1"},
    };
    // Serves both the unknown medium and the synthetic one: in either case no FileSource is
    // expected, because no known kind of scanner can be named.
    test::ExifFields codes = {
        {"IFD0:Orientation", "1"},
        {"IFD0:XResolution", "529.17"},
        {"IFD0:YResolution", "529.17"},
        {"IFD0:ResolutionUnit", "2"},
        {"Exif:ExifVersion", "0231"},
        {"Exif:FlashpixVersion", "0100"},
        {"Exif:ColorSpace", "1"},
    };
    Properties codesXmp = {{"pcd:SceneBalanceCommand", "unknown (9)"},
                           {"pcd:SceneBalanceRevision", "0.0"},
                           {"pcd:ScannerPixelSize", "12.00"}};
    // The two cases differ only in the medium: code 8 has a name, while code 42 is shown by its
    // number.
    Properties synthetic = codesXmp;
    synthetic["pcd:Medium"] = "synthetic image";
    codesXmp["pcd:Medium"] = "unknown (42)";
    // The pixels per metre are rounded from the exact value, not from the rounded dots per inch:
    // 1000000 / 12 = 83333.33 gives 83333 at 16Base, and 1000000 / 6.35 x 2 = 314960.6 gives
    // 314961 at 64Base. JFIF's density is a whole number as well, so 2116.67 becomes 2117.
    return {
        {"Display at 16Base", FullMetadata(), ColourTag::Srgb, SampleDepth::Eight, kAllFormats,
         FullExif("1", "2116.67"), FullXmp(), 83333, 2117},
        {"Linear at Base", [] { ImageMetadata m = FullMetadata(); m.level = kLevelBase; return m; }(),
         ColourTag::LinearRec709, SampleDepth::Sixteen, {ImageFormat::Png, ImageFormat::Tiff}, linear, FullXmp(), 20833,
         0},
        {"Hostile text at 64Base", HostileMetadata(), ColourTag::Srgb, SampleDepth::Eight, kAllFormats, HostileExif(),
         HostileXmp(), 314961, 8000},
        {"Scan time alone", ScanTimeOnly(), ColourTag::Srgb, SampleDepth::Eight, kAllFormats, timeOnly,
         {{"xmp:CreateDate", "1994-06-15T12:34:56Z"},
          {"xmp:CreatorTool", SoftwareName()},
          {"exif:DateTimeDigitized", "1994-06-15T12:34:56Z"},
          {"pcd:SourcePack", "IMG0002.PCD"}},
         -1, 0},
        {"Unknown codes", UnknownCodes(42), ColourTag::Srgb, SampleDepth::Eight, kAllFormats, codes, codesXmp, 20833,
         529},
        {"Synthetic image", UnknownCodes(8), ColourTag::Srgb, SampleDepth::Eight, kAllFormats, codes, synthetic, 20833,
         529},
    };
}

// Samples that vary, of either depth.
std::vector<uint16_t> Samples(SampleDepth depth)
{
    std::vector<uint16_t> s(static_cast<size_t>(kW) * kH * 3);
    // Sixteen-bit values wrap on the cast: sample 675 is 65475 and sample 676 is 36. Eight-bit
    // values are cut to their low byte, so both depths run through their range more than once.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<uint16_t>(depth == SampleDepth::Sixteen ? 97 * i : (7 * i) & 0xFF);
    // Eight-bit samples are packed two to an element, so that one vector type can serve both
    // depths: 1152 samples take 576 elements. The size is rounded up to leave room for an odd
    // count. The vector does not tell which form it holds, so it must be passed on with its depth.
    if (depth == SampleDepth::Eight) {
        std::vector<uint16_t> bytes((s.size() + 1) / 2);
        for (size_t i = 0; i < s.size(); ++i)
            reinterpret_cast<uint8_t*>(bytes.data())[i] = static_cast<uint8_t>(s[i]);
        return bytes;
    }
    return s;
}

class MetadataFolder : public test::TempFolder {
protected:
    // Returns the path even after a failure, because the fatal assertions cannot be used in a
    // function that returns a value. The file object is gone by the time the caller opens the
    // path. Writing again with the same name and format reuses the path, so tests that compare two
    // files give two names.
    std::string Write(ImageFormat format, const OutputPicture& picture, const std::string& name = "out")
    {
        const std::string path = Path(name + std::string(FormatExtension(format)));
        FileError error;
        auto out = OutputFile::Create(path, error);
        EXPECT_TRUE(out) << error.Describe();
        std::vector<uint8_t> rows;
        // The test of out comes first, so that a file that could not be created is reported and
        // not dereferenced.
        EXPECT_TRUE(out && WriteImage(*out, format, picture, WriteOptions{}, rows, error)) << error.Describe();
        return path;
    }

    // The case's picture, with its metadata or without.
    std::string Write(ImageFormat format, const MetadataCase& c, bool withMetadata = true)
    {
        // The picture gets a bare pointer to the samples, so they are kept in a member that
        // outlives the call. Each call replaces them, which ends the use of an earlier picture.
        m_samples = Samples(c.depth);
        OutputPicture picture{PictureRows::OfRgb(m_samples.data(), kW, kH, c.depth), c.tag};
        picture.metadata = withMetadata ? &c.metadata : nullptr;
        // A separate name for the file without metadata lets Expected write it without replacing
        // the one under test.
        return Write(format, picture, withMetadata ? "out" : "bare");
    }

    std::vector<uint16_t> m_samples;
};

test::FileMetadata ReadMetadata(ImageFormat format, const std::string& path)
{
    // There is no default, so a compiler can warn when a format is added. BMP falls through to an
    // empty result whose read flag is false.
    switch (format) {
    case ImageFormat::Png: return test::ReadPngMetadata(path);
    case ImageFormat::Jpeg: return test::ReadJpegMetadata(path);
    case ImageFormat::Tiff: return test::ReadTiffMetadata(path);
    case ImageFormat::Bmp: break;
    }
    return {};
}

class MetadataFiles : public MetadataFolder, public ::testing::WithParamInterface<MetadataCase> {
protected:
    // What the file's EXIF holds beside the case's fields: a JPEG names its compressed
    // picture; a TIFF keeps the fields it has without metadata (its orientation) unless
    // the metadata says otherwise.
    test::ExifFields Expected(ImageFormat format)
    {
        const MetadataCase& c = GetParam();
        test::ExifFields fields = c.exif;
        if (format == ImageFormat::Jpeg) {
            // The values are those of the EXIF standard for a JPEG's YCbCr data: centred chroma,
            // and the components Y, Cb, Cr and none.
            fields["IFD0:YCbCrPositioning"] = "1";
            fields["Exif:ComponentsConfiguration"] = "1 2 3 0";
            fields["Exif:PixelXDimension"] = std::to_string(kW);
            fields["Exif:PixelYDimension"] = std::to_string(kH);
        }
        if (format == ImageFormat::Tiff) {
            // The TIFF's own fields are taken from a real file and not listed here. That file must
            // have no EXIF directory, which shows that the directory comes with the metadata
            // alone.
            const test::FileMetadata bare = test::ReadTiffMetadata(Write(format, c, false));
            EXPECT_FALSE(bare.hasExif);
            // merge inserts only keys that are not there yet, so the case's values win over those
            // of the bare file. It moves entries out of its source, hence the copy of the const
            // map.
            fields.merge(test::ExifFields(bare.exif));
        }
        return fields;
    }
};

TEST_P(MetadataFiles, EveryFieldReadsBack)
{
    const MetadataCase& c = GetParam();
    for (ImageFormat format : c.formats) {
        SCOPED_TRACE(FormatExtension(format));
        const std::string path = Write(format, c);
        const test::FileMetadata back = ReadMetadata(format, path);
        ASSERT_TRUE(back.read);
        EXPECT_TRUE(back.hasExif);
        // Whole maps are compared, so a field too many fails just as a missing or wrong one does.
        EXPECT_EQ(back.exif, Expected(format));
        const std::optional<Properties> xmp = test::ParseXmp(back.xmp);
        ASSERT_TRUE(xmp) << "not well-formed:\n" << back.xmp;
        EXPECT_EQ(*xmp, c.xmp) << back.xmp;
        // PNG and JPEG state the resolution a second time outside EXIF. In a TIFF the resolution
        // tags are in IFD0 itself, so the comparison above has covered them.
        if (format == ImageFormat::Png) {
            EXPECT_EQ(back.pngPixelsPerMetre, c.pngPixelsPerMetre);
        } else if (format == ImageFormat::Jpeg) {
            EXPECT_EQ(back.jfifDensity, c.jfifDensity);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MetadataFiles, ::testing::ValuesIn(MetadataCases()), test::CaseName{});

// ExifTool's names for what the libraries read: its group names, its own form of XMP
// dates, and names of its own for some EXIF fields (the time of digitising is its
// CreateDate).
std::map<std::string, std::string> ExifToolNames(const test::ExifFields& exif, const Properties& xmp)
{
    // Only these names differ. Other EXIF fields change just their group, "Exif:ColorSpace" to
    // "ExifIFD:ColorSpace", IFD0 keys stay, and XMP keys gain a prefix, "tiff:Make" to
    // "XMP-tiff:Make".
    static const std::map<std::string, std::string> kRenamed = {
        {"Exif:DateTimeDigitized", "ExifIFD:CreateDate"},
        {"Exif:PixelXDimension", "ExifIFD:ExifImageWidth"},
        {"Exif:PixelYDimension", "ExifIFD:ExifImageHeight"},
    };
    std::map<std::string, std::string> names;
    for (const auto& [key, value] : exif) {
        if (const auto renamed = kRenamed.find(key); renamed != kRenamed.end())
            names[renamed->second] = value;
        else if (key.starts_with("Exif:"))
            names["ExifIFD:" + key.substr(5)] = value;
        else
            names[key] = value;
    }
    for (const auto& [key, value] : xmp) {
        std::string shown = value;
        // "1994-06-15T12:34:56Z" shows as "1994:06:15 12:34:56Z".
        if (shown.size() == 20 && shown[4] == '-' && shown[10] == 'T' && shown.back() == 'Z') {
            shown[4] = shown[7] = ':';
            shown[10] = ' ';
        }
        names["XMP-" + key] = shown;
    }
    return names;
}

// The expected resolutions are rounded to two places while ExifTool gives more, so these two are
// compared as numbers and not as text.
bool IsResolution(const std::string& key)
{
    return key == "IFD0:XResolution" || key == "IFD0:YResolution";
}

TEST_P(MetadataFiles, ExifToolShowsTheSameValues)
{
    const MetadataCase& c = GetParam();
    for (ImageFormat format : c.formats) {
        SCOPED_TRACE(FormatExtension(format));
        const std::string path = Write(format, c);
        const std::optional<std::map<std::string, std::string>> shown = test::ExifToolReading(path);
        if (!shown)
            GTEST_SKIP() << "exiftool is not installed";
        // The message is evaluated only when the check fails, and then the key exists, so at()
        // does not throw for a file without a warning.
        EXPECT_EQ(shown->count("ExifTool:Warning"), 0u) << shown->at("ExifTool:Warning");
        // The time is that of the scan. When the photograph was taken is not known, and no file
        // may claim it.
        EXPECT_EQ(shown->count("ExifIFD:DateTimeOriginal"), 0u);
        // Looks up just the expected keys, since ExifTool also reports tags of the file and its
        // format that the libraries' maps do not have.
        for (const auto& [key, value] : ExifToolNames(Expected(format), c.xmp)) {
            const auto found = shown->find(key);
            ASSERT_NE(found, shown->end()) << key;
            if (IsResolution(key)) {
                // Half of the last expected place: 529.17 against 529.1667 is off by 0.0033.
                EXPECT_NEAR(std::stod(found->second), std::stod(value), 0.005) << key;
            } else {
                EXPECT_EQ(found->second, value) << key;
            }
        }
    }
}

// --- Every kind of output -------------------------------------------------------------

enum class Source { Rows8, Rows16, Float, Planes, Bitmap };

struct OutputCase {
    std::string name;
    ImageFormat format;
    Source source;
    ColourTag tag;
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the same metadata through each way a picture can reach the writer. The members hold the
// pixels that the picture merely points to, so they must live until the write is done.
class Outputs : public MetadataFolder, public ::testing::WithParamInterface<OutputCase> {
protected:
    // The picture of the case, with the metadata given.
    std::string WriteCase(const ImageMetadata* metadata, const std::string& name)
    {
        const OutputCase& c = GetParam();
        OutputPicture picture{};
        switch (c.source) {
        case Source::Rows8:
        case Source::Rows16: {
            const SampleDepth depth = c.source == Source::Rows8 ? SampleDepth::Eight : SampleDepth::Sixteen;
            m_samples = Samples(depth);
            picture = {PictureRows::OfRgb(m_samples.data(), kW, kH, depth), c.tag};
            break;
        }
        case Source::Float:
            m_floats.assign(static_cast<size_t>(kW) * kH * 3, 0.25f);
            picture = {PictureRows::OfRgb(m_floats.data(), kW, kH, SampleDepth::Float), c.tag};
            break;
        case Source::Planes:
            m_photo = testpack::MakePhotoPlanes(kLevelBase16, 5);
            // Points into m_photo.bytes, so m_photo has to be filled first and left alone until
            // the file is written.
            m_planes = {m_photo.bytes.data(), static_cast<int32_t>(m_photo.bytes.size()), 0, m_photo.width,
                        m_photo.height, m_photo.width, m_photo.height};
            // The row pointer is null with a stride of 0: the pixels are given by the planes, and
            // the rows only state the size. That size is the planes' own, not kW by kH.
            picture = {PictureRows{m_planes.width, m_planes.height, SampleDepth::Eight, true, nullptr, 0}, c.tag,
                       nullptr, &m_planes};
            break;
        case Source::Bitmap:
            m_dibBytes = test::MakeGradientDib(kW, kH);
            // The view is made over m_dibBytes, and the picture then takes the address of the
            // view, so both are members.
            m_dib = DibView::Of(m_dibBytes.data(), static_cast<int32_t>(m_dibBytes.size()));
            EXPECT_TRUE(m_dib);
            picture = {PictureRows::OfDib(*m_dib), c.tag, &*m_dib};
            break;
        }
        // Set after the switch because the cases assign the whole picture, which would clear it.
        picture.metadata = metadata;
        return Write(c.format, picture, name);
    }

    std::vector<float> m_floats;
    testpack::Planes m_photo;
    LevelPlanes m_planes;
    std::vector<uint8_t> m_dibBytes;
    std::optional<DibView> m_dib;
};

// A pack with a blank block: what goes along with its fields is there, none of them is.
ImageMetadata BlankMetadata()
{
    ImageMetadata m;
    m.software = SoftwareName();
    m.sourcePack = "IMG0001.PCD";
    m.sourceDisc = "blank.iso";
    // A level without a pixel size gives no resolution, so it does not stop the metadata from
    // being blank.
    m.level = kLevel16Base;
    return m;
}

TEST_P(Outputs, BlankMetadataChangesNoByte)
{
    const ImageMetadata blank = BlankMetadata();
    // Makes sure the comparison is about blank metadata; were one of these fields to count, the
    // two files could rightly differ.
    ASSERT_TRUE(blank.Blank());
    const std::vector<uint8_t> without = test::ReadFileBytes(WriteCase(nullptr, "without"));
    // Two files that could not be read would otherwise compare as equal.
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(test::ReadFileBytes(WriteCase(&blank, "blank")), without);
}

TEST_P(Outputs, MetadataGoesIntoAllButBmp)
{
    const OutputCase& c = GetParam();
    const ImageMetadata full = FullMetadata();
    const std::string path = WriteCase(&full, "full");
    if (c.format == ImageFormat::Bmp) {
        // For a BMP even full metadata has to leave the bytes as they are without any.
        EXPECT_EQ(test::ReadFileBytes(path), test::ReadFileBytes(WriteCase(nullptr, "without")));
        return;
    }
    const test::FileMetadata back = ReadMetadata(c.format, path);
    ASSERT_TRUE(back.hasExif);
    EXPECT_EQ(back.exif.at("IFD0:Make"), "ACME Imaging");
    // The colour space follows the picture's tag and not the metadata: an untagged picture gets no
    // such field, so that the file makes no claim about its colours.
    const auto colorSpace = back.exif.find("Exif:ColorSpace");
    switch (c.tag) {
    case ColourTag::None: EXPECT_EQ(colorSpace, back.exif.end()); break;
    case ColourTag::Srgb: EXPECT_EQ(colorSpace->second, "1"); break;
    case ColourTag::LinearRec709: EXPECT_EQ(colorSpace->second, "65535"); break;
    }
    // ParseXmp returns an optional, and an empty one is unequal to any map, so a packet that is
    // not well-formed fails here too.
    EXPECT_EQ(test::ParseXmp(back.xmp), FullXmp());
}

// The two PNGs of a bitmap differ only in their tag, which decides whether a ColorSpace field is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Outputs,
    ::testing::Values(OutputCase{"PNG of display rows", ImageFormat::Png, Source::Rows8, ColourTag::Srgb},
                      OutputCase{"PNG of linear rows", ImageFormat::Png, Source::Rows16, ColourTag::LinearRec709},
                      OutputCase{"PNG made from planes", ImageFormat::Png, Source::Planes, ColourTag::Srgb},
                      OutputCase{"PNG of a bitmap", ImageFormat::Png, Source::Bitmap, ColourTag::Srgb},
                      OutputCase{"PNG of a bitmap untagged", ImageFormat::Png, Source::Bitmap, ColourTag::None},
                      OutputCase{"JPEG of a bitmap", ImageFormat::Jpeg, Source::Bitmap, ColourTag::Srgb},
                      OutputCase{"TIFF of a bitmap", ImageFormat::Tiff, Source::Bitmap, ColourTag::Srgb},
                      OutputCase{"TIFF of linear rows", ImageFormat::Tiff, Source::Rows16, ColourTag::LinearRec709},
                      OutputCase{"TIFF of float rows", ImageFormat::Tiff, Source::Float, ColourTag::LinearRec709},
                      OutputCase{"BMP", ImageFormat::Bmp, Source::Bitmap, ColourTag::None}),
    test::CaseName{});

// --- The sidecar and the values -------------------------------------------------------

TEST_F(MetadataFolder, SidecarHoldsThePacketBare)
{
    const std::string path = Path("out.xmp");
    FileError error;
    auto out = OutputFile::Create(path, error);
    ASSERT_TRUE(out) << error.Describe();
    ASSERT_TRUE(WriteXmpSidecar(*out, FullMetadata(), error)) << error.Describe();
    // The output file is still open to its owner here, so this also relies on the whole packet
    // being at its path once WriteXmpSidecar has returned.
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // A sidecar starts straight with the element, without the xpacket instruction that wraps an
    // embedded packet.
    EXPECT_TRUE(text.starts_with("<x:xmpmeta")) << text;
    EXPECT_EQ(test::ParseXmp(text), FullXmp());
    // The test is not skipped without ExifTool, as the checks above have already run by then.
    if (const auto shown = test::ExifToolReading(path)) {
        EXPECT_EQ(shown->count("ExifTool:Warning"), 0u);
        for (const auto& [key, value] : ExifToolNames({}, FullXmp()))
            EXPECT_EQ(shown->count(key) ? shown->at(key) : "<missing>", value) << key;
    }
}

TEST_F(MetadataFolder, BlankMetadataWritesNoSidecar)
{
    {
        // The inner block ends the life of the output file before the folder is listed. Having
        // nothing to write counts as success, but neither an empty file nor a temporary one may
        // remain.
        FileError error;
        auto out = OutputFile::Create(Path("out.xmp"), error);
        ASSERT_TRUE(out) << error.Describe();
        EXPECT_TRUE(WriteXmpSidecar(*out, BlankMetadata(), error)) << error.Describe();
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// The pixels per inch of each level from the scanner's pixel size; none without either.
TEST(MetadataValues, ResolutionOfEachLevel)
{
    struct Case {
        std::optional<double> pixelSize;
        ResolutionLevel level;
        std::optional<double> perInch;
    };
    // Each level doubles the one before: 25400 / 12 = 2116.67 at 16Base gives 132.29 at Base/16
    // and 1058.33 at 4Base, and 25400 / 99.99 x 2 = 508.05 at 64Base. A pixel size of zero, which
    // would divide by zero, and the levels 0 and 7 must give no resolution.
    for (const Case& c : {Case{12.00, kLevelBase16, 132.2917}, Case{12.00, kLevelBase4, 264.5833},
                          Case{12.00, kLevel4Base, 1058.3333}, Case{11.99, kLevel16Base, 2118.4320},
                          Case{99.99, kLevel64Base, 508.0508}, Case{std::nullopt, kLevel16Base, std::nullopt},
                          Case{0.0, kLevel16Base, std::nullopt}, Case{12.00, 0, std::nullopt},
                          Case{12.00, 7, std::nullopt}}) {
        ImageMetadata m;
        m.pixelSize = c.pixelSize;
        m.level = c.level;
        const std::optional<Resolution> r = LevelResolution(m);
        SCOPED_TRACE(testing::Message() << c.pixelSize.value_or(-1) << " um at level " << c.level);
        ASSERT_EQ(r.has_value(), c.perInch.has_value());
        if (r) {
            EXPECT_NEAR(r->PerInch(), *c.perInch, 0.0001);
        }
    }
}

TEST(MetadataValues, TimesInBothForms)
{
    struct Case {
        int64_t seconds;
        std::string exif, xmp;
    };
    // The edges of the range: the leap day of a century year, the largest unsigned 32-bit count,
    // and the last second with a four-digit year. One second later, or one before 1970, both forms
    // are empty strings.
    for (const Case& c : {Case{0, "1970:01:01 00:00:00", "1970-01-01T00:00:00Z"},
                          Case{951868799, "2000:02:29 23:59:59", "2000-02-29T23:59:59Z"},
                          Case{4294967295, "2106:02:07 06:28:15", "2106-02-07T06:28:15Z"},
                          Case{253402300799, "9999:12:31 23:59:59", "9999-12-31T23:59:59Z"},
                          Case{253402300800, "", ""}, Case{-1, "", ""}}) {
        EXPECT_EQ(ExifTime(c.seconds), c.exif) << c.seconds;
        EXPECT_EQ(XmpTime(c.seconds), c.xmp) << c.seconds;
    }
}

// Each malformed sequence gives U+FFFD for the bytes up to where it went wrong.
TEST(MetadataValues, TextForExifAndXml)
{
    const std::string r = kReplacement;
    struct Case {
        std::string in, exif, xml;
    };
    // Going by these values, each byte of a malformed sequence is replaced on its own: \xE2\x82
    // gives two marks, the overlong pair two, the four bytes past the limit four. A valid
    // character gives EXIF one mark whatever its length. The string with a NUL needs its length
    // stated, or it would end at "a".
    for (const Case& c : {Case{"plain 1.0", "plain 1.0", "plain 1.0"},
                          Case{"\xF0\x9F\x98\x80!", "?!", "\xF0\x9F\x98\x80!"},
                          Case{"\xC0\xAF", "??", r + r},             // overlong
                          Case{"\xF4\x90\x80\x80", "????", r + r + r + r}, // past U+10FFFF
                          Case{"\xE2\x82", "??", r + r},             // cut short
                          Case{std::string("a\0b", 3), "a?b", "a" + r + "b"},
                          Case{"\xC2\x85 \xC2\xA0", "? ?", r + " \xC2\xA0"}}) { // C1 NEL, no-break space
        EXPECT_EQ(ExifAscii(c.in), c.exif) << c.in;
        EXPECT_EQ(XmlText(c.in), c.xml) << c.in;
    }
}

} // namespace
} // namespace mivo
