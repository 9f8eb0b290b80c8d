// The information block through mivo-convert: in the outputs as EXIF and XMP, in
// sidecars, and in what --info and --info --json print.
#include "ConvertRunner.h"
#include "DiscImages.h"
#include "ImageReadBack.h"
#include "InfoBlock.h"
#include "MetadataReadBack.h"
#include "PackWriter.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// The build's pack with every field of its block filled (see CMakeLists.txt).
std::string InfoPack()
{
    return std::string(MIVO_TEST_PACKS) + "/INFO2.pcd";
}

// An output format that can hold metadata, with the function that reads it back from such a file.
struct FormatCase {
    const char* format;
    const char* extension;
    FileMetadata (*read)(const std::string& path);
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.format;
}

// Each format goes through the same checks: the readers all return a FileMetadata, so the test
// needs no branch for the format.
class MetadataFormat : public ConvertTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MetadataFormat, CarriesTheBlockUnlessToldNot)
{
    const FormatCase& c = GetParam();
    // A filled and a blank pack go through one run, so values of the first that leaked into the
    // second would show up below.
    const RunResult r = Run({"-f", c.format, "-o", "with", InfoPack(), Pack(2, 0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const FileMetadata with = c.read(Path(std::string("with/INFO2") + c.extension));
    // Must stop the test here: at() throws on an absent key, and a file that was not read has
    // none.
    ASSERT_TRUE(with.read);
    EXPECT_EQ(with.exif.at("IFD0:Make"), "ACME Imaging");
    EXPECT_EQ(with.exif.at("IFD0:Model"), "FilmScan 2000");
    EXPECT_EQ(with.exif.at("Exif:DateTimeDigitized"), "1994:06:15 12:34:56");
    // rfind from position 0 looks at the start only, so this asks whether the text begins with
    // "Mivo " and leaves the version after it open.
    EXPECT_EQ(with.exif.at("IFD0:Software").rfind("Mivo ", 0), 0u);
    // 12.00 µm at 16Base is 25400 / 12 pixels per inch; Base/4, three levels below, an eighth.
    EXPECT_EQ(with.exif.at("IFD0:XResolution"), "264.58");
    const auto xmp = ParseXmp(with.xmp);
    ASSERT_TRUE(xmp) << with.xmp;
    // The bare file name, although the pack was given by its full path.
    EXPECT_EQ(xmp->at("pcd:SourcePack"), "INFO2.pcd");
    EXPECT_EQ(xmp->count("pcd:SourceDisc"), 0u);
    // The quotes here, and the <, & and > of the photofinisher, have to be escaped in the XML; the
    // parsed values must come back as they were in the block.
    EXPECT_EQ(xmp->at("pcd:Film"), "EKTACHROME \"100\"");
    EXPECT_EQ(xmp->at("pcd:Photofinisher"), "Lab <&> Co");
    EXPECT_EQ(xmp->at("pcd:Medium"), "colour reversal");
    EXPECT_EQ(xmp->at("pcd:SceneBalanceRevision"), "1.0");
    EXPECT_EQ(xmp->at("xmp:CreateDate"), "1994-06-15T12:34:56Z");

    // A blank block, and --no-metadata, give files without any.
    const FileMetadata blank = c.read(Path(std::string("with/L2O0") + c.extension));
    // Checked first, so that a file the reader could not make out does not pass as one without
    // metadata.
    ASSERT_TRUE(blank.read);
    EXPECT_FALSE(blank.hasExif);
    EXPECT_EQ(blank.xmp, "");
    const RunResult off = Run({"-f", c.format, "-o", "without", "--no-metadata", InfoPack()});
    ASSERT_EQ(off.exitCode, 0) << off.err;
    const FileMetadata without = c.read(Path(std::string("without/INFO2") + c.extension));
    ASSERT_TRUE(without.read);
    EXPECT_FALSE(without.hasExif);
    EXPECT_EQ(without.xmp, "");
}

// The case names become part of the test names, which may hold letters, digits and underscores
// only; the format names fit as they are.
INSTANTIATE_TEST_SUITE_P(Formats, MetadataFormat,
                         ::testing::Values(FormatCase{"png", ".png", ReadPngMetadata},
                                           FormatCase{"jpeg", ".jpg", ReadJpegMetadata},
                                           FormatCase{"tiff", ".tif", ReadTiffMetadata}),
                         [](const auto& p) { return std::string(p.param.format); });

// A file that cannot be opened gives an empty string, the same as an empty file, and the
// comparison or parse that follows then fails.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// BMP carries none, so its sidecar is the one place the block goes; a blank pack gets none.
TEST_F(ConvertTest, SidecarBesideEachOutputIsAnOutputToo)
{
    // Without -o the outputs go to the folder the program runs in, which is the one Entries lists.
    ASSERT_EQ(Run({"-f", "bmp", "--sidecar", InfoPack(), Pack(1, 0)}).exitCode, 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"INFO2.bmp", "INFO2.bmp.xmp", "L1O0.bmp"}));
    // The sidecar adds .xmp to the whole output name, extension included, so INFO2.bmp and an
    // INFO2.png would each have their own.
    const auto xmp = ParseXmp(ReadText(Path("INFO2.bmp.xmp")));
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->at("pcd:SourcePack"), "INFO2.pcd");
    EXPECT_EQ(xmp->at("tiff:Make"), "ACME Imaging");

    // A sidecar left alone keeps its pack from converting, as an output does.
    fs::remove(Path("INFO2.bmp"));
    // Only the image is gone. The sidecar still there is enough to refuse the pack, as writing it
    // again would replace it.
    const RunResult refused = Run({"-f", "bmp", "--sidecar", InfoPack()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("INFO2.bmp.xmp exists; --overwrite replaces it"), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"-f", "bmp", "--sidecar", "--skip-existing", InfoPack()}).exitCode, 0);
    // The skip covers the whole pack: the image is not written either, though its own name was
    // free.
    EXPECT_FALSE(fs::exists(Path("INFO2.bmp")));
    EXPECT_EQ(Run({"-f", "bmp", "--sidecar", "--overwrite", InfoPack()}).exitCode, 0);
    EXPECT_TRUE(fs::exists(Path("INFO2.bmp")));
    // Overwriting leaves the same three names as the first run did, with nothing extra beside
    // them.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"INFO2.bmp", "INFO2.bmp.xmp", "L1O0.bmp"}));
}

// Each pair is refused with its reason, and not settled by quietly dropping one of the options.
TEST_F(ConvertTest, MetadataOptionsThatExcludeEachOther)
{
    ExpectUsageError({"--no-metadata", "--sidecar", InfoPack()}, "--no-metadata and --sidecar exclude each other");
    ExpectUsageError({"--json", InfoPack()}, "--json applies to --info only");
    ExpectUsageError({"--luma", InfoPack()}, "--luma applies to --info only");
}

// Read from the front alone: no luma without --luma, the fields under the levels.
TEST_F(ConvertTest, InfoListsTheBlockUnderTheLevels)
{
    const RunResult r = Run({"--info", InfoPack(), Pack(1, 0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole text is compared, so the order and the indentation of the fields count. The second
    // pack has a blank block and ends after its level line, without any empty fields. A level up
    // doubles both sides: 192 x 128, then 384 x 256.
    const std::string want = InfoPack() + ": 194560 bytes, levels 1 to 2 (sizes as displayed)\n"
                             "  1  Base/16    192 x 128   orientation 0: as stored\n"
                             "  2  Base/4     384 x 256   orientation 0: as stored\n"
                             "  format version: 0.6\n"
                             "  authoring software release: 2.1\n"
                             "  magnification: 3\n"
                             "  scanned: 1994-06-15T12:34:56Z\n"
                             "  modified: 1995-01-02T03:04:05Z\n"
                             "  medium: colour reversal\n"
                             "  film: EKTACHROME \"100\"\n"
                             "  scanner: ACME Imaging FilmScan 2000\n"
                             "  scanner firmware version: 1.04\n"
                             "  scanner firmware date: 06/01/94\n"
                             "  scanner serial number: SN-123\n"
                             "  scanner pixel size: 12.00 µm\n"
                             "  workstation: PIW 3\n"
                             "  character set: ISO 8859-1\n"
                             "  photofinisher: Lab <&> Co\n"
                             "  scene balance revision: 1.0\n"
                             "  scene balance command: neutral balance only\n" +
                             Pack(1, 0) + ": 45056 bytes, levels 1 to 1 (sizes as displayed)\n" +
                             "  1  Base/16    192 x 128   orientation 0: as stored\n";
    EXPECT_EQ(r.out, want);
}

// python3's reading of a JSON file, as one line per pack of sorted "key=value" pairs;
// nullopt without python3.
std::optional<std::string> PythonReading(const fs::path& json, const fs::path& dir)
{
    // Only a missing python3 gives nullopt. A python3 that fails is reported as text further down,
    // so a broken JSON output cannot turn into a skipped test.
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        return std::nullopt;
    const fs::path out = dir / "reading.txt";
    const std::string script =
        "import json,sys\n"
        "for o in json.load(open(sys.argv[1], encoding='utf-8')):\n"
        "    print(' '.join(k + '=' + (repr(v) if not isinstance(v, str) else v.encode('unicode_escape').decode())"
        " for k, v in sorted(o.items())))\n";
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // on disk before python3 starts.
    std::ofstream(dir / "read.py") << script;
    const std::string command = "python3 '" + (dir / "read.py").string() + "' '" + json.string() + "' > '" +
                                out.string() + "' 2>&1";
    // The command sends its error output to the same file, so the text read next holds python3's
    // message when it fails.
    const int status = std::system(command.c_str());
    std::string text = ReadText(out.string());
    return status == 0 ? text : "python3 failed: " + text;
}

// The cast to unsigned char keeps a byte such as 0xff at two digits instead of widening it with
// its sign.
std::string Hex(std::string_view bytes)
{
    std::string hex;
    for (const char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    return hex;
}

// A name that is not UTF-8 comes as the hex of its bytes, as in the manifest.
TEST_F(ConvertTest, InfoJsonParsesWhateverTheBytes)
{
    // A block of hostile texts, and a name of control and non-UTF-8 bytes.
    std::vector<uint8_t> bytes = testpack::MakePhotoPack({1, 0, 3}).bytes;
    testpack::InfoFields f;
    // A quote and a backslash must be escaped to keep the JSON valid, and come back as they were.
    // The two control bytes are replaced by U+FFFD, and the field is listed under "flagged".
    f.film = "a\"b\\c\x01\x7f";
    // The character set below reads as "other", so these bytes have no known meaning and each one
    // outside ASCII becomes U+FFFD; the t between them stays.
    f.photofinisher = "\xe9t\xe9";
    f.characterSet = 6;
    // The largest 32-bit count of seconds, taken as unsigned: it gives 2106-02-07T06:28:15Z, where
    // a signed reading would give a moment before 1970. The value is still printed but flagged.
    f.scanTime = 0xFFFFFFFFu;
    // Changes the pack's bytes in memory, so it has to come before they are written to the file.
    testpack::WriteInfoBlock(bytes, f);
    const std::string odd = "o\x01\xff\".pcd";
    WriteFile(odd, bytes);
    // The missing pack comes last: it must become an object with an "error" in the same array, and
    // the output must still parse as a whole.
    const RunResult r = Run({"--info", "--json", InfoPack(), Path(odd), Path("missing.pcd")});
    EXPECT_EQ(r.exitCode, 1);
    WriteFile("out.json", std::vector<uint8_t>(r.out.begin(), r.out.end()));
    const std::optional<std::string> reading = PythonReading(m_dir / "out.json", m_dir);
    if (!reading)
        GTEST_SKIP() << "python3 is not installed";
    // The keys stand in the sorted order of the script, not in the program's. The odd name comes
    // as the hex of its full path, since that is how the pack was given.
    const std::string want =
        "authoring_software_release=2.1 character_set=ISO 8859-1 film=EKTACHROME \"100\" flagged=[] levels=['Base/16', "
        "'Base/4'] magnification=3 medium=colour reversal modification_time=1995-01-02T03:04:05Z orientation=0 path=" +
        InfoPack() +
        " photofinisher=Lab <&> Co scan_time=1994-06-15T12:34:56Z scanner_firmware_date=06/01/94 "
        "scanner_firmware_version=1.04 scanner_pixel_size_um=12.0 scanner_product=FilmScan 2000 "
        "scanner_serial_number=SN-123 scanner_vendor=ACME Imaging scene_balance_command=neutral balance only "
        "scene_balance_revision=1.0 specification_version=0.6 workstation=PIW 3\n"
        "character_set=other film=a\"b\\\\c\\ufffd\\ufffd flagged=['scan_time', 'film', 'photofinisher'] levels=['Base/16'] "
        "medium=colour negative orientation=0 path_bytes=" +
        Hex(Path(odd)) +
        " photofinisher=\\ufffdt\\ufffd scan_time=2106-02-07T06:28:15Z scene_balance_command=neutral and colour "
        "balance on\n"
        "error=cannot open: No such file or directory (File Invalid 11) path=" +
        Path("missing.pcd") + "\n";
    EXPECT_EQ(*reading, want) << r.out;
}

// A pack read from a disc image names the image and its path inside, never a full path.
TEST_F(ConvertTest, PacksFromADiscImageNameIt)
{
    const fs::path folder = m_dir / "disc" / "PHOTO_CD" / "IMAGES";
    fs::create_directories(folder);
    // The copy gets a disc-style name, so INFO2 can no longer appear as the source.
    fs::copy_file(InfoPack(), folder / "IMG0001.PCD");
    std::string error;
    ASSERT_TRUE(testdisc::MakeIso(m_dir / "disc", m_dir / "made.iso", error)) << error;
    ASSERT_EQ(Run({"-o", "out", Path("made.iso")}).exitCode, 0);
    const FileMetadata png = ReadPngMetadata(Path("out/made/PHOTO_CD/IMAGES/IMG0001.png"));
    const auto xmp = ParseXmp(png.xmp);
    ASSERT_TRUE(xmp) << png.xmp;
    EXPECT_EQ(xmp->at("pcd:SourcePack"), "IMG0001.PCD");
    // The image was given by its full path, but only its name goes into the file.
    EXPECT_EQ(xmp->at("pcd:SourceDisc"), "made.iso");
    EXPECT_EQ(xmp->at("pcd:SourceDiscPath"), "PHOTO_CD/IMAGES/IMG0001.PCD");

    const RunResult r = Run({"--info", "--json", Path("made.iso")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Here the image appears exactly as it was given, full path and all, unlike in the XMP. The
    // search is for text, so the two keys must stand next to each other, in this order and without
    // spaces.
    const std::string image = "\"disc_image\":\"" + Path("made.iso") + "\",\"inner_path\":\"PHOTO_CD/IMAGES/IMG0001.PCD\"";
    EXPECT_NE(r.out.find(image), std::string::npos) << r.out;
}

} // namespace
} // namespace mivo::test
