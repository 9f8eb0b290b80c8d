// Our TIFF strips read back by libtiff: every kind of picture, in one strip and in many,
// alone and on several threads, to the bit; the same file whatever the threads; a file
// that fills up; display pixels made from the planes; every colour mode, depth and
// orientation of a pack, which tiffinfo reads cleanly; and the relay that hands the
// strips on in order.
#include "CaseNames.h"
#include "DibImage.h"
#include "ColourOutput.h"
#include "ColourProfiles.h"
#include "ColourReadBack.h"
#include "DecodeDriver.h"
#include "ImageFormat.h"
#include "ImageReadBack.h"
#include "OutputFile.h"
#include "PackConverter.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "PieceRelay.h"
#include "TempFolder.h"
#include "YccToDib.h"
#include "YccToRgb.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>

namespace mivo {
namespace {

// --- Pictures handed to the writer ------------------------------------------------

enum class Kind {
    Bitmap,       // a DibImage's bottom-up blue, green, red rows, with padding
    Rgb8,         // the float stage's 8-bit rows
    Smooth16,     // deflate pays
    Noisy16,      // deflate does not pay: uncompressed
    Float,        // smooth float: the floating-point predictor pays
    FloatLevels,  // grain of a few levels, as a pack's are: the plain form is smaller
};

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Bitmap: return "Bitmap";
    case Kind::Rgb8: return "Rgb8";
    case Kind::Smooth16: return "Smooth16";
    case Kind::Noisy16: return "Noisy16";
    case Kind::Float: return "Float";
    case Kind::FloatLevels: return "FloatLevels";
    }
    return "";
}

// The bytes of a picture and what a reader must get back: R, G, B samples, top row first.
struct Picture {
    std::vector<uint8_t> bytes;
    PictureRows rows;
    std::vector<double> want;
};

template <typename T>
void Fill(Picture& p, int32_t w, int32_t h, SampleDepth depth, const std::function<T(size_t)>& sample)
{
    std::vector<T> s(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = sample(i);
    p.bytes.resize(s.size() * sizeof(T));
    std::memcpy(p.bytes.data(), s.data(), p.bytes.size());
    p.rows = PictureRows::OfRgb(p.bytes.data(), w, h, depth);
    p.want.assign(s.begin(), s.end());
}

Picture MakePicture(Kind kind, int32_t w, int32_t h)
{
    Picture p;
    std::mt19937 rng(7);
    const auto x = [w](size_t i) { return static_cast<int32_t>(i / 3 % static_cast<size_t>(w)); };
    const auto y = [w](size_t i) { return static_cast<int32_t>(i / 3 / static_cast<size_t>(w)); };
    switch (kind) {
    case Kind::Bitmap: {
        p.bytes = test::MakeGradientDib(w, h);
        const auto view = DibView::Of(p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
        p.rows = PictureRows::OfDib(*view);
        const test::RgbImage shown = test::DisplayedPicture(p.bytes);
        p.want.assign(shown.rgb.begin(), shown.rgb.end());
        break;
    }
    case Kind::Rgb8:
        Fill<uint8_t>(p, w, h, SampleDepth::Eight, [&](size_t i) {
            return static_cast<uint8_t>(x(i) + 2 * y(i) + 60 * (i % 3) + rng() % 4);
        });
        break;
    case Kind::Smooth16:
        Fill<uint16_t>(p, w, h, SampleDepth::Sixteen, [&](size_t i) {
            return static_cast<uint16_t>(1000 * (i % 3) + 37 * x(i) + 11 * y(i));
        });
        break;
    case Kind::Noisy16:
        Fill<uint16_t>(p, w, h, SampleDepth::Sixteen, [&](size_t) { return static_cast<uint16_t>(rng()); });
        break;
    case Kind::Float:
        // Negatives and values above 1 too.
        Fill<float>(p, w, h, SampleDepth::Float, [&](size_t i) {
            return -0.2f + 0.001f * static_cast<float>(x(i) + y(i)) + 0.3f * static_cast<float>(i % 3);
        });
        break;
    case Kind::FloatLevels:
        Fill<float>(p, w, h, SampleDepth::Float, [&](size_t i) {
            const float level = static_cast<float>(x(i) / 8 % 4 + rng() % 16) / 19.0f;
            return level * level * 1.1f;
        });
        break;
    }
    return p;
}

class TiffFolder : public test::TempFolder {
protected:
    // Writes and commits the picture; the path.
    std::string Write(const PictureRows& rows, int threads, const std::string& name = "out.tif")
    {
        const std::string path = Path(name);
        FileError error;
        auto out = OutputFile::Create(path, error);
        EXPECT_TRUE(out) << error.Describe();
        WriteOptions options;
        options.compressThreads = threads;
        std::vector<uint8_t> scratch;
        const ColourTag tag = rows.depth == SampleDepth::Eight ? ColourTag::Srgb : ColourTag::LinearRec709;
        EXPECT_TRUE(out && WriteImage(*out, ImageFormat::Tiff, OutputPicture{rows, tag}, options, scratch, error))
            << error.Describe();
        return path;
    }
};

struct StripCase {
    Kind kind;
    int32_t width;
    int32_t height;
    int threads;
};

void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << KindName(c.kind) << " " << c.width << " x " << c.height << ", " << c.threads << " threads";
}

class TiffStripsRead : public TiffFolder, public ::testing::WithParamInterface<StripCase> {};

TEST_P(TiffStripsRead, BackToTheBit)
{
    const StripCase& c = GetParam();
    const Picture p = MakePicture(c.kind, c.width, c.height);
    const std::string path = Write(p.rows, c.threads);
    const test::TaggedImage back = test::ReadTaggedTiff(path);
    ASSERT_EQ(back.width, c.width);
    ASSERT_EQ(back.height, c.height);
    EXPECT_EQ(back.bits, 8 * BytesPerSample(p.rows.depth));
    EXPECT_EQ(back.isFloat, p.rows.depth == SampleDepth::Float);
    ASSERT_EQ(back.samples.size(), p.want.size());
    for (size_t i = 0; i < p.want.size(); ++i)
        ASSERT_EQ(back.samples[i], p.want[i]) << "sample " << i;
    if (c.kind == Kind::Bitmap) {
        EXPECT_EQ(test::ReadTiff(path).rgb, std::vector<uint8_t>(p.want.begin(), p.want.end()));
    }
    // Strips of at most 256 KiB of raw rows, whole rows, one row at least.
    const int64_t rowBytes = p.rows.RowBytes();
    EXPECT_EQ(back.rowsPerStrip, std::clamp<int64_t>((int64_t{1} << 18) / rowBytes, 1, c.height));
    // Noise, or a single pixel, does not pay for deflate's own bytes.
    const bool deflated = c.kind != Kind::Noisy16 && !(c.kind == Kind::Smooth16 && c.width * c.height == 1);
    EXPECT_EQ(back.compression, deflated ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (p.rows.depth != SampleDepth::Float) {
        EXPECT_EQ(back.predictor, deflated ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    }
}

// One strip, many strips with a short last one, rows wider than a strip (a strip a
// row), on one thread and on more; 1000 x 300 on three threads has more strips than slots.
INSTANTIATE_TEST_SUITE_P(
    KindsSizesThreads, TiffStripsRead,
    ::testing::ValuesIn([] {
        std::vector<StripCase> cases;
        for (Kind kind : {Kind::Bitmap, Kind::Rgb8, Kind::Smooth16, Kind::Noisy16, Kind::Float, Kind::FloatLevels})
            for (int threads : {1, 3}) {
                cases.push_back({kind, 1, 1, threads});
                cases.push_back({kind, 37, 21, threads});
                cases.push_back({kind, 1000, 300, threads});
                cases.push_back({kind, 23000, 5, threads});
            }
        return cases;
    }()),
    test::NamedBy([](const StripCase& c) {
        return test::Words(KindName(c.kind), c.width, "x", c.height, "Threads", c.threads);
    }));

// The pixels of a file written again by libtiff itself, deflated at the same level with
// the predictor given; its size.
uintmax_t SizeAsLibtiffWrites(const std::string& from, const std::string& to, uint16_t predictor)
{
    const test::TaggedImage image = test::ReadTaggedTiff(from);
    TIFF* tif = TIFFOpen(to.c_str(), "w");
    if (!tif)
        return 0;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    const size_t rowSamples = static_cast<size_t>(image.width) * 3;
    std::vector<float> row(rowSamples);
    for (int32_t y = 0; y < image.height; ++y) {
        for (size_t i = 0; i < rowSamples; ++i)
            row[i] = static_cast<float>(image.samples[static_cast<size_t>(y) * rowSamples + i]);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return std::filesystem::file_size(to);
}

// Float pictures take the floating-point predictor only where it makes the file
// smaller: never larger than libtiff's own file of either form (ours carries a profile
// and a description beside).
TEST_F(TiffFolder, FloatPicturesTakeThePredictorOnlyWhereItPays)
{
    const struct {
        Kind kind;
        int predictor;
    } cases[] = {{Kind::Float, PREDICTOR_FLOATINGPOINT}, {Kind::FloatLevels, PREDICTOR_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        const Picture p = MakePicture(c.kind, 900, 200);
        const std::string path = Write(p.rows, 2);
        const test::TaggedImage back = test::ReadTaggedTiff(path);
        EXPECT_EQ(back.compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(back.predictor, c.predictor);
        const uintmax_t ours = std::filesystem::file_size(path);
        constexpr uintmax_t kTags = 1024;
        for (uint16_t predictor : {PREDICTOR_NONE, PREDICTOR_FLOATINGPOINT})
            EXPECT_LE(ours, SizeAsLibtiffWrites(path, Path("libtiff.tif"), predictor) + kTags) << predictor;
    }
}

// The strips follow the picture alone: the threads share the work, never the cut.
class TiffSameBytes : public TiffFolder, public ::testing::WithParamInterface<Kind> {};

TEST_P(TiffSameBytes, WhateverTheThreads)
{
    const Picture p = MakePicture(GetParam(), 700, 400);
    const std::vector<uint8_t> alone = test::ReadFileBytes(Write(p.rows, 1, "alone.tif"));
    ASSERT_FALSE(alone.empty());
    for (int threads : {2, 3, 8})
        EXPECT_TRUE(test::ReadFileBytes(Write(p.rows, threads, "shared.tif")) == alone) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffSameBytes,
                         ::testing::Values(Kind::Bitmap, Kind::Rgb8, Kind::Smooth16, Kind::Noisy16, Kind::Float,
                                           Kind::FloatLevels),
                         test::NamedBy([](Kind k) { return std::string(KindName(k)); }));

// A file that takes only part of the picture fails the write, with threads still
// deflating strips that will never be written.
TEST_F(TiffFolder, AFileThatFillsUpFailsTheWriteOnEveryThreadCount)
{
    const Picture p = MakePicture(Kind::Rgb8, 1000, 1500);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (int threads : {1, 3}) {
        FileError error;
        auto out = OutputFile::Create(Path("full.tif"), error);
        ASSERT_TRUE(out);
        struct rlimit limit = before;
        limit.rlim_cur = 300000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        WriteOptions options;
        options.compressThreads = threads;
        std::vector<uint8_t> scratch;
        const OutputPicture picture{p.rows, ColourTag::Srgb};
        EXPECT_FALSE(EncodeImage(*out, ImageFormat::Tiff, picture, options, scratch, error) && out->Commit(error))
            << threads;
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_TRUE(out->Failed()) << threads;
        EXPECT_EQ(out->Error().code, kDiskFull) << out->Error().Describe();
    }
    std::signal(SIGXFSZ, oldHandler);
}

// --- Display pixels made from the planes as the strips are ------------------------

// The planes of a photo-like Base picture as the decoder leaves them, turned by orientation.
struct PlanesPicture {
    testpack::Planes stored = testpack::MakePhotoPlanes(3, 5);
    LevelPlanes planes;

    explicit PlanesPicture(uint8_t orientation)
    {
        const bool turned = orientation == 1 || orientation == 3;
        planes = {stored.bytes.data(), static_cast<int32_t>(stored.bytes.size()), orientation, stored.width,
                  stored.height, turned ? stored.height : stored.width, turned ? stored.width : stored.height};
    }
};

// Made a band at a time on the threads, the file is the one made from the bitmap.
TEST_F(TiffFolder, FromThePlanesIsTheFileOfTheBitmap)
{
    for (uint8_t orientation = 0; orientation < 4; ++orientation) {
        const PlanesPicture p(orientation);
        const int32_t w = p.planes.width;
        const int32_t h = p.planes.height;
        std::vector<uint8_t> dib(static_cast<size_t>(DibSize(w, h)));
        WriteDibHeader(dib.data(), w, h, kDibPixelOffset, DibStride(w));
        ASSERT_TRUE(ConvertYccToDib(p.planes.planes, p.planes.size, orientation, w, h, dib.data(),
                                    static_cast<int32_t>(dib.size()), kDibPixelOffset, DibStride(w)));
        const auto view = DibView::Of(dib.data(), static_cast<int32_t>(dib.size()));
        ASSERT_TRUE(view);
        const std::vector<uint8_t> want = test::ReadFileBytes(Write(PictureRows::OfDib(*view), 1, "bitmap.tif"));
        for (int threads : {1, 3}) {
            const std::string path = Path("planes.tif");
            FileError error;
            auto out = OutputFile::Create(path, error);
            ASSERT_TRUE(out);
            WriteOptions options;
            options.compressThreads = threads;
            std::vector<uint8_t> scratch;
            const OutputPicture picture{PictureRows{w, h, SampleDepth::Eight, true, nullptr, 0}, ColourTag::Srgb,
                                        nullptr, &p.planes};
            ASSERT_TRUE(WriteImage(*out, ImageFormat::Tiff, picture, options, scratch, error)) << error.Describe();
            EXPECT_TRUE(test::ReadFileBytes(path) == want) << "orientation " << int{orientation} << ", " << threads
                                                          << " threads";
        }
    }
}

// Rows that cannot be made fail the write, alone or with threads still at work.
TEST_F(TiffFolder, RowsThatCannotBeMadeFailTheWrite)
{
    PlanesPicture p(0);
    p.planes.size -= 1; // the planes no longer fit the picture
    for (int threads : {1, 3}) {
        FileError error;
        auto out = OutputFile::Create(Path("bad.tif"), error);
        ASSERT_TRUE(out);
        WriteOptions options;
        options.compressThreads = threads;
        std::vector<uint8_t> scratch;
        const OutputPicture picture{PictureRows{p.planes.width, p.planes.height, SampleDepth::Eight, true, nullptr, 0},
                                    ColourTag::Srgb, nullptr, &p.planes};
        EXPECT_FALSE(WriteImage(*out, ImageFormat::Tiff, picture, options, scratch, error)) << threads;
        EXPECT_EQ(error.cause, "the picture's rows cannot be made") << threads << " threads";
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// --- The relay --------------------------------------------------------------------

// More pieces than slots, pieces that take unequal work: each is handed on once, in
// order, one at a time, from a slot that still holds it.
TEST(PieceRelay, HandsPiecesOnInOrderFromSlotsNotYetReused)
{
    for (int32_t threads : {1, 2, 5}) {
        constexpr int32_t kPieces = 200;
        constexpr int32_t kSlots = 3;
        std::vector<std::atomic<int32_t>> slots(kSlots);
        std::atomic<int> delivering{0};
        std::vector<int32_t> order;
        bool overlapped = false;
        RelayWork work;
        work.pieces = kPieces;
        work.threads = threads;
        work.slots = kSlots;
        work.make = [&](int32_t piece, int32_t, const char*&) {
            volatile uint64_t sum = 0;
            for (int i = 0; i < (piece * 7919) % 20000; ++i)
                sum = sum + static_cast<uint64_t>(i);
            slots[static_cast<size_t>(piece % kSlots)] = piece;
            return true;
        };
        work.deliver = [&](int32_t piece, int32_t, const char*&) {
            overlapped = overlapped || delivering.fetch_add(1) != 0;
            const bool held = slots[static_cast<size_t>(piece % kSlots)] == piece;
            order.push_back(held ? piece : -1);
            delivering.fetch_sub(1);
            return true;
        };
        const char* why = "unset";
        EXPECT_TRUE(RunRelay(work, why)) << threads;
        EXPECT_EQ(why, nullptr);
        EXPECT_FALSE(overlapped) << threads;
        std::vector<int32_t> want(kPieces);
        for (int32_t i = 0; i < kPieces; ++i)
            want[static_cast<size_t>(i)] = i;
        EXPECT_EQ(order, want) << threads << " threads";
    }
}

// A step that fails stops the rest: nothing after it is handed on, and its reason is
// the relay's; helpers that cannot start leave their share to the others.
TEST(PieceRelay, StopsAtTheFirstFailureAndCoversForHelpersThatCannotStart)
{
    struct Case {
        int32_t failMaking;     // -1: none
        int32_t failDelivering; // -1: none
        bool helpersStart;
    } cases[] = {{40, -1, true}, {-1, 25, true}, {-1, -1, false}, {0, -1, false}};
    for (const Case& c : cases) {
        for (int32_t threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "making " << c.failMaking << ", delivering " << c.failDelivering
                                            << ", helpers " << c.helpersStart << ", threads " << threads);
            std::atomic<int32_t> last{-1};
            RelayWork work;
            work.pieces = 100;
            work.threads = threads;
            work.slots = 2 * threads;
            work.start = [&](int32_t) { return c.helpersStart; };
            work.make = [&](int32_t piece, int32_t worker, const char*& why) {
                EXPECT_TRUE(c.helpersStart || worker == 0);
                why = "making failed";
                return piece != c.failMaking;
            };
            work.deliver = [&](int32_t piece, int32_t, const char*& why) {
                why = "delivering failed";
                if (piece == c.failDelivering)
                    return false;
                last = piece;
                return true;
            };
            const char* why = nullptr;
            const bool done = RunRelay(work, why);
            if (c.failMaking >= 0) {
                EXPECT_FALSE(done);
                EXPECT_STREQ(why, "making failed");
                EXPECT_LT(last, c.failMaking);
            } else if (c.failDelivering >= 0) {
                EXPECT_FALSE(done);
                EXPECT_STREQ(why, "delivering failed");
                EXPECT_EQ(last, c.failDelivering - 1);
            } else {
                EXPECT_TRUE(done);
                EXPECT_EQ(last, 99);
            }
        }
    }
}

// --- A pack in every colour mode, depth and orientation ---------------------------

struct ModeCase {
    ColourMode mode;
    SampleDepth depth;
    uint8_t orientation;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << ColourModeName(c.mode) << " " << SampleDepthName(c.depth) << ", orientation " << int{c.orientation};
}

RgbEncoding EncodingOf(const ModeCase& c)
{
    if (c.mode == ColourMode::Linear)
        return c.depth == SampleDepth::Float ? RgbEncoding::LinearFloat : RgbEncoding::Linear16;
    return c.depth == SampleDepth::Sixteen ? RgbEncoding::Rolloff16 : RgbEncoding::Rolloff8;
}

// What the file must hold: the display bitmap's rows, or the float stage's samples,
// made from the planes the pack is known to decode to.
std::vector<double> Expected(const ModeCase& c, const testpack::Planes& planes, int32_t w, int32_t h)
{
    std::vector<double> want;
    if (c.mode == ColourMode::Display) {
        std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
        EXPECT_TRUE(ConvertYccRows(planes.bytes.data(), static_cast<int32_t>(planes.bytes.size()), c.orientation, w,
                                   h, 0, h, bgr.data(), static_cast<ptrdiff_t>(w) * 3));
        for (size_t i = 0; i < bgr.size(); i += 3)
            want.insert(want.end(), {static_cast<double>(bgr[i + 2]), static_cast<double>(bgr[i + 1]),
                                     static_cast<double>(bgr[i])});
        return want;
    }
    const RgbEncoding encoding = EncodingOf(c);
    std::vector<uint8_t> out(static_cast<size_t>(RgbPictureSize(w, h, encoding)));
    EXPECT_TRUE(ConvertYccToRgb(planes.bytes.data(), static_cast<int64_t>(planes.bytes.size()), c.orientation, w, h,
                                {encoding}, out.data(), static_cast<int64_t>(out.size())));
    for (size_t i = 0; i < out.size(); i += static_cast<size_t>(BytesPerSample(encoding))) {
        if (encoding == RgbEncoding::Rolloff8) {
            want.push_back(out[i]);
        } else if (encoding == RgbEncoding::LinearFloat) {
            float v;
            std::memcpy(&v, out.data() + i, 4);
            want.push_back(v);
        } else {
            uint16_t v;
            std::memcpy(&v, out.data() + i, 2);
            want.push_back(v);
        }
    }
    return want;
}

// tiffinfo's warnings and errors about the file, reading its every strip; empty when
// it has none. Null when tiffinfo is not installed.
std::optional<std::string> TiffinfoComplaints(const std::string& path)
{
    if (std::system("command -v tiffinfo >/dev/null 2>&1") != 0)
        return std::nullopt;
    const std::string command = "tiffinfo -D '" + path + "' 2>&1 >/dev/null; echo \"exit $?\"";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string said;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    if (pipe)
        ::pclose(pipe);
    return said == "exit 0\n" ? std::string() : said;
}

class TiffOfPack : public test::TempFolder, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TiffOfPack, ReadsBackToTheBitAndTiffinfoReadsItCleanly)
{
    const ModeCase& c = GetParam();
    const testpack::PhotoPack pack = testpack::MakePhotoPack({3, c.orientation, 2});
    const testpack::Planes& planes = pack.expected[3];
    const bool turned = c.orientation == 1 || c.orientation == 3;
    const int32_t w = turned ? planes.height : planes.width;
    const int32_t h = turned ? planes.width : planes.height;

    ConvertSettings settings;
    settings.format = ImageFormat::Tiff;
    settings.colour = c.mode;
    settings.depth = c.depth;
    settings.write.compressThreads = 3;
    const std::string path = Path("pack.tif");
    PackConverter converter;
    MemoryPackFile file(pack.bytes);
    const ConvertResult r = converter.Convert(file, path, settings);
    ASSERT_EQ(r.outcome, ConvertResult::Outcome::Written) << r.error;

    const test::TaggedImage back = test::ReadTaggedTiff(path);
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    const std::vector<double> want = Expected(c, planes, w, h);
    ASSERT_EQ(back.samples.size(), want.size());
    EXPECT_TRUE(back.samples == want);
    if (const std::optional<std::string> said = TiffinfoComplaints(path))
        EXPECT_EQ(*said, "");
    else
        GTEST_SKIP() << "tiffinfo is not installed (libtiff-tools)";
}

INSTANTIATE_TEST_SUITE_P(
    ModesDepthsOrientations, TiffOfPack, ::testing::ValuesIn([] {
        std::vector<ModeCase> cases;
        const std::pair<ColourMode, SampleDepth> outputs[] = {
            {ColourMode::Display, SampleDepth::Eight},  {ColourMode::Rolloff, SampleDepth::Eight},
            {ColourMode::Rolloff, SampleDepth::Sixteen}, {ColourMode::Linear, SampleDepth::Sixteen},
            {ColourMode::Linear, SampleDepth::Float}};
        for (const auto& [mode, depth] : outputs)
            for (uint8_t orientation = 0; orientation < 4; ++orientation)
                cases.push_back({mode, depth, orientation});
        return cases;
    }()),
    test::NamedBy([](const ModeCase& c) {
        return test::Words(ColourModeName(c.mode), SampleDepthName(c.depth), "Orientation", int{c.orientation});
    }));

} // namespace
} // namespace mivo
