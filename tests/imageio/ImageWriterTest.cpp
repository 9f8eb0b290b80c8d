// Each writer carries the bitmap's pixels in the displayed orientation, whatever the row
// padding; and an output replaces an older file only when it is complete.
#include "BigBuffer.h"
#include "CaseNames.h"
#include "DibImage.h"
#include "ImageFormat.h"
#include "ImageReadBack.h"
#include "OutputFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

namespace mivo {
namespace {

namespace fs = std::filesystem;

using test::TempFolder;

using WriterCase = std::tuple<ImageFormat, int32_t>;

// TempFolder supplies Path() and Entries(), and WithParamInterface adds the case, so each pairing
// of format and width runs as a test of its own.
class Writer : public TempFolder, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(Writer, CarriesTheDisplayedPixels)
{
    const auto [format, width] = GetParam();
    constexpr int32_t kHeight = 23;
    // The height is not a multiple of anything the padding depends on; only the width decides how
    // many bytes fill up a row.
    const std::vector<uint8_t> dib = test::MakeGradientDib(width, kHeight);
    const std::string path = Path("out" + std::string(FormatExtension(format)));
    FileError error;
    auto out = OutputFile::Create(path, error);
    // An assertion and not an expectation, since the lines below dereference out.
    ASSERT_TRUE(out) << error.Describe();
    std::vector<uint8_t> rows;
    const auto view = DibView::Of(dib.data(), static_cast<int32_t>(dib.size()));
    ASSERT_TRUE(view.has_value());
    ASSERT_TRUE(WriteImage(*out, format, *view, WriteOptions{}, rows, error)) << error.Describe();
    out.reset();
    // The test itself calls no Commit, so finding the file under its final name, and nothing
    // beside it, shows that WriteImage has committed the output.
    EXPECT_EQ(Entries(), std::vector<std::string>{fs::path(path).filename().string()});

    const test::RgbImage want = test::DisplayedPicture(dib);
    switch (format) {
    // BMP is compared byte by byte with the source bitmap, so its headers count as well as its
    // pixels.
    case ImageFormat::Bmp: EXPECT_EQ(test::ReadFileBytes(path), dib); break;
    case ImageFormat::Png: EXPECT_EQ(test::ReadPng(path), want); break;
    case ImageFormat::Tiff: EXPECT_EQ(test::ReadTiff(path), want); break;
    // JPEG is lossy, so only the size must match exactly; the samples may differ by less than 3 of
    // 255 levels on average. The two size checks come first because a wrong size would otherwise
    // show only as an infinite difference.
    case ImageFormat::Jpeg: {
        const test::RgbImage got = test::ReadJpeg(path);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_LT(test::MeanAbsoluteDifference(got, want), 3.0);
        break;
    }
    }
}

// At three bytes a pixel, widths 1, 5, 6, 7 and 64 give rows of 3, 15, 18, 21 and 192 bytes.
// Filled up to a multiple of four, they take 1, 1, 2, 3 and 0 padding bytes, so each possible
// padding is met in each format.
INSTANTIATE_TEST_SUITE_P(FormatsAndPaddings, Writer,
                         ::testing::Combine(::testing::Values(ImageFormat::Bmp, ImageFormat::Png, ImageFormat::Tiff,
                                                              ImageFormat::Jpeg),
                                            ::testing::Values(1, 5, 6, 7, 64)),
                         test::NamedBy([](const std::tuple<ImageFormat, int>& c) {
                             return test::Words(FormatExtension(std::get<0>(c)), "Width", std::get<1>(c));
                         }));

void WriteText(const std::string& path, const std::string& text)
{
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

using OutputFileTest = TempFolder;

TEST_F(OutputFileTest, CommitReplacesAnOlderFileWhole)
{
    WriteText(Path("x.bmp"), "older");
    FileError error;
    auto out = OutputFile::Create(Path("x.bmp"), error);
    ASSERT_TRUE(out);
    const uint8_t bytes[] = {'n', 'e', 'w'};
    ASSERT_TRUE(out->Write(bytes, sizeof bytes));
    // Written but not yet committed: the final name must still show the old content.
    EXPECT_EQ(test::ReadFileBytes(Path("x.bmp")), (std::vector<uint8_t>{'o', 'l', 'd', 'e', 'r'}));
    ASSERT_TRUE(out->Commit(error)) << error.Describe();
    EXPECT_EQ(test::ReadFileBytes(Path("x.bmp")), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.bmp"});
}

TEST_F(OutputFileTest, AbandonedWriteLeavesTheOlderFileAndNoTrace)
{
    WriteText(Path("x.bmp"), "older");
    {
        // The inner scope ends the life of out without a Commit, so its destructor has to clean up
        // before the checks below.
        FileError error;
        auto out = OutputFile::Create(Path("x.bmp"), error);
        ASSERT_TRUE(out);
        std::vector<uint8_t> big(1 << 20, 7); // past the buffer, so it reaches the disk
        ASSERT_TRUE(out->Write(big.data(), static_cast<int64_t>(big.size())));
    }
    EXPECT_EQ(test::ReadFileBytes(Path("x.bmp")), (std::vector<uint8_t>{'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.bmp"});
}

TEST_F(OutputFileTest, MissingFolderIsABadPath)
{
    FileError error;
    // The failure must come from Create itself, before a caller has spent any work on the image.
    EXPECT_FALSE(OutputFile::Create(Path("no/such/x.png"), error));
    EXPECT_EQ(error.code, kBadPath);
    // The words before the bracket are the system's message for ENOENT.
    EXPECT_EQ(error.Describe(), "No such file or directory (File Invalid 12)");
}

TEST_F(OutputFileTest, FolderInTheWayFailsAtCommitWithoutTrace)
{
    fs::create_directory(Path("x.png"));
    FileError error;
    // Create succeeds although a folder holds the name, because the bytes first go to a file with
    // a temporary name. The clash shows only when Commit tries to give it the final one.
    auto out = OutputFile::Create(Path("x.png"), error);
    ASSERT_TRUE(out);
    const uint8_t byte = 1;
    ASSERT_TRUE(out->Write(&byte, 1));
    EXPECT_FALSE(out->Commit(error));
    EXPECT_EQ(error.code, kOtherFileError);
    EXPECT_TRUE(fs::is_directory(Path("x.png")));
    // The object out is still alive here, so the failed Commit must have removed the temporary
    // file itself, without waiting for the destructor.
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.png"});
}

TEST_F(OutputFileTest, KeepingFailsOnAFileOfTheNameAndLeavesIt)
{
    WriteText(Path("x.bmp"), "older");
    FileError error;
    auto out = OutputFile::Create(Path("x.bmp"), error, ExistingOutput::Keep);
    ASSERT_TRUE(out);
    const uint8_t byte = 1;
    ASSERT_TRUE(out->Write(&byte, 1));
    EXPECT_FALSE(out->Commit(error));
    // NameTaken tells this failure from others, so that a caller can pick another name and try
    // again.
    EXPECT_TRUE(out->NameTaken());
    EXPECT_EQ(test::ReadFileBytes(Path("x.bmp")), (std::vector<uint8_t>{'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.bmp"});

    // The other half of the rule: with Keep, a free name is committed as usual and NameTaken stays
    // false.
    auto fresh = OutputFile::Create(Path("y.bmp"), error, ExistingOutput::Keep);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->Write(&byte, 1));
    EXPECT_TRUE(fresh->Commit(error)) << error.Describe();
    EXPECT_FALSE(fresh->NameTaken());
}

TEST_F(OutputFileTest, ReplacingKeepsThePermissionBits)
{
    // 0444 shows that a read-only file is replaced too. Keep it last: WriteText opens the same
    // file for writing on each turn, and an ordinary user could not open it after that mode.
    for (const mode_t mode : {0600, 0640, 0444}) {
        WriteText(Path("x.png"), "older");
        ASSERT_EQ(::chmod(Path("x.png").c_str(), mode), 0);
        FileError error;
        auto out = OutputFile::Create(Path("x.png"), error);
        ASSERT_TRUE(out);
        const uint8_t byte = 1;
        ASSERT_TRUE(out->Write(&byte, 1));
        ASSERT_TRUE(out->Commit(error)) << error.Describe();
        struct stat st {};
        ASSERT_EQ(::stat(Path("x.png").c_str(), &st), 0);
        // The mask drops the file type from st_mode and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(test::ReadFileBytes(Path("x.png")), std::vector<uint8_t>{1});
    }
}

// The temporary name is cut to the name limit, so any output name that fits can be
// written; one that does not fit fails cleanly.
TEST_F(OutputFileTest, TemporaryNameFitsWhereverTheNameFits)
{
    for (const size_t length : {200, 240, 250, 255}) {
        // Room is left for the four characters of the extension, so the whole name has exactly the
        // given length.
        std::string name(length - 4, 'x');
        // With length 250 the name has 246 bytes here, and the two-byte character goes in at
        // offsets 243 and 244. Two bytes replace two, so the length stays the same.
        if (length == 250)
            name.replace(name.size() - 3, 2, "\xc3\xa9"); // a cut must not split a character
        name += ".png";
        FileError error;
        auto out = OutputFile::Create(Path(name), error);
        ASSERT_TRUE(out) << length << ": " << error.Describe();
        EXPECT_LE(fs::path(out->TempPath()).filename().string().size(), 255U);
        // A shortened temporary name must still match the pattern, or RemoveStaleTemporaries could
        // not recognise it later.
        EXPECT_TRUE(IsOutputTemporaryName(fs::path(out->TempPath()).filename().string())) << out->TempPath();
        const uint8_t byte = 1;
        ASSERT_TRUE(out->Write(&byte, 1));
        EXPECT_TRUE(out->Commit(error)) << length << ": " << error.Describe();
        EXPECT_TRUE(fs::exists(Path(name))) << length;
    }
    FileError error;
    // 252 and 4 make 256 bytes, one more than a file name may have. Create must refuse it at once,
    // although a shortened temporary name would fit.
    EXPECT_FALSE(OutputFile::Create(Path(std::string(252, 'x') + ".png"), error));
    EXPECT_EQ(error.code, kBadPath);
}

// The name to test and the answer IsOutputTemporaryName must give for it.
struct TempNameCase {
    const char* name;
    bool ours;
};

class TempName : public ::testing::TestWithParam<TempNameCase> {};

TEST_P(TempName, OnlyOurOwnPatternCounts)
{
    EXPECT_EQ(IsOutputTemporaryName(GetParam().name), GetParam().ours) << GetParam().name;
}

// A user's file of the shape the cleaner once took for a cut temporary.
const std::string kLongUserName = std::string(1, '.').append(240, 'x').append(".1234-5678.part");

// A name counts when it has a leading dot, some output name, then ".mivo-", digits, a dash, digits
// and ".part" at the very end. Each false case breaks one part: ".mivo-1234-0.part" has no output
// name, "mivo-12a4-0" has a letter among the digits, and "mivo-5678-" lacks the second number. The
// case holds only a pointer to kLongUserName, so that string must outlive the tests.
INSTANTIATE_TEST_SUITE_P(
    Names, TempName,
    ::testing::Values(TempNameCase{".IMG0001.png.mivo-1234-0.part", true}, TempNameCase{".a.b.tif.mivo-1-22.part", true},
                      TempNameCase{".notes.txt.mivo-1234-0.part", true}, TempNameCase{".xx.mivo-99-3.part", true},
                      TempNameCase{".IMG0001.png.1234-0.part", false}, TempNameCase{".IMG0001.png.mivo.part", false},
                      TempNameCase{"IMG0002.png.mivo-1234-0.part", false},
                      TempNameCase{".IMG0001.png.mivo-1234.part", false},
                      TempNameCase{".IMG0001.png.mivo-12a4-0.part", false},
                      TempNameCase{".IMG0001.png.mivo-5678-.part", false}, TempNameCase{".mivo-1234-0.part", false},
                      TempNameCase{".IMG0001.png.mivo-1234-0.partial", false},
                      TempNameCase{kLongUserName.c_str(), false}, TempNameCase{"", false}),
    test::NamedBy([](const TempNameCase& c) { return c.name; }));

TEST_F(OutputFileTest, StaleTemporariesGoOthersStay)
{
    // A process that has ended, for the files of a run that is gone.
    const pid_t child = ::fork();
    // _exit leaves at once, without running exit handlers or flushing the stream buffers copied
    // from the parent.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so its process id no longer belongs to a running process. The
    // parent of the test program stands for one that still runs.
    const std::string gone = std::to_string(child);
    const std::string alive = std::to_string(::getppid());
    const std::string userFile = std::string(1, '.').append(240, 'x').append("." + gone + "-0.part");
    // Only the first name may go. The second belongs to a live process, the third and the long one
    // lack the "mivo-" tag, "c.png" has no leading dot, and "kept.png" is an ordinary file.
    const std::vector<std::string> old = {".a.png.mivo-" + gone + "-0.part", ".b.png.mivo-" + alive + "-0.part",
                                          ".notes.txt." + gone + "-0.part", "c.png.mivo-" + gone + "-0.part",
                                          userFile, "kept.png"};
    for (const std::string& name : old) {
        WriteText(Path(name), "x");
        // Access and modification times are set 120 seconds back, well past the limit of 60
        // seconds used below.
        const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    }
    // This one has the right pattern and a dead process, but was written just now, so its age
    // alone must save it.
    WriteText(Path(".young.png.mivo-" + gone + "-1.part"), "x");
    EXPECT_EQ(RemoveStaleTemporaries(m_dir.string(), std::chrono::seconds(60)), 1);
    std::vector<std::string> want = {".b.png.mivo-" + alive + "-0.part", ".notes.txt." + gone + "-0.part",
                                     ".young.png.mivo-" + gone + "-1.part", "c.png.mivo-" + gone + "-0.part",
                                     userFile, "kept.png"};
    // The vectors are compared in order, and where the names fall depends on the process ids.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Entries(), want);
}

// A size no system maps fails as a result, and the buffer is still there to be used.
TEST(BigBufferTest, AFailedGrowLeavesTheBufferAsItWas)
{
    BigBuffer buffer;
    ASSERT_TRUE(buffer.Grow(5000));
    // The address and capacity are noted before the failing call, so that a buffer moved or
    // resized by it would be noticed.
    uint8_t* const data = buffer.Data();
    const size_t capacity = buffer.Capacity();
    std::fill(data, data + 5000, uint8_t{0x5A});
    // 2 to the power of 60 bytes is more than a process can map on current 64-bit systems. Grow
    // must return false here and not throw.
    EXPECT_FALSE(buffer.Grow(size_t{1} << 60));
    EXPECT_EQ(buffer.Data(), data);
    EXPECT_EQ(buffer.Capacity(), capacity);
    EXPECT_TRUE(std::all_of(data, data + 5000, [](uint8_t b) { return b == 0x5A; }));
}

} // namespace
} // namespace mivo
