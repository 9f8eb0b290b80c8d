// The disc image reader on images that xorriso makes from a folder of our own packs, as
// 2048-byte, raw Mode 1 and raw Mode 2 Form 1 sectors and as cue/bin; and on
// a table of damaged images, each of which must give one clear error.
#include "CaseNames.h"
#include "DiscImage.h"
#include "DiscImages.h"
#include "PackWriter.h"
#include "RecordBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace mivo;
using namespace mivo::testdisc;

namespace {

// The disc's files, as the folder xorriso is given holds them.
std::map<std::string, std::vector<uint8_t>> SourceFiles()
{
    // The map keeps its keys in byte order, EMPTY.DAT before PHOTO_CD/... before README.TXT. The
    // listing tests rely on this, since they compare the image's file list with the keys in map
    // order.
    std::map<std::string, std::vector<uint8_t>> files;
    // Each pack gets its own seed and a level, so the packs differ in content and in size, and a
    // read that lands in the wrong file does not compare equal.
    auto pack = [](int level, uint32_t seed) {
        testpack::PhotoPackOptions options;
        options.highestLevel = level;
        options.seed = seed;
        return testpack::MakePhotoPack(options).bytes;
    };
    files["PHOTO_CD/IMAGES/IMG0001.PCD"] = pack(3, 1);
    files["PHOTO_CD/IMAGES/IMG0002.PCD"] = pack(4, 2);
    files["PHOTO_CD/IMAGES/IMG0003.PCD"] = pack(1, 3);
    files["PHOTO_CD/OVERVIEW.PCD"] = pack(1, 4);
    // Exactly one 2048-byte sector, so the end of the file falls on a sector boundary; the 22-byte
    // readme and the empty file cover the partly filled sector and the file of no sectors.
    files["PHOTO_CD/INFO.PCD"] = std::vector<uint8_t>(2048, 0x11);
    const std::string readme = "A disc for the tests.\n";
    files["README.TXT"] = {readme.begin(), readme.end()};
    files["EMPTY.DAT"] = {};
    return files;
}

// What the tests share: the temporary folder, the files put on the disc, and the image made from
// them. Tests get it as const and copy cooked before they damage it.
struct Disc {
    fs::path dir;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<uint8_t> cooked; // the xorriso image
};

// Set by TheDisc() as soon as the folder exists. It stays empty when no test that ran asked for
// the disc, and then there is nothing to remove.
fs::path g_tempDir;

// Removes the shared folder after the last test. It cannot go in a fixture's TearDown, because
// TheDisc() is built once and its folder is used by tests of several suites.
class RemoveTempDir : public testing::Environment {
public:
    void TearDown() override
    {
        // With an error_code remove_all reports failure instead of throwing, so a folder that
        // cannot be removed does not fail the run.
        std::error_code ignored;
        if (!g_tempDir.empty())
            fs::remove_all(g_tempDir, ignored);
    }
};
// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may delete it.
const auto* const g_removeTempDir = testing::AddGlobalTestEnvironment(new RemoveTempDir);

// Builds the disc on the first call and returns the same one afterwards, so xorriso runs once for
// it however many tests use it. A failure throws, which fails the test that asked; the static is
// then still unset and the next call tries again.
const Disc& TheDisc()
{
    static const Disc disc = [] {
        Disc d;
        std::string tmpl = (fs::path(testing::TempDir()) / "mivo-disc-test-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters in place, so it needs the
        // string's own writable buffer and not c_str().
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        d.dir = tmpl;
        // Recorded before any step below that can throw, so the folder is still removed when
        // making the image fails.
        g_tempDir = d.dir;
        d.files = SourceFiles();
        const fs::path folder = d.dir / "folder";
        for (const auto& [path, bytes] : d.files) {
            fs::create_directories((folder / path).parent_path());
            WriteBytes(folder / path, bytes);
        }
        // It has no entry in d.files, so the listing test fails if a folder is ever reported as a
        // file.
        fs::create_directories(folder / "CDI"); // an empty folder
        std::string error;
        if (!MakeIso(folder, d.dir / "made.iso", error))
            throw std::runtime_error(error);
        d.cooked = ReadBytes(d.dir / "made.iso");
        return d;
    }();
    return disc;
}

// Reads a whole file from its start in a loop of short reads. A failed seek or read gives an empty
// vector, which cannot equal the bytes of a file that has any.
std::vector<uint8_t> ReadAll(PackFile& file)
{
    // A negative Length() is taken as 0, because cast to size_t it would ask for an enormous
    // buffer.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(file.Length(), 0)));
    if (file.Seek(0, SeekFrom::Start) != 0)
        return {};
    // Odd-sized reads, so that reads start and end inside sectors.
    size_t done = 0;
    while (done < bytes.size()) {
        // With 2048-byte sectors the first read of 3001 bytes ends 953 bytes into the second
        // sector. The next one starts there and ends at byte 6002, which is 1906 bytes into the
        // third.
        const int64_t n = file.Read(bytes.data() + done, std::min<int64_t>(3001, static_cast<int64_t>(bytes.size() - done)));
        // Zero counts as failure too: bytes are still due at this point, and going on without
        // progress would loop for ever.
        if (n <= 0)
            return {};
        done += static_cast<size_t>(n);
    }
    return bytes;
}

// Each kind of image, written into its own folder; returns the path to open.
struct ImageKind {
    // Names the test case and also the folder the image is written to, so two kinds must not share
    // a name.
    const char* name;
    // The format DiscImage must report for the image, whatever the file is called: .iso is used
    // below for cooked and for raw sectors.
    SectorFormat format;
    std::function<fs::path(const fs::path& dir, const std::vector<uint8_t>& cooked)> write;
};

// All kinds wrap the same cooked image, so one list of files and bytes is right for each of them.
// What varies is the sector layout, the file names and the form of the cue sheet.
const ImageKind kKinds[] = {
    {"iso", SectorFormat::Cooked2048,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "disc.iso", cooked);
         return dir / "disc.iso";
     }},
    {"raw_mode2_iso", SectorFormat::RawMode2Form1,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "disc.iso", WrapSectors(cooked, RawMode::Mode2Form1));
         return dir / "disc.iso";
     }},
    {"raw_named_with_quotes", SectorFormat::RawMode2Form1,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         // A double quote would end a quoted FILE name early in a cue sheet, and raw sectors reach
         // libcdio through such a sheet, so this name has to open as well as a plain one.
         WriteBytes(dir / "a \"disc\"; 1.bin", WrapSectors(cooked, RawMode::Mode2Form1));
         return dir / "a \"disc\"; 1.bin";
     }},
    {"raw_mode1_bin", SectorFormat::RawMode1,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "disc.bin", WrapSectors(cooked, RawMode::Mode1));
         return dir / "disc.bin";
     }},
    {"cue_same_name", SectorFormat::RawMode2Form1,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "photo.bin", WrapSectors(cooked));
         WriteText(dir / "photo.cue", CueSheet("photo.bin"));
         return dir / "photo.cue";
     }},
    {"cue_other_name", SectorFormat::RawMode2Form1,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         fs::create_directories(dir / "tracks");
         WriteBytes(dir / "tracks" / "Disc 1 (Track 1).bin", WrapSectors(cooked));
         // Keywords in lower case, CRLF line ends, a path into a subfolder and an upper-case .CUE
         // extension must all be accepted. The .wav of the second track is never written, so
         // opening must not depend on it.
         WriteText(dir / "Disc 1.CUE", "REM made by hand\r\nfile \"tracks/Disc 1 (Track 1).bin\" binary\r\n"
                                       "  track 01 mode2/2352\r\n    index 01 00:00:00\r\n"
                                       "FILE \"Disc 1 (Track 2).wav\" WAVE\r\n  TRACK 02 AUDIO\r\n"
                                       "    INDEX 01 00:00:00\r\n");
         return dir / "Disc 1.CUE";
     }},
    {"cue_with_byte_order_mark_and_other_case", SectorFormat::RawMode2Form1,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         // The sheet names photos.bin while the file is PHOTOS.BIN. On a file system that tells
         // case apart the bin is found only by a lookup that ignores case.
         WriteBytes(dir / "PHOTOS.BIN", WrapSectors(cooked));
         WriteText(dir / "photos.cue", "\xEF\xBB\xBF" + CueSheet("photos.bin"));
         return dir / "photos.cue";
     }},
    {"cue_cooked", SectorFormat::Cooked2048,
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "data.iso", cooked);
         // The file name stands without quotes here, and TRACK and INDEX are not indented.
         WriteText(dir / "disc.cue", "FILE data.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
         return dir / "disc.cue";
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImageKind. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ImageKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class DiscKinds : public testing::TestWithParam<ImageKind> {
protected:
    // Writes the image afresh on each call, into the kind's own folder under the shared one, and
    // returns the path to open. A second test of the same kind overwrites the same files with
    // equal content.
    fs::path Image()
    {
        const Disc& disc = TheDisc();
        const fs::path dir = disc.dir / GetParam().name;
        fs::create_directories(dir);
        return GetParam().write(dir, disc.cooked);
    }
};

TEST_P(DiscKinds, ListsEveryFileAndReadsItsBytes)
{
    const Disc& disc = TheDisc();
    std::string error;
    const auto image = DiscImage::Open(Image().string(), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->Format(), GetParam().format);
    EXPECT_EQ(image->VolumeId(), "MIVO_TEST");

    std::vector<std::string> paths;
    for (const DiscFile& f : image->Files())
        paths.push_back(f.path);
    std::vector<std::string> expected;
    for (const auto& entry : disc.files)
        expected.push_back(entry.first);
    // Compared as whole lists, so a missing file, an extra one, a name that still ends in ";1" and
    // a wrong order all fail here.
    EXPECT_EQ(paths, expected); // sorted, no folders, no versions

    for (const DiscFile& f : image->Files()) {
        SCOPED_TRACE(f.path);
        const std::vector<uint8_t>& want = disc.files.at(f.path);
        EXPECT_EQ(f.size, want.size());
        // Each file is opened through the image and read to its end, including the empty one,
        // whose length must be 0.
        const auto file = image->OpenFile(f);
        EXPECT_EQ(file->Length(), static_cast<int64_t>(want.size()));
        EXPECT_TRUE(ReadAll(*file) == want);
    }
}

// The disc file answers every seek and read as a memory file over the same bytes does.
TEST_P(DiscKinds, SeeksAndReadsAsAMemoryFile)
{
    std::string error;
    const auto image = DiscImage::Open(Image().string(), error);
    ASSERT_TRUE(image) << error;
    const auto it = std::find_if(image->Files().begin(), image->Files().end(),
                                 [](const DiscFile& f) { return f.path == "PHOTO_CD/IMAGES/IMG0002.PCD"; });
    ASSERT_NE(it, image->Files().end());
    const std::vector<uint8_t>& bytes = TheDisc().files.at(it->path);
    const int64_t size = static_cast<int64_t>(bytes.size());
    // The reference decides what is right in each step, including the steps that go out of range,
    // so no expected values are written out here.
    MemoryPackFile reference(bytes);
    const auto file = image->OpenFile(*it);

    // One call made on both files. For a read only value counts, and from is ignored.
    struct Step {
        bool seek;
        SeekFrom from;
        int64_t value; // offset, or count to read
    };
    // The steps run in order on one file position. Seeking to 2047 and reading 2 takes the last
    // byte of one sector and the first of the next. 0xC0000 - 7 starts 7 bytes before the boundary
    // of sector 384. Reading 6144 from 4096 takes exactly three whole sectors, and the 1-byte read
    // after it starts at 10240, again on a boundary.
    const Step steps[] = {
        {false, SeekFrom::Start, 1000},          {false, SeekFrom::Start, 5000},
        {true, SeekFrom::Start, 2047},           {false, SeekFrom::Start, 2},
        {true, SeekFrom::Current, -100},         {false, SeekFrom::Start, 300},
        {true, SeekFrom::Start, 0xC0000 - 7},    {false, SeekFrom::Start, 200000},
        {true, SeekFrom::Start, size - 10},      {false, SeekFrom::Start, 100},
        {false, SeekFrom::Start, 100},           {true, SeekFrom::Start, -1},
        {true, SeekFrom::Current, size},         {false, SeekFrom::Start, 10},
        {true, SeekFrom::Start, 3},              {false, SeekFrom::Start, 0},
        {false, SeekFrom::Start, size},          {true, SeekFrom::Start, 0},
        {false, SeekFrom::Start, size + 1},      {true, SeekFrom::Start, 4096},
        {false, SeekFrom::Start, 6144},          {false, SeekFrom::Start, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& s = steps[i];
        if (s.seek) {
            EXPECT_EQ(file->Seek(s.value, s.from), reference.Seek(s.value, s.from));
        } else {
            // One byte longer than the count asked for, and filled with 0xAA in both buffers.
            // Comparing whole buffers then shows a write past the count, and also bytes touched
            // beyond what a short read returned.
            std::vector<uint8_t> got(static_cast<size_t>(s.value) + 1, 0xAA);
            std::vector<uint8_t> want(got.size(), 0xAA);
            // An assertion that ends the test, since after a differing read the two positions may
            // differ and the later steps would only repeat the same failure.
            ASSERT_EQ(file->Read(got.data(), s.value), reference.Read(want.data(), s.value));
            EXPECT_TRUE(got == want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DiscKinds, testing::ValuesIn(kKinds), test::CaseName());

// The threads share one DiscImage, but each opens its own PackFile, so what is tested is
// concurrent use of the image and not of one file position.
TEST(DiscImage, FilesReadAtOnceFromSeveralThreads)
{
    const Disc& disc = TheDisc();
    const fs::path path = disc.dir / "threads.bin";
    WriteBytes(path, WrapSectors(disc.cooked));
    std::string error;
    const auto image = DiscImage::Open(path.string(), error);
    ASSERT_TRUE(image) << error;
    // One counter for each thread. Separate int elements can be written at once without a lock,
    // and the main thread reads them only after the joins.
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < good.size(); ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts on another file, so that reads interleave.
            const auto& files = image->Files();
            for (size_t k = 0; k < files.size(); ++k) {
                // With the disc's seven files thread 1 reads files 1 to 6 and then 0, so each
                // thread still reads every file once and its counter must end at 7.
                const DiscFile& f = files[(k + t) % files.size()];
                const auto file = image->OpenFile(f);
                // Counted here and checked after the joins, so a failing read does not stop the
                // thread from trying the other files.
                good[t] += ReadAll(*file) == disc.files.at(f.path) ? 1 : 0;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int g : good)
        EXPECT_EQ(g, static_cast<int>(disc.files.size()));
}

// Once an image is open its file can still shrink. A read that needs lost bytes must return -1,
// not a short count that looks like the end of the file, while sectors that are still whole stay
// readable.
TEST(DiscImage, ReadOfAnImageCutShortAfterOpeningIsAnError)
{
    const Disc& disc = TheDisc();
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "cooked");
        const fs::path path = disc.dir / (raw ? "shrinks.bin" : "shrinks.iso");
        WriteBytes(path, raw ? WrapSectors(disc.cooked) : disc.cooked);
        std::string error;
        const auto image = DiscImage::Open(path.string(), error);
        ASSERT_TRUE(image) << error;
        // The largest file on the disc, which has more than the three sectors this test needs; it
        // need not be the last one on the image.
        const DiscFile& last = *std::max_element(image->Files().begin(), image->Files().end(),
                                                 [](const DiscFile& a, const DiscFile& b) { return a.size < b.size; });
        // Cut in the middle of the file's third sector, and again with a few frames left.
        const int64_t frame = raw ? kRawBytes : kUserBytes;
        // Shortens the file the open image is reading. Two whole sectors of the disc file remain,
        // then 1000 bytes of the third: cut at (firstSector + 2) * 2048 + 1000 when cooked, and
        // with 2352 in place of 2048 when raw.
        fs::resize_file(path, static_cast<uintmax_t>((last.firstSector + 2) * frame + 1000));
        const auto file = image->OpenFile(last);
        std::vector<uint8_t> buffer(static_cast<size_t>(last.size));
        // The seek succeeds because it only moves the position; the loss shows in the read that
        // follows.
        EXPECT_EQ(file->Seek(100, SeekFrom::Start), 100);
        // Asks for 100 bytes more than are left after the seek, so the answer has to be -1
        // although the request also passes the file's end.
        EXPECT_EQ(file->Read(buffer.data(), static_cast<int64_t>(buffer.size())), -1);
        EXPECT_EQ(file->Seek(0, SeekFrom::Start), 0);
        EXPECT_EQ(file->Read(buffer.data(), static_cast<int64_t>(buffer.size())), -1);
        EXPECT_EQ(file->Seek(0, SeekFrom::Start), 0);
        // The file object must still work after two failed reads: the first 4096 bytes come from
        // the two sectors that were kept.
        EXPECT_EQ(file->Read(buffer.data(), 2 * kUserBytes), 2 * kUserBytes);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2 * kUserBytes, disc.files.at(last.path).begin()));
    }
}

// With Rock Ridge the disc's own names count, as a mounted disc shows them; links are not
// regular files.
TEST(DiscImage, RockRidgeNamesAndNoLinks)
{
    // MakeIso with true as its last argument writes the Rock Ridge names, which keep lower case
    // and the space. Without it the shared disc has plain upper-case names.
    const Disc& disc = TheDisc();
    const fs::path folder = disc.dir / "rock";
    fs::create_directories(folder / "photo_cd" / "images");
    WriteBytes(folder / "photo_cd" / "images" / "img0001.pcd", disc.files.at("PHOTO_CD/IMAGES/IMG0001.PCD"));
    WriteText(folder / "Read me.txt", "x");
    fs::create_symlink("Read me.txt", folder / "link.txt");
    std::string error;
    ASSERT_TRUE(MakeIso(folder, disc.dir / "rock.iso", error, true)) << error;
    for (const bool raw : {false, true}) {
        fs::path path = disc.dir / "rock.iso";
        if (raw) {
            path = disc.dir / "rock.bin";
            WriteBytes(path, WrapSectors(ReadBytes(disc.dir / "rock.iso")));
        }
        const auto image = DiscImage::Open(path.string(), error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(image->Files().size(), 2u);
        // Sorting is by byte value, so the upper-case R comes before the lower-case p. The count
        // of two above shows that the symbolic link was left out.
        EXPECT_EQ(image->Files()[0].path, "Read me.txt");
        EXPECT_EQ(image->Files()[1].path, "photo_cd/images/img0001.pcd");
        EXPECT_TRUE(ReadAll(*image->OpenFile(image->Files()[1])) == disc.files.at("PHOTO_CD/IMAGES/IMG0001.PCD"));
    }
}

// The cue sheet libcdio is handed for raw sectors lives in a temporary folder that is gone
// once the image is open, and when opening fails.
TEST(DiscImage, LeavesNoTemporaryFiles)
{
    // TMPDIR is pointed at an empty folder of the test's own, so anything left behind is seen at
    // once and files of other programs cannot disturb the check.
    const Disc& disc = TheDisc();
    const fs::path tmp = disc.dir / "tmpdir";
    fs::create_directories(tmp);
    const char* old = std::getenv("TMPDIR");
    // Copied now, because the pointer getenv returned may no longer be valid after setenv.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::vector<uint8_t> raw = WrapSectors(disc.cooked);
    WriteBytes(disc.dir / "whole.bin", raw);
    // Half of the raw image still begins as a good one does, but files lie past its end, so this
    // covers an attempt that fails after it has started.
    raw.resize(raw.size() / 2);
    WriteBytes(disc.dir / "half.bin", raw);
    std::string error;
    {
        const auto image = DiscImage::Open((disc.dir / "whole.bin").string(), error);
        EXPECT_TRUE(image) << error;
        // Checked while the image is still open: the temporary folder must be gone by the time
        // Open returns, not only when the image is closed.
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_FALSE(DiscImage::Open((disc.dir / "half.bin").string(), error));
        EXPECT_TRUE(fs::is_empty(tmp));
    }
    // A variable that was not set is removed again, since an empty TMPDIR is not the same as none.
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Wrapped sectors carry EDC and ECC that check out, so that tools which verify them
// read our images as they would a real disc.
TEST(DiscImage, WrappedSectorsCarryValidEdcAndEcc)
{
    // Twenty sectors are enough to take in the blank ones at the start of the image and the volume
    // descriptor in sector 16.
    const std::vector<uint8_t>& cooked = TheDisc().cooked;
    for (RawMode mode : {RawMode::Mode1, RawMode::Mode2Form1}) {
        const std::vector<uint8_t> raw = WrapSectors({cooked.data(), 20 * kUserBytes}, mode);
        for (size_t s = 0; s < 20; ++s) {
            const uint8_t* sector = raw.data() + s * kRawBytes;
            // In Mode 1 the EDC covers the sector from its first byte: 12 of sync, 4 of header and
            // 2048 of data, so it is stored at 2064. In Mode 2 Form 1 it starts after the header
            // and covers 8 bytes of subheader and 2048 of data, 2056 in all, so it is stored at 16
            // + 2056 = 2072.
            const size_t edcFrom = mode == RawMode::Mode1 ? 0 : 16;
            const size_t edcAt = mode == RawMode::Mode1 ? 2064 : 2072;
            uint32_t stored = 0;
            // The four EDC bytes are stored lowest first.
            for (int k = 0; k < 4; ++k)
                stored |= static_cast<uint32_t>(sector[edcAt + static_cast<size_t>(k)]) << (8 * k);
            EXPECT_EQ(stored, SectorEdc({sector + edcFrom, edcAt - edcFrom}));
            EXPECT_TRUE(SectorEccMatches(std::span<const uint8_t, kRawBytes>(sector, kRawBytes)));
        }
        std::vector<uint8_t> flipped(raw.begin(), raw.begin() + kRawBytes);
        // Byte 100 lies in the user data in both modes, which starts at 16 or 24. One changed bit
        // must be noticed; otherwise the checks above would also hold for a function that accepts
        // everything.
        flipped[100] ^= 0x01;
        EXPECT_FALSE(SectorEccMatches(std::span<const uint8_t, kRawBytes>(flipped.data(), kRawBytes)));
    }
    // The address of sector 16 is 00:02:16 in BCD.
    const std::vector<uint8_t> raw = WrapSectors({cooked.data(), 17 * kUserBytes});
    // The address follows the 12 sync bytes as minute, second and frame. Addresses start at two
    // seconds, which is 150 frames, so sector 16 is frame 166: 2 seconds of 75 frames and 16 more,
    // and BCD writes that 16 as 0x16.
    EXPECT_EQ(raw[16 * kRawBytes + 12], 0x00);
    EXPECT_EQ(raw[16 * kRawBytes + 13], 0x02);
    EXPECT_EQ(raw[16 * kRawBytes + 14], 0x16);
}

// ECMA-119 offsets, for damaging images on purpose.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened to unsigned before the shift, because as an int a value of 0x80 or
    // more would be shifted into the sign bit. The caller must make sure that four bytes exist at
    // the offset.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// ISO 9660 stores these numbers twice, low byte first and then high byte first, in eight bytes.
// Both halves are written so that a reader of either sees the same damage: 0x00F00000 becomes 00
// 00 F0 00 and then 00 F0 00 00.
void PutBoth32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) {
        b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
        b[at + 7 - static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    }
}

// The volume descriptors start at sector 16, after the system area.
constexpr size_t kPvd = 16 * 2048;
// The root folder's own directory record is embedded in the volume descriptor at byte 156.
constexpr size_t kRootRecord = kPvd + 156;

// Offset of the directory record called name in the directory at sector lsn.
size_t FindRecord(const std::vector<uint8_t>& b, uint32_t lsn, const std::string& name)
{
    size_t at = static_cast<size_t>(lsn) * 2048;
    // The first record of a directory describes the directory itself, so the size at its offset 10
    // is the size of the whole directory.
    const size_t end = at + Le32(b, at + 10);
    while (at < end) {
        const uint8_t len = b[at];
        if (len == 0) {
            // A record does not cross a sector boundary, so a zero length means that the rest of
            // this sector is padding. The search goes on at the next multiple of 2048.
            at = (at / 2048 + 1) * 2048;
            continue;
        }
        const std::string recordName(reinterpret_cast<const char*>(&b[at + 33]), b[at + 32]);
        // Drops the version, so "README.TXT;1" matches "README.TXT". A folder name has no
        // semicolon; find then returns npos and substr keeps the whole name.
        if (recordName.substr(0, recordName.find(';')) == name)
            return at;
        at += len;
    }
    // Throwing keeps a damage case from passing by accident on an image that was never changed.
    throw std::runtime_error("no record " + name);
}

uint32_t RootLsn(const std::vector<uint8_t>& b)
{
    return Le32(b, kRootRecord + 2);
}

// One way to spoil an image or its cue sheet. The test runs apply on a fresh copy of the cooked
// image and then writes that copy as disc.iso, so a cue sheet written by apply can name disc.iso.
struct Damage {
    const char* name;
    std::function<void(const fs::path& dir, std::vector<uint8_t>& image)> apply; // may write other files
    const char* file; // what to open, in dir; "disc.iso" is the damaged image
    // A part the message must contain, not the whole message.
    const char* error;
};

void MakeFifo(const fs::path& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed: " + path.string());
}

// Leaves out the 16 bytes of sync and header of each raw sector, which makes 2352 - 16 = 2336
// bytes each. A partial sector at the end is dropped.
std::vector<uint8_t> Headerless(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + kRawBytes <= raw.size(); at += kRawBytes)
        out.insert(out.end(), raw.begin() + static_cast<long>(at + 16), raw.begin() + static_cast<long>(at + kRawBytes));
    return out;
}

// The cases go from files that are no image at all, through bad folders, files and records, to bad
// cue sheets and special files. Sector 0x00F00000 lies 30 GiB into an image of 2048-byte sectors,
// far past the end of ours, and 0x7FFFF800 is a multiple of 2048, so that folder is refused for
// its size and not for an odd length.
const Damage kDamages[] = {
    {"empty_file", [](const fs::path&, std::vector<uint8_t>& b) { b.clear(); }, "disc.iso", "not a disc image"},
    {"short_file", [](const fs::path&, std::vector<uint8_t>& b) { b.resize(1000); }, "disc.iso", "not a disc image"},
    {"cut_in_the_volume_descriptor", [](const fs::path&, std::vector<uint8_t>& b) { b.resize(kPvd + 100); },
     "disc.iso", "not a disc image"},
    {"text_file",
     [](const fs::path&, std::vector<uint8_t>& b) { b.assign(40000, 'x'); }, "disc.iso", "not a disc image"},
    {"zeroed_volume_descriptor",
     [](const fs::path&, std::vector<uint8_t>& b) { std::fill_n(b.begin() + kPvd, 2048, 0); }, "disc.iso",
     "no ISO 9660 volume descriptor"},
    {"truncated",
     [](const fs::path&, std::vector<uint8_t>& b) { b.resize(b.size() * 3 / 4); }, "disc.iso",
     "ends past the end of the image"},
    {"truncated_raw",
     [](const fs::path&, std::vector<uint8_t>& b) {
         b = WrapSectors(b);
         // Ends inside a sector for any number of sectors n: 2352n * 3 / 4 + 1000 is 1764n + 1000,
         // which leaves 1000, 412, 2176 or 1588 over when divided by 2352, never 0.
         b.resize(b.size() * 3 / 4 + 1000);
     },
     "disc.iso", "ends past the end of the image"},
    {"root_past_the_end",
     [](const fs::path&, std::vector<uint8_t>& b) { PutBoth32(b, kRootRecord + 2, 0x00F00000); }, "disc.iso",
     "outside the image"},
    {"root_of_no_size", [](const fs::path&, std::vector<uint8_t>& b) { PutBoth32(b, kRootRecord + 10, 0); },
     "disc.iso", "outside the image"},
    {"folder_past_the_end",
     [](const fs::path&, std::vector<uint8_t>& b) { PutBoth32(b, FindRecord(b, RootLsn(b), "PHOTO_CD") + 2, 0x00F00000); },
     "disc.iso", "outside the image"},
    {"folder_too_large",
     [](const fs::path&, std::vector<uint8_t>& b) { PutBoth32(b, FindRecord(b, RootLsn(b), "PHOTO_CD") + 10, 0x7FFFF800); },
     "disc.iso", "outside the image"},
    {"folder_loops_to_the_root",
     [](const fs::path&, std::vector<uint8_t>& b) {
         const size_t photo = FindRecord(b, RootLsn(b), "PHOTO_CD");
         const uint32_t photoLsn = Le32(b, photo + 2);
         // IMAGES, a folder inside PHOTO_CD, now points at the root. Following it leads from the
         // root to PHOTO_CD, to IMAGES and to the root again, so a walk that does not watch for
         // this would never end.
         PutBoth32(b, FindRecord(b, photoLsn, "IMAGES") + 2, RootLsn(b));
     },
     "disc.iso", "loops back"},
    {"file_past_the_end",
     [](const fs::path&, std::vector<uint8_t>& b) { PutBoth32(b, FindRecord(b, RootLsn(b), "README.TXT") + 2, 0x00F00000); },
     "disc.iso", "README.TXT ends past the end of the image"},
    {"file_longer_than_the_image",
     [](const fs::path&, std::vector<uint8_t>& b) { PutBoth32(b, FindRecord(b, RootLsn(b), "README.TXT") + 10, 0xFFFFFFFF); },
     "disc.iso", "README.TXT ends past the end of the image"},
    {"name_longer_than_its_record",
     [](const fs::path&, std::vector<uint8_t>& b) { b[FindRecord(b, RootLsn(b), "README.TXT") + 32] = 250; },
     "disc.iso", "a bad entry in folder /"},
    {"record_longer_than_its_folder",
     [](const fs::path&, std::vector<uint8_t>& b) {
         // A record near the end of the root folder's sector that runs past the folder.
         const size_t at = static_cast<size_t>(RootLsn(b)) * 2048 + 2000;
         // The record starts at byte 2000 of the folder and claims 100 bytes, so it would end at
         // 2100, past the folder's 2048.
         b[at] = 100;
         // The name would take bytes 2033 to 2037, still inside the folder, so the length of the
         // record is the only thing wrong with it.
         b[at + 32] = 5;
         // Makes the folder end with this sector, so that running past the sector is also running
         // past the folder.
         PutBoth32(b, kRootRecord + 10, 2048);
     },
     "disc.iso", "a bad entry in folder /"},
    {"raw_sectors_without_sync",
     [](const fs::path&, std::vector<uint8_t>& b) {
         b = WrapSectors(b);
         // Only the 12 sync bytes of sector 16 are lost, the sector that holds the volume
         // descriptor; the other sectors stay well formed.
         std::fill_n(b.begin() + 16 * kRawBytes, 12, 0);
     },
     "disc.iso", "not a disc image"},
    {"raw_descriptor_in_a_form2_sector",
     [](const fs::path&, std::vector<uint8_t>& b) {
         b = WrapSectors(b);
         // Bytes 18 and 22 are the submode in the two copies of the subheader, and 0x20 is the bit
         // for Form 2. Both are changed so that the copies still agree.
         b[16 * kRawBytes + 18] |= 0x20;
         b[16 * kRawBytes + 22] |= 0x20;
     },
     "disc.iso", "not a disc image"},
    {"headerless_2336_byte_sectors", [](const fs::path&, std::vector<uint8_t>& b) { b = Headerless(WrapSectors(b)); },
     "disc.iso", "not a disc image"},
    {"missing_image", [](const fs::path&, std::vector<uint8_t>&) {}, "absent.iso", "cannot open: No such file"},
    {"folder", [](const fs::path& dir, std::vector<uint8_t>&) { fs::create_directories(dir / "folder.iso"); },
     "folder.iso", "not a regular file"},
    {"cue_missing_bin",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", CueSheet("gone.bin")); }, "x.cue",
     "cannot open the bin the cue sheet names"},
    {"cue_naming_a_bin_with_a_control_character",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", CueSheet("a\x1b[2Jb.bin")); },
     "x.cue", "a?[2Jb.bin): No such file"},
    {"cue_of_garbage",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", "hello world\n"); }, "x.cue",
     "cue sheet line 1: not a cue sheet keyword: HELLO"},
    {"cue_binary",
     [](const fs::path& dir, std::vector<uint8_t>& b) { WriteBytes(dir / "x.cue", {b.data(), 5000}); }, "x.cue",
     "not a cue sheet"},
    {"cue_empty", [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", ""); }, "x.cue",
     "no data track"},
    {"cue_audio_first",
     [](const fs::path& dir, std::vector<uint8_t>&) {
         WriteText(dir / "x.cue", "FILE \"disc.iso\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
     },
     "x.cue", "the first track is not a data track (AUDIO)"},
    {"cue_track_before_file",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", "TRACK 01 MODE1/2048\n"); }, "x.cue",
     "TRACK before any FILE"},
    {"cue_unclosed_quote",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", "FILE \"disc.iso BINARY\n"); },
     "x.cue", "closing quote"},
    {"cue_wave_file",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", "FILE \"disc.iso\" WAVE\n"); },
     "x.cue", "must be BINARY"},
    {"cue_track_late_in_its_file",
     [](const fs::path& dir, std::vector<uint8_t>&) {
         // Two seconds is 150 frames into the bin, so the track's data would not begin where the
         // file does.
         WriteText(dir / "x.cue", "FILE \"disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:02:00\n");
     },
     "x.cue", "must start at 00:00:00"},
    {"cue_wrong_mode",
     [](const fs::path& dir, std::vector<uint8_t>&) { WriteText(dir / "x.cue", CueSheet("disc.iso")); }, "x.cue",
     "the cue sheet says raw 2352-byte Mode 2 Form 1 sectors, the bin holds 2048-byte sectors"},
    {"cue_is_a_folder", [](const fs::path& dir, std::vector<uint8_t>&) { fs::create_directories(dir / "d.cue"); },
     "d.cue", "cue sheet"},
    // A named pipe is refused without waiting for a writer: a wait would hang the test.
    {"cue_naming_a_fifo",
     [](const fs::path& dir, std::vector<uint8_t>&) {
         MakeFifo(dir / "fifo");
         WriteText(dir / "x.cue", "FILE \"fifo\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");
     },
     "x.cue", "fifo): not a regular file (a named pipe)"},
    {"cue_naming_a_folder",
     [](const fs::path& dir, std::vector<uint8_t>&) {
         fs::create_directories(dir / "sub.bin");
         WriteText(dir / "x.cue", CueSheet("sub.bin"));
     },
     "x.cue", "sub.bin): not a regular file (a folder)"},
    {"cue_sheet_is_a_fifo", [](const fs::path& dir, std::vector<uint8_t>&) { MakeFifo(dir / "p.cue"); }, "p.cue",
     "cannot open the cue sheet: not a regular file (a named pipe)"},
    {"image_is_a_fifo", [](const fs::path& dir, std::vector<uint8_t>&) { MakeFifo(dir / "p.iso"); }, "p.iso",
     "not a disc image: not a regular file (a named pipe)"},
};

void PrintTo(const Damage& damage, std::ostream* os)
{
    *os << damage.name;
}

class DamagedImages : public testing::TestWithParam<Damage> {};

TEST_P(DamagedImages, GiveOneClearError)
{
    const Disc& disc = TheDisc();
    // A folder for each case keeps its x.cue, pipes and subfolders apart from those of the others;
    // several cases use the same names.
    const fs::path dir = disc.dir / (std::string("damaged_") + GetParam().name);
    fs::create_directories(dir);
    std::vector<uint8_t> bytes = disc.cooked;
    GetParam().apply(dir, bytes);
    // Written after apply so that it holds the changed bytes. Cases that spoil only a cue sheet
    // get an intact disc.iso here.
    WriteBytes(dir / "disc.iso", bytes);
    std::string error;
    const auto image = DiscImage::Open((dir / GetParam().file).string(), error);
    EXPECT_FALSE(image);
    // The message is only searched for the expected part, since it may also hold a path that
    // differs from run to run. The next check keeps it to one line.
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedImages, testing::ValuesIn(kDamages), test::CaseName());

// One system use entry of each kind whose parts libcdio reads, at the length that holds
// all it reads (SUSP 1.12, RRIP 1.12): a folder whose record carries it passes the bounds
// check, and the same entry without its last byte is refused.
struct SystemUseEntry {
    const char* name;
    // The complete entry as it lies on the disc, with its length in byte 2. The last byte must be
    // one the reader needs, or the test's shortened copy would not be refused.
    std::vector<uint8_t> entry;
};

// Puts the four header bytes before the body: two of signature, the length of the whole entry and
// version 1. Entry("NM", {0}) gives 'N', 'M', 5, 1, 0. The length is one byte, so a body can have
// at most 251.
std::vector<uint8_t> Entry(const char* signature, std::vector<uint8_t> body)
{
    std::vector<uint8_t> e(4 + body.size());
    e[0] = static_cast<uint8_t>(signature[0]);
    e[1] = static_cast<uint8_t>(signature[1]);
    e[2] = static_cast<uint8_t>(e.size());
    e[3] = 1;
    std::copy(body.begin(), body.end(), e.begin() + 4);
    return e;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t value = 0)
{
    return std::vector<uint8_t>(count, value);
}

// Strings the parts together in order, for entries with a mixed body and for areas that hold
// several entries.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Several lengths follow from counts inside the entry. ER announces 10, 4 and 3 bytes of text, so
// it needs 4 + 4 + 17 = 25. TF has one stamp for each low flag bit: 0x0E has three, of 7 bytes,
// for 26 in all, and 0x83 has two beside the bit for long stamps, of 17 bytes, for 39. SL holds
// components of 3 and 2 bytes, each after two bytes of its own, for 14.
const SystemUseEntry kSystemUseEntries[] = {
    {"NM_flags", Entry("NM", {0})},
    {"RR_flags", Entry("RR", {0x89})},
    {"SP_check_bytes_and_skip", Entry("SP", {0xBE, 0xEF, 0})},
    {"PX_mode_links_owner_group", Entry("PX", Bytes(32))},
    {"PN_device_number", Entry("PN", Bytes(16))},
    {"CE_block_offset_length", Entry("CE", Bytes(24))},
    {"CL_child_location", Entry("CL", Bytes(8))},
    {"PL_parent_location", Entry("PL", Bytes(8))},
    {"ER_identifier_description_source", Entry("ER", Join({{10, 4, 3, 1}, Bytes(10, 'i'), Bytes(4, 'd'), Bytes(3, 's')}))},
    {"TF_three_short_stamps", Entry("TF", Join({{0x0E}, Bytes(3 * 7)}))},
    {"TF_two_long_stamps", Entry("TF", Join({{0x83}, Bytes(2 * 17)}))},
    {"SL_two_components", Entry("SL", {0, 0, 3, 'a', 'b', 'c', 0, 2, 'd', 'e'})},
};

void PrintTo(const SystemUseEntry& entry, std::ostream* os)
{
    *os << entry.name;
}

// A folder of one record, named "A", whose system use area holds the entry.
std::vector<uint8_t> FolderWith(const std::vector<uint8_t>& entry)
{
    std::vector<uint8_t> folder(2048, 0);
    // The fixed part is 33 bytes and the name one, so the system use area starts at the even
    // offset 34 with no padding byte. The longest entry in the table, 39 bytes, makes a record of
    // 73, which fits the length byte.
    folder[0] = static_cast<uint8_t>(34 + entry.size());
    folder[32] = 1;
    folder[33] = 'A';
    std::copy(entry.begin(), entry.end(), folder.begin() + 34);
    return folder;
}

class SystemUseBounds : public testing::TestWithParam<SystemUseEntry> {};

TEST_P(SystemUseBounds, EntryHoldingWhatIsReadPassesAndOneByteShortIsRefused)
{
    std::vector<uint8_t> entry = GetParam().entry;
    EXPECT_TRUE(disc::RecordsKeepInBounds(FolderWith(entry)));
    entry.pop_back();
    // The length byte shrinks with the entry, and FolderWith works out the record's length anew.
    // The record, the entry and the folder still agree, so only the missing byte can be the reason
    // for the refusal.
    --entry[2];
    EXPECT_FALSE(disc::RecordsKeepInBounds(FolderWith(entry)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SystemUseBounds, testing::ValuesIn(kSystemUseEntries), test::CaseName());

// Rock Ridge names longer than their directory record holds go on in a continuation
// area: every such name is read whole, in folders with long names of their own.
std::string LongName(size_t length, const std::string& tag, const std::string& end = ".pcd")
{
    // The result has exactly length bytes: LongName(93, "p93_") is 4 of tag, 85 of x and 4 of
    // ending. The tag and the ending must fit in length, because the unsigned subtraction would
    // otherwise wrap round to a huge count.
    return tag + std::string(length - tag.size() - end.size(), 'x') + end;
}

struct LongNameDisc {
    fs::path iso;
    std::map<std::string, std::vector<uint8_t>> files; // by path on the disc
};

// Made once, like TheDisc(), and inside that disc's folder, so it is removed together with it.
const LongNameDisc& TheLongNameDisc()
{
    static const LongNameDisc disc = [] {
        LongNameDisc d;
        const fs::path folder = TheDisc().dir / "long";
        const std::string outer = LongName(150, "Folder_", "");
        const std::string inner = outer + "/" + LongName(200, "Inner_", "");
        // The names built on this agree in their first 200 bytes and differ only after them, so a
        // reader that cuts names short would confuse them. The one in the outer folder checks that
        // names are matched within their own folder.
        const std::string shared = LongName(200, "same_start_", "");
        std::vector<std::string> paths = {shared + "_a.pcd", shared + "_b.pcd", outer + "/" + shared + "_c.pcd",
                                          inner + "/" + LongName(100, "in_")};
        // A directory record gives its length in one byte, so names of these lengths, together
        // with the record's other parts, come to lie on both sides of what fits. Each length is
        // used in the root and again inside a folder whose own name is long.
        for (const size_t length : {93, 94, 100, 111, 112, 150, 200, 240}) {
            const std::string number = std::to_string(length);
            // The tag carries the length, which makes the names unique. DamagedLongNames looks for
            // the one that starts with "p200_", so that name must stay in the root folder.
            paths.push_back(LongName(length, std::string(1, 'p').append(number).append("_")));
            paths.push_back(outer + "/" + LongName(length, std::string(1, 'q').append(number).append("_")));
        }
        uint32_t seed = 10;
        for (const std::string& path : paths) {
            testpack::PhotoPackOptions options;
            options.highestLevel = 1;
            // A new seed for each file, so a name joined to the wrong file's data shows as
            // differing bytes.
            options.seed = seed++;
            d.files[path] = testpack::MakePhotoPack(options).bytes;
        }
        // Empty files may share a sector: told apart by their place in the folder.
        d.files[shared + "_empty_1"] = {};
        d.files[shared + "_empty_2"] = {};
        for (const auto& [path, bytes] : d.files) {
            fs::create_directories((folder / path).parent_path());
            WriteBytes(folder / path, bytes);
        }
        std::string error;
        d.iso = TheDisc().dir / "long.iso";
        if (!MakeIso(folder, d.iso, error, true))
            throw std::runtime_error(error);
        return d;
    }();
    return disc;
}

TEST(DiscImage, LongRockRidgeNamesAreReadWhole)
{
    const LongNameDisc& disc = TheLongNameDisc();
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "cooked");
        fs::path path = disc.iso;
        if (raw) {
            path = TheDisc().dir / "long.bin";
            WriteBytes(path, WrapSectors(ReadBytes(disc.iso)));
        }
        std::string error;
        const auto image = DiscImage::Open(path.string(), error);
        ASSERT_TRUE(image) << error;
        std::vector<std::string> paths;
        for (const DiscFile& f : image->Files())
            paths.push_back(f.path);
        std::vector<std::string> expected;
        for (const auto& entry : disc.files)
            expected.push_back(entry.first);
        EXPECT_EQ(paths, expected);
        for (const DiscFile& f : image->Files()) {
            SCOPED_TRACE(f.path);
            const auto it = disc.files.find(f.path);
            // Ends the test before the line below could use an iterator that points at nothing.
            ASSERT_NE(it, disc.files.end());
            EXPECT_TRUE(ReadAll(*image->OpenFile(f)) == it->second);
        }
    }
}

// Where the record of a name holds its continuation entry (CE), and where that entry
// points, in an image of 2048-byte sectors.
struct Continuation {
    size_t entry;  // of the CE entry in the image
    // The sector, the offset in it and the length of the area where the name goes on.
    uint32_t lsn;
    uint32_t offset;
    uint32_t length;
};

// The CE entry in the system use area of the record at `at`.
Continuation ContinuationOf(const std::vector<uint8_t>& b, size_t at)
{
    // The system use area starts after the 33 fixed bytes and the name, rounded up to an even
    // offset: a name of 12 bytes ends at 45, so the area starts at 46.
    size_t su = 33 + b[at + 32];
    su += su & 1;
    // Walks entry by entry within the record. An entry shorter than its own four header bytes is
    // padding and ends the walk; a length of 0 would otherwise keep it in place for ever.
    for (size_t e = at + su; e + 4 <= at + b[at] && b[e + 2] >= 4; e += b[e + 2]) {
        if (b[e] == 'C' && b[e + 1] == 'E')
            return {e, Le32(b, e + 4), Le32(b, e + 12), Le32(b, e + 20)};
    }
    throw std::runtime_error("no continuation entry");
}

// The record in the root folder whose Rock Ridge name begins with start.
size_t FindByRockRidgeName(const std::vector<uint8_t>& b, const std::string& start)
{
    size_t at = static_cast<size_t>(RootLsn(b)) * 2048;
    const size_t end = at + Le32(b, kRootRecord + 10);
    // Zero bytes between records are stepped over one at a time, which also leads across the
    // padding at the end of a sector.
    for (; at < end; at += b[at] ? b[at] : 1) {
        if (b[at] == 0)
            continue;
        size_t su = 33 + b[at + 32];
        su += su & 1;
        for (size_t e = at + su; e + 4 <= at + b[at] && b[e + 2] >= 4; e += b[e + 2]) {
            // The name begins after four header bytes and one of flags. Only the part held in the
            // record itself is compared, so start must be short enough to lie in that part.
            if (b[e] == 'N' && b[e + 1] == 'M' &&
                std::string(reinterpret_cast<const char*>(&b[e + 5]), b[e + 2] - 5).rfind(start, 0) == 0)
                return at;
        }
    }
    throw std::runtime_error("no record named " + start);
}

// Writes the same three fields that ContinuationOf reads, each in both byte orders. The entry's
// signature and length are left alone.
void PutContinuation(std::vector<uint8_t>& b, size_t entry, uint32_t lsn, uint32_t offset, uint32_t length)
{
    PutBoth32(b, entry + 4, lsn);
    PutBoth32(b, entry + 12, offset);
    PutBoth32(b, entry + 20, length);
}

// A sector of zeros added at the end of the image, for continuation areas of our own.
uint32_t AddSector(std::vector<uint8_t>& b)
{
    // The image must be a whole number of sectors. One of 100 sectors grows to 101, and the new
    // sector's number is 100.
    b.resize(b.size() + 2048, 0);
    return static_cast<uint32_t>(b.size() / 2048 - 1);
}

// Writes a continuation area at offset in sector lsn: the part of a name that goes on,
// then where the next part is. Returns its length.
uint32_t WriteArea(std::vector<uint8_t>& b, uint32_t lsn, uint32_t offset, uint32_t nextOffset)
{
    // The NM entry has flag 1, for a name that goes on, and two letters, 7 bytes in all; the CE
    // entry takes 28, so an area is 35 bytes.
    const std::vector<uint8_t> area = Join({Entry("NM", {1, 'y', 'y'}), Entry("CE", Bytes(24))});
    const size_t at = static_cast<size_t>(lsn) * 2048 + offset;
    std::copy(area.begin(), area.end(), b.begin() + static_cast<long>(at));
    // The CE entry starts right after the 7 bytes of the NM entry. It gives this area's own size
    // as the length of the next, which is right because all areas made here have the same size.
    PutContinuation(b, at + 7, lsn, nextOffset, static_cast<uint32_t>(area.size()));
    return static_cast<uint32_t>(area.size());
}

// Fills a continuation area in sector lsn with seven parts of 250 bytes that go on, the
// next in sector nextLsn.
void WriteLongParts(std::vector<uint8_t>& b, uint32_t lsn, uint32_t nextLsn)
{
    std::vector<uint8_t> area;
    // Each part is 4 + 1 + 250 = 255 bytes, the most a length byte can state. Seven of them and
    // the CE entry make 1813 bytes; an eighth would bring it to 2068, more than the sector holds.
    for (int k = 0; k < 7; ++k)
        area = Join({area, Entry("NM", Join({{1}, Bytes(250, 'z')}))});
    area = Join({area, Entry("CE", Bytes(24))});
    const size_t at = static_cast<size_t>(lsn) * 2048;
    std::copy(area.begin(), area.end(), b.begin() + static_cast<long>(at));
    // The CE entry is the last 28 bytes of the area, so it starts at 1785.
    PutContinuation(b, at + area.size() - 28, nextLsn, 0, static_cast<uint32_t>(area.size()));
}

// One way to spoil a name's continuation. The function gets the image and the place of the intact
// entry, and either points that entry elsewhere or changes the area it leads to.
struct LongNameDamage {
    const char* name;
    std::function<void(std::vector<uint8_t>& image, const Continuation& ce)> apply;
    const char* error;
};

// The first two cases move the area out of bounds: to a sector far past the end, and to offset
// 2000, where only 48 bytes of the sector are left. The others keep to places inside the image and
// spoil the chain or its entries.
const LongNameDamage kLongNameDamages[] = {
    {"continuation_past_the_end",
     [](std::vector<uint8_t>& b, const Continuation& ce) { PutContinuation(b, ce.entry, 0x00F00000, 0, ce.length); },
     "lies outside the image"},
    {"continuation_past_its_sector",
     [](std::vector<uint8_t>& b, const Continuation& ce) { PutContinuation(b, ce.entry, ce.lsn, 2000, ce.length); },
     "lies outside the image"},
    {"continuation_loops_on_itself",
     [](std::vector<uint8_t>& b, const Continuation& ce) {
         const uint32_t lsn = AddSector(b);
         // The area at offset 100 names offset 100 as its next part, so each step of the chain is
         // inside the image and only remembering where it has been reveals the loop.
         PutContinuation(b, ce.entry, lsn, 100, WriteArea(b, lsn, 100, 100));
     },
     "its continuation areas loop"},
    {"continuations_without_end",
     [](std::vector<uint8_t>& b, const Continuation& ce) {
         const uint32_t lsn = AddSector(b);
         uint32_t length = 0;
         // Forty areas, 36 bytes apart, each leading to the next. No place comes twice, so the
         // loop check stays quiet and the limit of 32 must stop the reading. The last ends at 39 *
         // 36 + 35 = 1439, well inside the sector.
         for (uint32_t k = 0; k < 40; ++k)
             length = WriteArea(b, lsn, 36 * k, 36 * (k + 1));
         PutContinuation(b, ce.entry, lsn, 0, length);
     },
     "more than 32 continuation areas"},
    {"name_too_long",
     [](std::vector<uint8_t>& b, const Continuation& ce) {
         // The two calls below add the sectors right after this one, which is why first + k
         // reaches all three.
         const uint32_t first = AddSector(b);
         AddSector(b);
         AddSector(b);
         // Three areas of 7 * 250 bytes give 5250 bytes of name; two would give 3500 and stay
         // under the limit. Three areas are also far from the limit of 32, so the length is what
         // is refused. The last one points past the new sectors, but the name is too long before
         // that link is due.
         for (uint32_t k = 0; k < 3; ++k)
             WriteLongParts(b, first + k, first + k + 1);
         PutContinuation(b, ce.entry, first, 0, 7 * 255 + 28);
     },
     "longer than 4096 bytes"},
    {"continuation_entry_gone",
     [](std::vector<uint8_t>& b, const Continuation& ce) { b[ce.entry] = 'X'; }, "the name ends unfinished"},
    {"name_that_says_it_goes_on_and_ends",
     [](std::vector<uint8_t>& b, const Continuation& ce) {
         b[static_cast<size_t>(ce.lsn) * 2048 + ce.offset + 4] = 1; // the NM entry there: "continues"
     },
     "the name ends unfinished"},
    {"continuation_entry_longer_than_its_area",
     [](std::vector<uint8_t>& b, const Continuation& ce) { b[static_cast<size_t>(ce.lsn) * 2048 + ce.offset + 2] += 1; },
     "a bad entry in its continuation area"},
};

void PrintTo(const LongNameDamage& damage, std::ostream* os)
{
    *os << damage.name;
}

class DamagedLongNames : public testing::TestWithParam<LongNameDamage> {};

TEST_P(DamagedLongNames, GiveOneClearErrorNamingTheFolder)
{
    // Read anew for each case, because apply changes the bytes in place.
    std::vector<uint8_t> bytes = ReadBytes(TheLongNameDisc().iso);
    const size_t record = FindByRockRidgeName(bytes, "p200_");
    const Continuation ce = ContinuationOf(bytes, record);
    // The low two bytes at the start of the area must spell NM. Some cases change bytes at fixed
    // distances from there, and would damage something else if the area began with another entry.
    ASSERT_EQ(Le32(bytes, static_cast<size_t>(ce.lsn) * 2048 + ce.offset) & 0xFFFF, 'N' | ('M' << 8));
    GetParam().apply(bytes, ce);
    const fs::path path = TheDisc().dir / (std::string("long_") + GetParam().name + ".iso");
    WriteBytes(path, bytes);
    std::string error;
    const auto image = DiscImage::Open(path.string(), error);
    EXPECT_FALSE(image);
    // The chosen record lies in the root folder, so the folder named in the message must be "/".
    EXPECT_NE(error.find("cannot read a whole name in folder /: "), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedLongNames, testing::ValuesIn(kLongNameDamages), test::CaseName());

} // namespace
