// Our PNG writer read back by libpng: every layout and bit depth, pictures compressed in
// one piece and in pieces on several threads, the colour and text chunks; and the joining
// of deflate streams underneath.
#include "CaseNames.h"
#include "DeflateSplice.h"
#include "ImageReadBack.h"
#include "OutputFile.h"
#include "PngWriter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <lcms2.h>
#include <libdeflate.h>
#include <zlib.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <cstring>
#include <sys/resource.h>
#include <random>
#include <set>

namespace mivo {
namespace {

class PngFolder : public test::TempFolder {
protected:
    // Writes and commits; the contents as libpng reads them.
    test::PngContents Write(const PngSource& source, const PngSettings& settings)
    {
        const std::string path = Path("out.png");
        FileError error;
        auto out = OutputFile::Create(path, error);
        EXPECT_TRUE(out) << error.Describe();
        if (!out)
            return {};
        std::string problem;
        EXPECT_TRUE(WritePngImage(source, settings, *out, problem)) << problem;
        EXPECT_TRUE(out->Commit(error)) << error.Describe();
        return test::ReadPngContents(path);
    }
};

// Bands that make deflate use each kind of block: noise (stored), flat runs (long
// matches), gradients and a repeating pattern (codes of every length).
uint8_t Sample(int32_t x, int32_t y, int c, std::mt19937& noise)
{
    switch ((y / 37) % 4) {
    case 0: return static_cast<uint8_t>(noise());
    case 1: return static_cast<uint8_t>(c * 80);
    case 2: return static_cast<uint8_t>(x + 3 * y + 50 * c);
    default: return static_cast<uint8_t>((x % 7) * 30 + (y % 5) + c);
    }
}

struct Picture {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> want; // as PNG stores it: RGB, 16-bit samples big-endian
    PngSource source;
};

// Stored with a padded row and, for Bgr8, bottom-up as a DibImage is.
Picture MakePicture(PngPixels pixels, int32_t w, int32_t h)
{
    Picture p;
    const int sampleBytes = pixels == PngPixels::Rgb16 ? 2 : 1;
    const size_t rowBytes = static_cast<size_t>(w) * 3 * sampleBytes;
    const size_t stride = rowBytes + 5;
    p.bytes.assign(stride * static_cast<size_t>(h), 0xEE);
    p.want.resize(rowBytes * static_cast<size_t>(h));
    std::mt19937 noise(7);
    for (int32_t y = 0; y < h; ++y) {
        const size_t storedRow = pixels == PngPixels::Bgr8 ? static_cast<size_t>(h - 1 - y) : static_cast<size_t>(y);
        for (int32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = Sample(x, y, c, noise);
                uint8_t* stored = p.bytes.data() + storedRow * stride + static_cast<size_t>(x) * 3 * sampleBytes;
                uint8_t* want = p.want.data() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 3 * sampleBytes;
                if (pixels == PngPixels::Rgb16) {
                    const auto wide = static_cast<uint16_t>(v * 257 + (x & 1));
                    std::memcpy(stored + 2 * c, &wide, 2);
                    want[2 * c] = static_cast<uint8_t>(wide >> 8);
                    want[2 * c + 1] = static_cast<uint8_t>(wide);
                } else {
                    stored[pixels == PngPixels::Bgr8 ? 2 - c : c] = v;
                    want[c] = v;
                }
            }
        }
    }
    p.source.width = w;
    p.source.height = h;
    p.source.pixels = pixels;
    const auto step = static_cast<ptrdiff_t>(stride);
    if (pixels == PngPixels::Bgr8) {
        p.source.top = p.bytes.data() + (static_cast<size_t>(h) - 1) * stride;
        p.source.rowStep = -step;
    } else {
        p.source.top = p.bytes.data();
        p.source.rowStep = step;
    }
    return p;
}

struct SampleCase {
    PngPixels pixels;
    int32_t width, height;
    int threads;
    int level;
    bool made = false; // rows made a band at a time rather than read from memory
};

// The picture's rows handed out by a maker instead, as a converter makes them from planes.
PngSource Made(const PngSource& stored)
{
    PngSource made = stored;
    made.top = nullptr;
    made.rowStep = 0;
    made.make = [stored](int32_t first, int32_t count, uint8_t* rows, ptrdiff_t stride) {
        const size_t rowBytes = static_cast<size_t>(stored.width) * (stored.pixels == PngPixels::Rgb16 ? 6 : 3);
        for (int32_t k = 0; k < count; ++k)
            std::memcpy(rows + k * stride, stored.top + (first + k) * stored.rowStep, rowBytes);
        return true;
    };
    return made;
}

class PngSamples : public PngFolder, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(PngSamples, ReadBackExactly)
{
    const SampleCase c = GetParam();
    const Picture p = MakePicture(c.pixels, c.width, c.height);
    PngSettings settings;
    settings.threads = c.threads;
    settings.level = c.level;
    const test::PngContents got = Write(c.made ? Made(p.source) : p.source, settings);
    ASSERT_TRUE(got.read);
    EXPECT_TRUE(got.warnings.empty()) << got.warnings.front();
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.bitDepth, c.pixels == PngPixels::Rgb16 ? 16 : 8);
    EXPECT_EQ(got.colourType, 2); // RGB
    EXPECT_TRUE(got.samples == p.want);
}

// The large ones (over 1 MiB filtered) are split into pieces when threads are given;
// 1000 x 3000 on two threads has more pieces than it has slots to hold them.
INSTANTIATE_TEST_SUITE_P(
    LayoutsSizesThreads, PngSamples,
    ::testing::Values(SampleCase{PngPixels::Bgr8, 1, 1, 1, 1}, SampleCase{PngPixels::Bgr8, 7, 3, 4, 1},
                      SampleCase{PngPixels::Rgb8, 5, 2, 1, 6}, SampleCase{PngPixels::Rgb16, 3, 4, 1, 1},
                      SampleCase{PngPixels::Bgr8, 1000, 1500, 1, 1}, SampleCase{PngPixels::Bgr8, 1000, 1500, 4, 1},
                      SampleCase{PngPixels::Bgr8, 1000, 1500, 3, 12}, SampleCase{PngPixels::Rgb8, 999, 700, 2, 1},
                      SampleCase{PngPixels::Rgb16, 600, 700, 3, 1}, SampleCase{PngPixels::Bgr8, 1, 400000, 8, 1},
                      SampleCase{PngPixels::Bgr8, 1000, 3000, 2, 1}, SampleCase{PngPixels::Bgr8, 7, 3, 1, 1, true},
                      SampleCase{PngPixels::Bgr8, 1000, 1500, 1, 1, true},
                      SampleCase{PngPixels::Bgr8, 1000, 1500, 4, 1, true}),
    test::NamedBy([](const SampleCase& c) {
        const char* pixels = c.pixels == PngPixels::Bgr8 ? "Bgr8" : c.pixels == PngPixels::Rgb8 ? "Rgb8" : "Rgb16";
        return test::Words(pixels, c.width, "x", c.height, "Threads", c.threads, "Level", c.level,
                           c.made ? "Made" : "");
    }));

// The file follows the picture alone: the threads share the work, never the cut. From a
// picture of one piece to one of many, more than the slots hold.
struct SameBytesCase {
    PngPixels pixels;
    int32_t width, height;
    bool made = false;
};

class PngSameBytes : public PngFolder, public ::testing::WithParamInterface<SameBytesCase> {
protected:
    std::vector<uint8_t> WriteBytes(const PngSource& source, int threads)
    {
        const std::string path = Path("threads.png");
        FileError error;
        auto out = OutputFile::Create(path, error, ExistingOutput::Replace);
        EXPECT_TRUE(out) << error.Describe();
        if (!out)
            return {};
        PngSettings settings;
        settings.threads = threads;
        std::string problem;
        EXPECT_TRUE(WritePngImage(source, settings, *out, problem)) << problem;
        EXPECT_TRUE(out->Commit(error)) << error.Describe();
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_P(PngSameBytes, WhateverTheThreads)
{
    const SameBytesCase c = GetParam();
    const Picture p = MakePicture(c.pixels, c.width, c.height);
    const PngSource source = c.made ? Made(p.source) : p.source;
    const std::vector<uint8_t> alone = WriteBytes(source, 1);
    ASSERT_FALSE(alone.empty());
    for (int threads : {2, 3, 8})
        EXPECT_TRUE(WriteBytes(source, threads) == alone) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(
    OnePieceToMany, PngSameBytes,
    ::testing::Values(SameBytesCase{PngPixels::Bgr8, 7, 3}, SameBytesCase{PngPixels::Bgr8, 768, 512},
                      SameBytesCase{PngPixels::Rgb8, 999, 700}, SameBytesCase{PngPixels::Rgb16, 600, 700},
                      SameBytesCase{PngPixels::Bgr8, 1000, 3000}, SameBytesCase{PngPixels::Bgr8, 1000, 1500, true}),
    test::NamedBy([](const SameBytesCase& c) {
        const char* pixels = c.pixels == PngPixels::Bgr8 ? "Bgr8" : c.pixels == PngPixels::Rgb8 ? "Rgb8" : "Rgb16";
        return test::Words(pixels, c.width, "x", c.height, c.made ? "Made" : "");
    }));

// Rows that cannot be made fail the picture, alone or with threads still at work.
TEST_F(PngFolder, RowsThatCannotBeMadeFailTheWrite)
{
    const Picture p = MakePicture(PngPixels::Bgr8, 1000, 1500);
    PngSource failing = Made(p.source);
    failing.make = [made = failing.make](int32_t first, int32_t count, uint8_t* rows, ptrdiff_t stride) {
        return first + count < 1200 && made(first, count, rows, stride);
    };
    for (int threads : {1, 3}) {
        FileError error;
        auto out = OutputFile::Create(Path("failing.png"), error);
        ASSERT_TRUE(out);
        PngSettings settings;
        settings.threads = threads;
        std::string problem;
        EXPECT_FALSE(WritePngImage(failing, settings, *out, problem));
        EXPECT_EQ(problem, "the picture's rows cannot be made") << threads << " threads";
    }
}

TEST_F(PngFolder, ChunksComeBeforeTheImageAsLibpngReadsThem)
{
    const Picture p = MakePicture(PngPixels::Rgb8, 4, 4);
    // A real profile, as libpng checks the header and the tag table.
    cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
    cmsUInt32Number profileSize = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(srgbProfile, nullptr, &profileSize));
    std::vector<uint8_t> profile(profileSize);
    ASSERT_TRUE(cmsSaveProfileToMem(srgbProfile, profile.data(), &profileSize));
    cmsCloseProfile(srgbProfile);
    PngSettings settings;
    settings.chunks.push_back(PngGammaChunk(45455));
    settings.chunks.push_back(PngChromaticitiesChunk({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    settings.chunks.push_back(*PngIccChunk("Archive RGB", profile.data(), profile.size()));
    settings.chunks.push_back(*PngTextChunk("Title", "Harbour at dusk"));
    settings.chunks.push_back(*PngInternationalTextChunk("Description", "Hafen \xC3\xA0 la tomb\xC3\xA9\x65"));
    const test::PngContents got = Write(p.source, settings);
    ASSERT_TRUE(got.read);
    EXPECT_TRUE(got.warnings.empty()) << got.warnings.front();
    EXPECT_TRUE(got.samples == p.want);
    EXPECT_EQ(got.gamma, 45455);
    EXPECT_EQ(got.chromaticities, (std::vector<int64_t>{31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    EXPECT_EQ(got.iccName, "Archive RGB");
    EXPECT_EQ(got.iccProfile, profile);
    using Text = std::pair<std::string, std::string>;
    EXPECT_EQ(got.texts,
              (std::vector<Text>{{"Title", "Harbour at dusk"}, {"Description", "Hafen \xC3\xA0 la tomb\xC3\xA9\x65"}}));

    PngSettings srgb;
    srgb.chunks.push_back(PngSrgbChunk(0));
    EXPECT_EQ(Write(p.source, srgb).srgbIntent, 0);
}

TEST(PngChunks, RefuseWhatPngForbids)
{
    EXPECT_FALSE(PngTextChunk("", "x"));
    EXPECT_FALSE(PngTextChunk(std::string(80, 'k'), "x"));
    EXPECT_FALSE(PngTextChunk(" Title", "x"));
    EXPECT_FALSE(PngTextChunk("Two  spaces", "x"));
    EXPECT_FALSE(PngTextChunk("Title", std::string("a\0b", 3)));
    EXPECT_TRUE(PngTextChunk(std::string(79, 'k'), ""));
    EXPECT_FALSE(PngIccChunk("", nullptr, 0));
}

TEST_F(PngFolder, RefusesMalformedSourcesAndChunks)
{
    const Picture p = MakePicture(PngPixels::Rgb8, 4, 4);
    const std::string path = Path("bad.png");
    FileError error;
    auto out = OutputFile::Create(path, error);
    ASSERT_TRUE(out);
    std::string problem;
    PngSource narrowRows = p.source;
    narrowRows.rowStep = 11; // shorter than a row
    EXPECT_FALSE(WritePngImage(narrowRows, {}, *out, problem));
    PngSource empty = p.source;
    empty.height = 0;
    EXPECT_FALSE(WritePngImage(empty, {}, *out, problem));
    PngSettings critical;
    critical.chunks.push_back(PngChunk{{'P', 'L', 'T', 'E'}, {0, 0, 0}});
    EXPECT_FALSE(WritePngImage(p.source, critical, *out, problem));
    EXPECT_FALSE(problem.empty());
}

// A file that takes only part of the picture fails the write, with threads still
// compressing pieces that will never be written.
TEST_F(PngFolder, AFileThatFillsUpFailsTheWriteOnEveryThreadCount)
{
    const Picture p = MakePicture(PngPixels::Bgr8, 1000, 3000);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (int threads : {1, 3}) {
        FileError error;
        auto out = OutputFile::Create(Path("full.png"), error);
        ASSERT_TRUE(out);
        struct rlimit limit = before;
        limit.rlim_cur = 300000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        PngSettings settings;
        settings.threads = threads;
        std::string problem;
        EXPECT_FALSE(WritePngImage(p.source, settings, *out, problem)) << threads;
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_TRUE(out->Failed()) << threads;
        EXPECT_FALSE(out->Commit(error));
        EXPECT_EQ(error.code, kDiskFull) << error.Describe();
    }
    std::signal(SIGXFSZ, oldHandler);
}

// Deflate streams made apart and joined inflate to the parts joined.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expected)
{
    std::vector<uint8_t> out(expected + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, size) + kDeflateSpliceExtra);
    out.resize(libdeflate_deflate_compress(c, data, size, out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

TEST(DeflateSplice, JoinedStreamsInflateToTheJoinedParts)
{
    std::mt19937 random(3);
    std::vector<uint8_t> data(600000);
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t band = i / 50000;
        data[i] = band % 3 == 0 ? static_cast<uint8_t>(random()) : band % 3 == 1 ? uint8_t{0} : static_cast<uint8_t>(i % 251 / 3);
    }
    for (int level : {0, 1, 6, 12}) {
        for (const std::vector<size_t>& cuts : {std::vector<size_t>{0, 1, 2, 600000}, std::vector<size_t>{0, 170000, 420000, 600000},
                                                std::vector<size_t>{0, 49999, 50001, 600000}}) {
            std::vector<uint8_t> joined;
            for (size_t k = 0; k + 1 < cuts.size(); ++k) {
                std::vector<uint8_t> part = Deflate(data.data() + cuts[k], cuts[k + 1] - cuts[k], level);
                if (k + 2 < cuts.size()) {
                    const size_t n = part.size();
                    part.resize(n + kDeflateSpliceExtra);
                    const size_t opened = OpenDeflateStreamEnd(part.data(), n);
                    ASSERT_NE(opened, 0u) << "level " << level << " part " << k;
                    part.resize(opened);
                }
                joined.insert(joined.end(), part.begin(), part.end());
            }
            EXPECT_TRUE(Inflate(joined, data.size()) == data) << "level " << level << " cut " << cuts[1];
        }
    }
}

// Opening a fresh stream from its last bits gives exactly what walking it gives, on
// single blocks of every kind (dynamic, fixed, stored), on ends that fall on every bit of
// a byte, and on streams of several blocks.
TEST(DeflateSplice, FreshStreamsOpenAsWalkedOnesDo)
{
    std::mt19937 random(5);
    std::vector<uint8_t> noise(204000), ramp(204000), text(204000);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<uint8_t>(random());
        ramp[i] = static_cast<uint8_t>(i % 3 == 0 ? i / 3000 : random() % 4);
        text[i] = static_cast<uint8_t>("a rose is a rose "[i % 17] + (random() % 64 == 0));
    }
    std::set<size_t> endBits;
    for (const std::vector<uint8_t>* data : {&noise, &ramp, &text}) {
        for (int level : {1, 6}) {
            for (size_t size : {size_t{1}, size_t{7}, size_t{300}, size_t{5000}, size_t{30011}, size_t{49152}, size_t{200000}}) {
                for (size_t start = 0; start < 4; ++start) {
                    std::vector<uint8_t> walked = Deflate(data->data() + start * 997, size, level);
                    const size_t n = walked.size();
                    walked.resize(n + kDeflateSpliceExtra);
                    std::vector<uint8_t> fresh = walked;
                    const size_t w = OpenDeflateStreamEnd(walked.data(), n);
                    ASSERT_NE(w, 0u);
                    ASSERT_EQ(OpenFreshDeflateStreamEnd(fresh.data(), n), w) << "level " << level << " size " << size;
                    EXPECT_TRUE(std::equal(walked.begin(), walked.begin() + static_cast<ptrdiff_t>(w), fresh.begin()));
                    endBits.insert(w - n);
                }
            }
        }
    }
    EXPECT_GE(endBits.size(), 2u) << "both ways of reaching the byte boundary";
}

// Deflate's bit order: fields lowest bit first, Huffman codes highest bit first.
class BitWriter {
public:
    void Bits(uint32_t value, int count)
    {
        for (int b = 0; b < count; ++b, ++m_bits) {
            if (m_bits % 8 == 0)
                bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> b) & 1u) << (m_bits % 8));
        }
    }
    void Code(uint32_t code, int length)
    {
        for (int b = length - 1; b >= 0; --b)
            Bits((code >> b) & 1u, 1);
    }
    std::vector<uint8_t> bytes;

private:
    size_t m_bits = 0;
};

// One final dynamic block whose end-of-block code is the single bit 0, so that the
// padding after it looks like more ends: the last bits fit at several positions.
struct AmbiguousEnd {
    const char* name;
    int codeLengthCodes;  // 18 or 19: moves the end by three bits
    const char* literals; // 'A' (code 10) and 'B' (code 11)
};

std::vector<uint8_t> AmbiguousEndStream(const AmbiguousEnd& c)
{
    BitWriter w;
    w.Bits(1, 1); // final
    w.Bits(2, 2); // dynamic codes
    w.Bits(0, 5); // 257 literal and length codes
    w.Bits(0, 5); // 1 distance code
    w.Bits(static_cast<uint32_t>(c.codeLengthCodes - 4), 4);
    // The code length code: 18 (runs of zeros) in one bit, lengths 1 and 2 in two.
    constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < c.codeLengthCodes; ++i)
        w.Bits(kOrder[i] == 18 ? 1 : kOrder[i] == 1 || kOrder[i] == 2 ? 2 : 0, 3);
    const auto zeros = [&w](uint32_t run) {
        w.Code(0, 1);
        w.Bits(run - 11, 7);
    };
    const auto length = [&w](uint32_t bits) { w.Code(bits == 1 ? 2 : 3, 2); };
    zeros(65);  // literals 0..64
    length(2);  // 'A'
    length(2);  // 'B'
    zeros(138); // 67..204
    zeros(51);  // ..255
    length(1);  // end of block: code 0
    length(1);  // the one distance code
    for (const char* l = c.literals; *l; ++l)
        w.Code(*l == 'A' ? 2 : 3, 2);
    w.Code(0, 1);
    return w.bytes;
}

class DeflateSpliceAmbiguousEnd : public ::testing::TestWithParam<AmbiguousEnd> {};

// The quick path must not guess between the fitting positions: it leaves the stream to
// the walk, and the stream opened joins the next one.
TEST_P(DeflateSpliceAmbiguousEnd, IsWalkedAndJoinsRight)
{
    const std::vector<uint8_t> stream = AmbiguousEndStream(GetParam());
    std::vector<uint8_t> walked = stream, fresh = stream;
    walked.resize(stream.size() + kDeflateSpliceExtra);
    fresh.resize(stream.size() + kDeflateSpliceExtra);
    const size_t w = OpenDeflateStreamEnd(walked.data(), stream.size());
    ASSERT_NE(w, 0u);
    ASSERT_EQ(OpenFreshDeflateStreamEnd(fresh.data(), stream.size()), w);
    EXPECT_TRUE(std::equal(walked.begin(), walked.begin() + static_cast<ptrdiff_t>(w), fresh.begin()));

    const std::string next = "and the next part";
    std::vector<uint8_t> joined(fresh.begin(), fresh.begin() + static_cast<ptrdiff_t>(w));
    const std::vector<uint8_t> tail = Deflate(reinterpret_cast<const uint8_t*>(next.data()), next.size(), 1);
    joined.insert(joined.end(), tail.begin(), tail.end());
    const std::string literals = GetParam().literals;
    const std::string want = literals + next;
    EXPECT_TRUE(Inflate(joined, want.size()) == std::vector<uint8_t>(want.begin(), want.end()));
}

// One bit of padding: two positions fit. Six: seven fit, and ending the block at the last
// bit breaks the joined stream. Two after an 'A', whose code ends in a 0 bit: four fit,
// and ending it at the earliest breaks it.
INSTANTIATE_TEST_SUITE_P(TwoOrMorePositionsFit, DeflateSpliceAmbiguousEnd,
                         ::testing::Values(AmbiguousEnd{"OnePaddingBit", 19, "AB"},
                                           AmbiguousEnd{"SixPaddingBits", 18, "B"},
                                           AmbiguousEnd{"TwoPaddingBitsAfterA", 18, "BBA"}),
                         test::NamedBy([](const AmbiguousEnd& c) { return std::string(c.name); }));

TEST(DeflateSplice, LeavesWhatIsNotOneStreamAlone)
{
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>("a rose is a rose "[i % 17]);
    const std::vector<uint8_t> stream = Deflate(text.data(), text.size(), 6);
    std::vector<uint8_t> truncated(stream.begin(), stream.end() - 2);
    std::vector<uint8_t> trailing = stream;
    trailing.push_back(0);
    std::vector<uint8_t> badType = stream;
    badType[0] |= 6; // block type 3
    for (std::vector<uint8_t> bytes : {truncated, trailing, badType, std::vector<uint8_t>{}}) {
        const std::vector<uint8_t> before = bytes;
        bytes.resize(bytes.size() + kDeflateSpliceExtra);
        EXPECT_EQ(OpenDeflateStreamEnd(bytes.data(), before.size()), 0u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes.begin()));
    }
}

} // namespace
} // namespace mivo
