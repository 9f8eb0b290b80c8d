// The decode driver: bitmap sizes per level and orientation, residual regions that do
// not fit, reading each region once per pack, and levels kept after a Huffman error.
#include "DecodeDriver.h"
#include "DecodeTestSupport.h"
#include "DibImage.h"
#include "FreshBuffers.h"
#include "PackLayout.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace mivo {
namespace {

using testpack::BitWriter;

// The stored levels are filled with this one value, so a sample that no residual touches stays 128
// at the higher levels too. The residuals used here (5, 7, -9, 3) keep the sums well inside 0 to
// 255, so no clamping blurs the expected values.
constexpr uint8_t kBlankLuma = 128;

struct PackPlan {
    // The top level whose region BuildPack appends; a pack that stops at 4Base must refuse level
    // 5.
    ResolutionLevel highest = kLevel16Base;
    int residual4Base = 5;  // added to luma byte 0 of 4Base
    int residual16Base = 7; // added to luma byte 0 of 16Base
    bool case1In4Base = false;
    // Slot 0 is idle, since levels start at 1.
    std::array<uint8_t, 6> orientation{}; // [level]
};

// A one-code region: '0' adds `residual` to byte 0, then an optional channel 1 header.
std::vector<uint8_t> OneCodeRegion(bool is16Base, int residual, bool case1)
{
    // The first field is the code length less one, so 0 with bits 0x0000 is the one-bit code '0'.
    const testpack::TableEntry plus{0, 0x0000, static_cast<int8_t>(residual)};
    const std::vector<uint8_t> table = testpack::EncodeTable(std::vector<testpack::TableEntry>{plus});
    // A 16Base region holds three tables and a 4Base region one. The same table fills each slot.
    const std::vector<std::vector<uint8_t>> tables(is16Base ? 3 : 1, table);
    BitWriter s;
    s.PutSync();
    s.PutHeader(0, 0);
    s.Put(0, 1);
    // A sequence for channel 1 makes the decoder report kMsgCase1. It follows the luma residual,
    // so a test can see that what was decoded before the error is kept.
    if (case1) {
        s.PutSync();
        s.PutHeader(1, 2);
        s.Put(0, 1);
    }
    // The closing header names the row just past the last one, which ends the stream.
    s.PutSync();
    s.PutHeader(0, LevelStoredSize(is16Base ? kLevel16Base : kLevel4Base).height);
    return testpack::MakeRegion(is16Base, tables, s.Bytes());
}

// Returns the builder rather than the bytes, so that a test can still spoil the descriptors before
// loading the pack.
testpack::PackBuilder BuildPack(const PackPlan& plan)
{
    testpack::PackBuilder pack(kBaseMinLength);
    for (ResolutionLevel level = 1; level <= kLevelBase; ++level)
        pack.SetStoredPlanes(level, testpack::MakeBlankPlanes(level, kBlankLuma));
    // The 4Base region has a fixed start, k4BaseRegionOffset, so it has to be appended before the
    // 16Base region, whose start is held in its descriptor. A 16Base plan passes both tests and
    // gets both regions.
    if (plan.highest >= kLevel4Base)
        pack.Append4BaseRegion(OneCodeRegion(false, plan.residual4Base, plan.case1In4Base));
    if (plan.highest >= kLevel16Base)
        pack.Append16BaseRegion(OneCodeRegion(true, plan.residual16Base, false));
    // OR-ing keeps the other bits of the byte, and gives the right code only while the orientation
    // bits are still 0.
    for (ResolutionLevel level = 1; level <= kLevel16Base; ++level)
        pack.Descriptor(level)[kOrientationByte] |= plan.orientation[level];
    return pack;
}

std::vector<uint8_t> MakePack(const PackPlan& plan)
{
    return std::move(BuildPack(plan).Bytes());
}

// A loaded pack with the opener and reporter the driver needs.
struct Loaded {
    // The opener only views these bytes. After replacing them, call Load() again before decoding,
    // or the opener is left with a view of the old storage.
    std::vector<uint8_t> bytes;
    PictureState state;
    // Load() does not go through the opener, so its count covers only the openings made while
    // decoding, and it runs on across packs.
    test::CountingOpener opener;
    test::RecordingReporter reporter;

    // Loading sits in a void method because ASSERT_EQ returns from its function, which a
    // constructor does not allow.
    explicit Loaded(std::vector<uint8_t> pack) : bytes(std::move(pack)) { Load(); }
    void Load()
    {
        opener.bytes = bytes;
        MemoryPackFile file(bytes);
        ASSERT_EQ(LoadImagePack(state, file), kLoadOk);
    }
    DecodeStatus Decode(ResolutionLevel level)
    {
        // DecodeLevel takes the wanted level from the state, and the level stays set there even
        // when the decode fails.
        state.m_nLevel = level;
        return DecodeLevel(state, opener.Opener(), reporter);
    }
};

// Indexed by level: 54 header bytes plus 3 per pixel, so level 1 is 192 * 128 * 3 + 54 = 73782. A
// quarter turn changes nothing, as rows of 192 or 128 pixels both fill whole 4-byte units without
// padding.
constexpr std::array<int32_t, 6> kDibSizes = {0, 73782, 294966, 1179702, 4718646, 18874422};

class DriverSizes : public testing::TestWithParam<int> {};

// Each level has its own orientation code: level L takes (L + shift) mod 4.
TEST_P(DriverSizes, ExactBitmapPerLevelAndOrientation)
{
    PackPlan plan;
    // With shift 1, levels 1 to 5 take codes 2, 3, 0, 1, 2. Over the four shifts each level meets
    // all four codes.
    for (ResolutionLevel level = 1; level <= kLevel16Base; ++level)
        plan.orientation[level] = static_cast<uint8_t>((level + GetParam()) % 4);
    Loaded pack(MakePack(plan));
    ASSERT_EQ(pack.state.m_nMaxLevel, kLevel16Base);

    // Going up makes the bitmap grow at each step; coming down shows that smaller pictures reuse
    // the largest buffer.
    const ResolutionLevel order[] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
    const uint8_t* largest = nullptr;
    for (ResolutionLevel level : order) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        ASSERT_EQ(pack.Decode(level), DecodeStatus::Ok);
        // Odd codes are quarter turns, which swap width and height.
        const bool turned = (plan.orientation[level] & 1) != 0;
        const LevelSize stored = LevelStoredSize(level);
        const int32_t width = turned ? stored.height : stored.width;
        const int32_t height = turned ? stored.width : stored.height;
        EXPECT_EQ(pack.state.m_nDibSize, kDibSizes[level]);
        EXPECT_EQ(pack.state.m_nWidth, width);
        EXPECT_EQ(pack.state.m_nHeight, height);
        EXPECT_EQ(pack.state.m_nOrientation, plan.orientation[level]);
        const uint8_t* dib = pack.state.m_pDib.get();
        EXPECT_EQ(GetLe32(dib + kDibFileSizeField), static_cast<uint32_t>(kDibSizes[level]));
        EXPECT_EQ(GetLe32Signed(dib + kDibWidthField), width);
        EXPECT_EQ(GetLe32Signed(dib + kDibHeightField), height);
        if (level == kLevel16Base)
            largest = dib;
        if (largest) { // going down again keeps the largest bitmap buffer
            EXPECT_EQ(dib, largest);
            EXPECT_EQ(pack.state.m_nDibBufSize, kDibSizes[kLevel16Base]);
        }
    }
    // Nine decodes open the file twice, once for each region; the levels up to Base need no
    // opening.
    EXPECT_EQ(pack.opener.calls, 2);
    EXPECT_EQ(pack.reporter.messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Shifts, DriverSizes, testing::Values(0, 1, 2, 3),
                         test::NamedBy([](int shift) { return test::Words("Shift", shift); }));

// Writes a sector number as two bytes, high byte first: 300 becomes 1, 44. Numbers above 0xFFFF
// lose their upper bits.
void PutSector(uint8_t* at, int sector)
{
    at[0] = static_cast<uint8_t>(sector >> 8);
    at[1] = static_cast<uint8_t>(sector);
}

// A partial last sector is not counted, yet an end at Sectors(pack) + 1 lies past the file either
// way.
int Sectors(testpack::PackBuilder& pack)
{
    return static_cast<int>(pack.Bytes().size() / kSectorSize);
}

// Reads back what PutSector writes: bytes 3 and 4 of the 16Base descriptor hold the start, bytes 5
// and 6 the end.
int Get16BaseStart(testpack::PackBuilder& pack)
{
    return pack.Descriptor(kLevel16Base)[3] * 256 + pack.Descriptor(kLevel16Base)[4];
}

struct RegionFaultCase {
    const char* name;
    ResolutionLevel level;
    // Runs before the pack is loaded, so the loaded buffer and the reopened file carry the same
    // fault.
    std::function<void(testpack::PackBuilder&)> spoil;
    bool openerFails;
    DecodeStatus status;
};

class DriverRegionFault : public testing::TestWithParam<RegionFaultCase> {};

TEST_P(DriverRegionFault, KeepsThePreviousPicture)
{
    const RegionFaultCase& c = GetParam();
    testpack::PackBuilder builder = BuildPack({});
    c.spoil(builder);
    Loaded pack(std::move(builder.Bytes()));
    // Can be set this early because decoding Base never calls the opener.
    pack.opener.fail = c.openerFails;
    ASSERT_EQ(pack.Decode(kLevelBase), DecodeStatus::Ok);
    const PictureState& s = pack.state;
    // A copy of the pixels, while s stays a live view of the state, so the loop compares old with
    // new. The pointer is kept as well, to notice a bitmap that was replaced by an equal one.
    const std::vector<uint8_t> picture(s.m_pDib.get(), s.m_pDib.get() + s.m_nDibSize);
    const uint8_t* dib = s.m_pDib.get();
    const int32_t width = s.m_nWidth, height = s.m_nHeight, size = s.m_nDibSize;
    const ResolutionLevel maxLevel = s.m_nMaxLevel;

    for (int attempt = 0; attempt < 2; ++attempt) { // a second try fails the same way
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        EXPECT_EQ(pack.Decode(c.level), c.status);
        EXPECT_EQ(s.m_pDib.get(), dib);
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), s.m_pDib.get()));
        EXPECT_EQ(s.m_nWidth, width);
        EXPECT_EQ(s.m_nHeight, height);
        EXPECT_EQ(s.m_nDibSize, size);
        // The state names the level that was asked for, although the size and the pixels are still
        // those of Base.
        EXPECT_EQ(s.m_nLevel, c.level);
        EXPECT_EQ(s.m_nMaxLevel, maxLevel);
        EXPECT_FALSE(s.m_b16BaseDone);
        // For the 16Base cases the 4Base flag is left unchecked: their 4Base region is intact and
        // may have been built on the way.
        if (c.level == kLevel4Base) {
            EXPECT_FALSE(s.m_b4BaseDone);
        }
    }
    EXPECT_EQ(pack.reporter.messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverRegionFault,
    testing::Values(
        RegionFaultCase{"4BaseEndsPastFile", kLevel4Base,
                        [](testpack::PackBuilder& p) { PutSector(p.Descriptor(kLevel4Base) + 3, Sectors(p) + 1); },
                        false, DecodeStatus::RegionPastEnd},
        RegionFaultCase{"4BaseEndsFarPastFile", kLevel4Base,
                        [](testpack::PackBuilder& p) { PutSector(p.Descriptor(kLevel4Base) + 3, 0xFFFF); }, false,
                        DecodeStatus::RegionPastEnd},
        RegionFaultCase{"4BaseEndsAtItsStart", kLevel4Base,
                        [](testpack::PackBuilder& p) {
                            // An end equal to the start is an error of order, not an empty region.
                            PutSector(p.Descriptor(kLevel4Base) + 3, k4BaseRegionOffset / kSectorSize);
                        },
                        false, DecodeStatus::RegionOutOfOrder},
        RegionFaultCase{"4BaseEndsBeforeItStarts", kLevel4Base,
                        [](testpack::PackBuilder& p) { PutSector(p.Descriptor(kLevel4Base) + 3, 100); }, false,
                        DecodeStatus::RegionOutOfOrder},
        RegionFaultCase{"16BaseEndsBeforeItStarts", kLevel16Base,
                        [](testpack::PackBuilder& p) {
                            // One sector before the start is still inside the file, so only the
                            // order is wrong.
                            PutSector(p.Descriptor(kLevel16Base) + 5, Get16BaseStart(p) - 1);
                        },
                        false, DecodeStatus::RegionOutOfOrder},
        RegionFaultCase{"16BaseStartsPastFile", kLevel16Base,
                        [](testpack::PackBuilder& p) {
                            // Both ends move, with the end kept after the start, so that the
                            // file's length is the only thing broken.
                            PutSector(p.Descriptor(kLevel16Base) + 3, Sectors(p) + 2);
                            PutSector(p.Descriptor(kLevel16Base) + 5, Sectors(p) + 9);
                        },
                        false, DecodeStatus::RegionPastEnd},
        RegionFaultCase{"16BaseEndsPastFile", kLevel16Base,
                        [](testpack::PackBuilder& p) { PutSector(p.Descriptor(kLevel16Base) + 5, Sectors(p) + 1); },
                        false, DecodeStatus::RegionPastEnd},
        RegionFaultCase{"OpenerFails", kLevel4Base, [](testpack::PackBuilder&) {}, true, DecodeStatus::ReopenFailed}),
    test::CaseName());

// The pack buffer is still as long as an earlier, longer file; the region of the new one
// lies inside that buffer but past the new file's end.
TEST(DriverReusedBuffer, RegionPastShorterFileIsPastTheEnd)
{
    Loaded pack(MakePack({}));
    testpack::PackBuilder shorter = BuildPack({.highest = kLevel4Base});
    PutSector(shorter.Descriptor(kLevel4Base) + 3, Sectors(shorter) + 1);
    // Without this the region would also end past the old buffer, and the test could not tell a
    // check against the file's length from one against the buffer's.
    ASSERT_LT(shorter.Bytes().size() + kSectorSize, pack.bytes.size());
    pack.bytes = std::move(shorter.Bytes());
    pack.Load();
    EXPECT_EQ(pack.Decode(kLevel4Base), DecodeStatus::RegionPastEnd);
    EXPECT_FALSE(pack.state.m_b4BaseDone);
}

// The file has grown on disk since it was loaded: the region now ends inside the file as
// reopened, but past the length the file had at load, which the pack was read as.
TEST(DriverReusedBuffer, RegionPastTheLoadedLengthOfAFileThatHasGrownIsPastTheEnd)
{
    testpack::PackBuilder builder = BuildPack({.highest = kLevel4Base});
    PutSector(builder.Descriptor(kLevel4Base) + 3, Sectors(builder) + 1);
    Loaded pack(std::move(builder.Bytes()));
    ASSERT_EQ(pack.state.m_nFileLength, static_cast<int64_t>(pack.bytes.size()));
    std::vector<uint8_t> grown = pack.bytes;
    // The region ends one sector past the loaded length, so two more sectors put it well inside
    // the reopened file.
    grown.resize(grown.size() + 2 * kSectorSize, 0x5A);
    pack.opener.bytes = grown;

    EXPECT_EQ(pack.Decode(kLevel4Base), DecodeStatus::RegionPastEnd);
    EXPECT_FALSE(pack.state.m_b4BaseDone);
    EXPECT_EQ(pack.state.m_nFileBufSize, kBaseMinLength); // not grown for a region it cannot use
}

TEST(DriverHuffmanError, LevelIsKeptAndNotDecodedAgain)
{
    Loaded pack(MakePack({.highest = kLevel4Base, .case1In4Base = true}));
    ASSERT_EQ(pack.Decode(kLevel4Base), DecodeStatus::Ok);
    EXPECT_EQ(pack.reporter.messages, std::vector<std::string>{std::string(kMsgCase1)});
    EXPECT_TRUE(pack.state.m_b4BaseDone);
    EXPECT_EQ(pack.state.m_p4BasePlanes[0], kBlankLuma + 5); // the residual before the error stays
    EXPECT_EQ(pack.state.m_p4BasePlanes[1], kBlankLuma);

    // Leaving for Base and coming back must use the kept planes: a second pass over the region
    // would raise both the opener's count and the number of messages.
    ASSERT_EQ(pack.Decode(kLevelBase), DecodeStatus::Ok);
    ASSERT_EQ(pack.Decode(kLevel4Base), DecodeStatus::Ok);
    EXPECT_EQ(pack.opener.calls, 1);
    EXPECT_EQ(pack.reporter.messages.size(), 1u);
    EXPECT_EQ(pack.state.m_p4BasePlanes[0], kBlankLuma + 5);
}

TEST(DriverHigherLevels, SixteenBaseDirectlyBuildsFourBaseFirst)
{
    Loaded pack(MakePack({.residual4Base = 5, .residual16Base = 7}));
    ASSERT_EQ(pack.Decode(kLevel16Base), DecodeStatus::Ok);
    EXPECT_TRUE(pack.state.m_b4BaseDone);
    EXPECT_TRUE(pack.state.m_b16BaseDone);
    EXPECT_EQ(pack.opener.calls, 2);
    EXPECT_EQ(pack.state.m_p4BasePlanes[0], kBlankLuma + 5);
    EXPECT_EQ(pack.state.m_p16BasePlanes[0], kBlankLuma + 5 + 7); // doubled from 4Base, then its own
    // Sample 1 lies between 4Base samples 133 and 128: 261 / 2 gives 130. The 16Base residual
    // touches only sample 0, which becomes 133 + 7 = 140.
    EXPECT_EQ(pack.state.m_p16BasePlanes[1], (2 * kBlankLuma + 5) / 2);
}

// Every large buffer is announced before it is written, so that a program's advice (huge
// pages) can take effect: both levels' planes and the bitmap.
std::vector<std::pair<void*, size_t>> g_advised;

TEST(DriverHigherLevels, AnnouncesEveryLargeBufferItAllocates)
{
    g_advised.clear();
    InstallFreshBufferAdvice([](void* data, size_t size) { g_advised.emplace_back(data, size); });
    Loaded pack(MakePack({.residual4Base = 5, .residual16Base = 7}));
    const DecodeStatus status = pack.Decode(kLevel16Base);
    // Removed before the first ASSERT, which would otherwise return with the callback still
    // installed for later tests.
    InstallFreshBufferAdvice(nullptr);
    ASSERT_EQ(status, DecodeStatus::Ok);
    auto announced = [](const void* data, int64_t size) {
        const std::pair<void*, size_t> buffer(const_cast<void*>(data), static_cast<size_t>(size));
        return std::find(g_advised.begin(), g_advised.end(), buffer) != g_advised.end();
    };
    EXPECT_TRUE(announced(pack.state.m_p4BasePlanes.get(), LevelPlanesSize(kLevel4Base)));
    EXPECT_TRUE(announced(pack.state.m_p16BasePlanes.get(), LevelPlanesSize(kLevel16Base)));
    // Compared with the allocated size, m_nDibBufSize, not with the size of the picture in it.
    EXPECT_TRUE(announced(pack.state.m_pDib.get(), pack.state.m_nDibBufSize));
}

TEST(DriverHigherLevels, ReadOncePerPackAndAgainForTheNext)
{
    Loaded pack(MakePack({.residual4Base = 5, .residual16Base = 7}));
    for (ResolutionLevel level : {4, 5, 4, 5, 3, 5, 1})
        ASSERT_EQ(pack.Decode(level), DecodeStatus::Ok) << "level " << level;
    EXPECT_EQ(pack.opener.calls, 2);
    // Each region is dropped once spent: the buffer is back to the stored levels.
    EXPECT_EQ(pack.state.m_nFileBufSize, kBaseMinLength);
    EXPECT_EQ(std::memcmp(pack.state.m_pFileBuf.get(), pack.bytes.data(), kBaseMinLength), 0);

    // Other residuals than before, so planes left from the first pack would show: sample 0 must
    // now be 119 at 4Base and 122 at 16Base, not 133 and 140.
    pack.bytes = MakePack({.residual4Base = -9, .residual16Base = 3});
    pack.Load();
    EXPECT_FALSE(pack.state.m_b4BaseDone);
    ASSERT_EQ(pack.Decode(kLevel16Base), DecodeStatus::Ok);
    // The count was not reset: two openings for the first pack and two for this one.
    EXPECT_EQ(pack.opener.calls, 4);
    EXPECT_EQ(pack.state.m_p4BasePlanes[0], kBlankLuma - 9);
    EXPECT_EQ(pack.state.m_p16BasePlanes[0], kBlankLuma - 9 + 3);
    EXPECT_EQ(pack.reporter.messages, std::vector<std::string>{});
}

TEST(DriverBadLevel, OutsideWhatThePackOffers)
{
    Loaded pack(MakePack({.highest = kLevel4Base}));
    // Level 5 exists in the format, but this pack stops at 4Base. All four are refused before the
    // file is opened.
    for (ResolutionLevel level : {0, 5, 6, -1})
        EXPECT_EQ(pack.Decode(level), DecodeStatus::BadLevel) << "level " << level;
    EXPECT_EQ(pack.opener.calls, 0);

    // Level 1 of 3 is in range, but no pack was ever loaded, so the call must be refused before it
    // reaches the null opener.
    PictureState empty;
    empty.m_nLevel = 1;
    empty.m_nMaxLevel = 3;
    test::RecordingReporter reporter;
    EXPECT_EQ(DecodeLevel(empty, nullptr, reporter), DecodeStatus::BadLevel);
}

} // namespace
} // namespace mivo
