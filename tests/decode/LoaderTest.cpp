// The loader: length thresholds, signature, failing files, presence test, buffer reuse.
#include "DecodeTestSupport.h"
#include "ImagePackLoader.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "SparsePackFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace mivo {
namespace {

// Runs LoadImagePack against packs held in memory and checks both the code it returns and the
// fields it leaves in PackLoaderState. SignedFile or a PackBuilder supplies the bytes, and a file
// object wraps them: MemoryPackFile as they are, FakePackFile with injected faults, SparsePackFile
// with a told length far beyond the content. The faults rely on the order in which the loader
// works: a seek forward to the signature, an 8-byte read, a seek back to the start, then the read
// of the front. A change to that order shifts the read indexes the fault cases use.
constexpr int32_t kLevel1Length = 45056;
// A pack from this length up to one byte below kLevel3Length opens at level 2; at 194,559 bytes it
// still opens at level 1.
constexpr int32_t kLevel2Length = 194560;
constexpr int32_t kLevel3Length = 786432;

// A signed pack of the given length; the planes area holds a pattern so that a test can
// tell which bytes were read, while the descriptors stay zero.
std::vector<uint8_t> SignedFile(int32_t length)
{
    testpack::PackBuilder pack(length);
    std::vector<uint8_t>& bytes = pack.Bytes();
    // Starting at the planes leaves the signature and descriptors as the builder laid them down.
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so a read that is off by
    // 256 bytes also shows.
    for (size_t i = kBase16PlanesOffset; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // The name bytes is a reference into the builder, so a plain return would copy the vector; the
    // move hands over its buffer just before the builder goes away.
    return std::move(bytes);
}

// A file that can fail where a disk file might, and counts what it hands out.
class FakePackFile final : public PackFile {
public:
    explicit FakePackFile(std::span<const uint8_t> bytes) : m_inner(bytes) {}

    std::optional<int64_t> length;       // told instead of the real length
    std::optional<int64_t> forwardSeek;  // result of a move from the current position
    // Touches seeks measured from the start and leaves the move to the signature working, so the
    // signature is still read before the fault strikes.
    bool failSeekToStart = false;
    int shortRead = -1;                  // index of the read that comes up one byte short
    int errorRead = -1;                  // index of the read that fails
    int64_t bytesRead = 0;

    // Overriding the length does not add content: reads still end where the inner bytes end, which
    // is how a told length that is too long leads to a short read.
    int64_t Length() override { return length ? *length : m_inner.Length(); }
    int64_t Seek(int64_t offset, SeekFrom from) override
    {
        // The inner position stays where it was, since the told result is returned without a real
        // seek.
        if (from == SeekFrom::Current && forwardSeek)
            return *forwardSeek;
        if (from == SeekFrom::Start && failSeekToStart)
            return -1;
        return m_inner.Seek(offset, from);
    }
    int64_t Read(uint8_t* dest, int64_t count) override
    {
        // The index is taken before the fault checks, so a failing read uses up its number too.
        // Index 0 is the signature, index 1 the front of the pack.
        const int index = m_reads++;
        if (index == errorRead)
            return -1;
        // Asking the inner file for one byte less makes the short count real: the last byte is
        // neither delivered nor passed over.
        const int64_t n = m_inner.Read(dest, index == shortRead ? count - 1 : count);
        // A negative result means an error and must not lower the total.
        bytesRead += std::max<int64_t>(n, 0);
        return n;
    }

private:
    MemoryPackFile m_inner;
    int m_reads = 0;
};

struct LengthCase {
    int32_t length;
    int code;
    ResolutionLevel level; // also the highest level: no descriptor is set
    // Expected size of the front read and of the buffer; not compared when the code is a failure.
    int32_t readSize;
};

class LoaderLength : public testing::TestWithParam<LengthCase> {};

TEST_P(LoaderLength, PicksLevelAndReadsOnlyTheFront)
{
    const LengthCase c = GetParam();
    const std::vector<uint8_t> bytes = SignedFile(c.length);
    FakePackFile file(bytes);
    PackLoaderState state;
    ASSERT_EQ(LoadImagePack(state, file), c.code);
    // After a refusal the state fields are not part of what is tested, so the zeros in the failing
    // cases are fillers.
    if (c.code != kLoadOk)
        return;
    EXPECT_EQ(state.m_nLevel, c.level);
    EXPECT_EQ(state.m_nMaxLevel, c.level);
    EXPECT_EQ(state.m_nFileBufSize, c.readSize); // the read size, not the whole file
    EXPECT_EQ(state.m_nFileLength, c.length);
    // The signature's 8 bytes count twice: once in the check, and again as part of the front,
    // which is read from byte 0.
    EXPECT_EQ(file.bytesRead, 8 + c.readSize);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + c.readSize, state.m_pFileBuf.get()));
}

// Each threshold is tried at its exact value and one byte below. The last case adds five sectors
// to show that length beyond level 3 does not enlarge the read.
INSTANTIATE_TEST_SUITE_P(Thresholds, LoaderLength,
                         testing::Values(LengthCase{2056, kLoadTooShort, 0, 0},
                                         LengthCase{kLevel1Length - 1, kLoadTooShort, 0, 0},
                                         LengthCase{kLevel1Length, kLoadOk, 1, kLevel1Length},
                                         LengthCase{kLevel2Length - 1, kLoadOk, 1, kLevel1Length},
                                         LengthCase{kLevel2Length, kLoadOk, 2, kLevel2Length},
                                         LengthCase{kLevel3Length - 1, kLoadOk, 2, kLevel2Length},
                                         LengthCase{kLevel3Length, kLoadOk, 3, kLevel3Length},
                                         LengthCase{kLevel3Length + 5 * kSectorSize, kLoadOk, 3, kLevel3Length}),
                         test::NamedBy([](const LengthCase& c) { return test::Words("Length", c.length); }));

struct SignatureCase {
    const char* name;
    std::array<uint8_t, 8> signature;
    int code;
};

class LoaderSignature : public testing::TestWithParam<SignatureCase> {};

TEST_P(LoaderSignature, GivesItsCode)
{
    // The shortest length that loads, so a failure here comes from the signature and not from the
    // size.
    std::vector<uint8_t> bytes = SignedFile(kLevel1Length);
    std::copy(GetParam().signature.begin(), GetParam().signature.end(), bytes.begin() + kSignatureOffset);
    MemoryPackFile file(bytes);
    PackLoaderState state;
    EXPECT_EQ(LoadImagePack(state, file), GetParam().code);
}

// The code tells which half of the signature is wrong, and the first four bytes are judged first:
// AllZero is wrong in both halves yet gives kLoadBadSignatureStart, while TailAllZero has a good
// first half and gives kLoadBadSignatureEnd.
INSTANTIATE_TEST_SUITE_P(
    Codes, LoaderSignature,
    testing::Values(SignatureCase{"Valid", {'P', 'C', 'D', '_', 'I', 'P', 'I', 0}, kLoadOk},
                    SignatureCase{"EighthByteNotZero", {'P', 'C', 'D', '_', 'I', 'P', 'I', 1}, kLoadBadSignatureEnd},
                    SignatureCase{"SeventhByteWrong", {'P', 'C', 'D', '_', 'I', 'P', 'J', 0}, kLoadBadSignatureEnd},
                    SignatureCase{"TailAllZero", {'P', 'C', 'D', '_', 0, 0, 0, 0}, kLoadBadSignatureEnd},
                    SignatureCase{"FourthByteWrong", {'P', 'C', 'D', '-', 'I', 'P', 'I', 0}, kLoadBadSignatureStart},
                    SignatureCase{"LowerCase", {'p', 'c', 'd', '_', 'I', 'P', 'I', 0}, kLoadBadSignatureStart},
                    SignatureCase{"AllZero", {0, 0, 0, 0, 0, 0, 0, 0}, kLoadBadSignatureStart}),
    test::CaseName());

struct FileFaultCase {
    const char* name;
    int32_t fileLength;
    // A plain function pointer, so the lambdas in the cases cannot capture anything.
    void (*arrange)(FakePackFile&);
    int code;
};

class LoaderFileFault : public testing::TestWithParam<FileFaultCase> {};

TEST_P(LoaderFileFault, GivesItsCode)
{
    const std::vector<uint8_t> bytes = SignedFile(GetParam().fileLength);
    FakePackFile file(bytes);
    // Runs before the load, so an arrangement may also move the file, as NotAtItsStart does with
    // its seek to byte 10.
    GetParam().arrange(file);
    PackLoaderState state;
    EXPECT_EQ(LoadImagePack(state, file), GetParam().code);
}

// 2,147,483,648, the first length that does not fit in int32_t. The limit is widened before the 1
// is added, because the sum would overflow in 32 bits.
constexpr int64_t kTwoGiB = int64_t{std::numeric_limits<int32_t>::max()} + 1;

// NotAtItsStart shows that the position reached by the forward seek is checked: the seek succeeds
// but lands 10 bytes too far. In LengthLongerThanContent the loader is told 786,432 bytes, goes
// for the level 3 front and finds 45,056. A told length of -1 also ends as a short read, not as
// kLoadTooShort.
INSTANTIATE_TEST_SUITE_P(
    Codes, LoaderFileFault,
    testing::Values(
        FileFaultCase{"ForwardSeekFails", kLevel1Length, [](FakePackFile& f) { f.forwardSeek = -1; }, kLoadSeekFailed},
        FileFaultCase{"NotAtItsStart", kLevel1Length, [](FakePackFile& f) { f.Seek(10, SeekFrom::Start); },
                      kLoadSeekFailed},
        FileFaultCase{"SignatureShort", kLevel1Length, [](FakePackFile& f) { f.shortRead = 0; }, kLoadNoSignature},
        FileFaultCase{"SignatureReadError", kLevel1Length, [](FakePackFile& f) { f.errorRead = 0; },
                      kLoadNoSignature},
        FileFaultCase{"FrontShort", kLevel3Length, [](FakePackFile& f) { f.shortRead = 1; }, kLoadShortRead},
        FileFaultCase{"FrontReadError", kLevel2Length, [](FakePackFile& f) { f.errorRead = 1; }, kLoadShortRead},
        FileFaultCase{"SeekToStartFails", kLevel1Length, [](FakePackFile& f) { f.failSeekToStart = true; },
                      kLoadShortRead},
        FileFaultCase{"LengthLongerThanContent", kLevel1Length, [](FakePackFile& f) { f.length = kLevel3Length; },
                      kLoadShortRead},
        FileFaultCase{"LengthUnknown", kLevel1Length, [](FakePackFile& f) { f.length = -1; }, kLoadShortRead},
        FileFaultCase{"HugeLengthShortContent", kLevel1Length, [](FakePackFile& f) { f.length = kTwoGiB; },
                      kLoadShortRead}),
    test::CaseName());

// A sparse file of any length: the buffer holds the three stored levels, however long
// the file and whatever its descriptors say.
TEST(LoaderHugeFile, AllocatesOnlyWhatItReads)
{
    testpack::PackBuilder pack(kLevel1Length);
    for (ResolutionLevel level : {kLevel4Base, kLevel16Base}) {
        // Bytes 3 to 6 become 0xFF. Being non-zero, they also mark both levels as present, hence
        // the highest level expected below.
        std::fill_n(pack.Descriptor(level) + 3, 4, uint8_t{0xFF}); // regions up to sector 65,535
    }
    // The lengths are 2 GiB, 8 GiB and the int64_t maximum; with the last, adding anything to the
    // length in 64 bits would overflow.
    for (const int64_t length : {kTwoGiB, kTwoGiB * 4, std::numeric_limits<int64_t>::max()}) {
        SCOPED_TRACE(length);
        testpack::SparsePackFile file(pack.Bytes(), length);
        PackLoaderState state;
        ASSERT_EQ(LoadImagePack(state, file), kLoadOk);
        EXPECT_EQ(state.m_nMaxLevel, kLevel16Base);
        EXPECT_EQ(state.m_nFileBufSize, kLevel3Length);
        EXPECT_EQ(state.m_nFileLength, length);
        EXPECT_EQ(file.bytesRead, 8 + kLevel3Length);
    }
}

struct PresenceCase {
    const char* name;
    int32_t length;
    int byte4Base; // byte of the 4Base descriptor made non-zero, -1 for none
    int byte16Base;
    ResolutionLevel maxLevel;
};

class LoaderPresence : public testing::TestWithParam<PresenceCase> {};

TEST_P(LoaderPresence, GivesHighestLevel)
{
    const PresenceCase c = GetParam();
    testpack::PackBuilder pack(c.length);
    // Index 0 is a real descriptor byte, so the test is for negative, not for zero. The two levels
    // get different single bits, 0x80 and 0x01, to show that one set bit at either end of a byte
    // is enough.
    if (c.byte4Base >= 0)
        pack.Descriptor(kLevel4Base)[c.byte4Base] = 0x80;
    if (c.byte16Base >= 0)
        pack.Descriptor(kLevel16Base)[c.byte16Base] = 0x01;
    MemoryPackFile file(pack.Bytes());
    PackLoaderState state;
    ASSERT_EQ(LoadImagePack(state, file), kLoadOk);
    EXPECT_EQ(state.m_nMaxLevel, c.maxLevel);
    EXPECT_LE(state.m_nLevel, kLevelBase); // a pack always opens at Base at most
}

// 16Base counts only on top of 4Base: with its descriptor alone set, the highest level stays 3.
// Bytes 0 to 15 of a descriptor are looked at and byte 16 is not. Below the level 3 length the
// descriptors have no effect, so one byte less turns 5 into 2.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, LoaderPresence,
    testing::Values(PresenceCase{"NoneAtBase", kLevel3Length, -1, -1, 3},
                    PresenceCase{"Only16BaseAtBase", kLevel3Length, -1, 0, 3},
                    PresenceCase{"Only4Base", kLevel3Length, 0, -1, 4},
                    PresenceCase{"Both", kLevel3Length, 15, 15, 5},
                    PresenceCase{"OrientationByteMakesPresent", kLevel3Length, kOrientationByte, -1, 4},
                    PresenceCase{"ByteSixteenNotLookedAt", kLevel3Length, 16, 0, 3},
                    PresenceCase{"BothInLongFile", kLevel3Length + 64 * kSectorSize, 7, 3, 5},
                    PresenceCase{"BothBelowBase", kLevel3Length - 1, 0, 0, 2},
                    PresenceCase{"BothAtBase4", kLevel2Length, 0, 0, 2},
                    PresenceCase{"BothAtBase16", kLevel1Length, 0, 0, 1}),
    test::CaseName());

TEST(LoaderBuffer, GrowsToExactReadSizeOnlyWhenItMust)
{
    const std::vector<uint8_t> middle = SignedFile(kLevel2Length + 8 * kSectorSize);
    const std::vector<uint8_t> small = SignedFile(kLevel1Length);
    const std::vector<uint8_t> big = SignedFile(kLevel3Length + kSectorSize);
    PackLoaderState state;

    MemoryPackFile middleFile(middle);
    ASSERT_EQ(LoadImagePack(state, middleFile), kLoadOk);
    // Kept to tell reuse from reallocation: the same address after later loads means that the
    // buffer was not replaced.
    const uint8_t* buffer = state.m_pFileBuf.get();
    EXPECT_EQ(state.m_nFileBufSize, kLevel2Length);

    MemoryPackFile smallFile(small);
    ASSERT_EQ(LoadImagePack(state, smallFile), kLoadOk);
    EXPECT_EQ(state.m_pFileBuf.get(), buffer);
    // The size records what the buffer can hold, not what the last load read: it stays at 194,560
    // after a 45,056-byte read.
    EXPECT_EQ(state.m_nFileBufSize, kLevel2Length);
    EXPECT_EQ(state.m_nMaxLevel, 1);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), state.m_pFileBuf.get()));

    MemoryPackFile sameFile(middle);
    ASSERT_EQ(LoadImagePack(state, sameFile), kLoadOk);
    EXPECT_EQ(state.m_pFileBuf.get(), buffer);

    MemoryPackFile bigFile(big);
    ASSERT_EQ(LoadImagePack(state, bigFile), kLoadOk);
    // The address is not compared after growth, as an allocator may return any address. The size
    // must be 786,432, without the extra sector of the file.
    EXPECT_EQ(state.m_nFileBufSize, kLevel3Length);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + kLevel3Length, state.m_pFileBuf.get()));
}

TEST(LoaderState, LoadClearsBuiltFlags)
{
    const std::vector<uint8_t> bytes = SignedFile(kLevel3Length);
    MemoryPackFile file(bytes);
    PackLoaderState state;
    // Set by hand before the load, so that finding them false afterwards proves the load itself
    // reset them.
    state.m_b4BaseDone = true;
    state.m_b16BaseDone = true;
    ASSERT_EQ(LoadImagePack(state, file), kLoadOk);
    EXPECT_FALSE(state.m_b4BaseDone);
    EXPECT_FALSE(state.m_b16BaseDone);
}

TEST(LoaderState, FormatsFileInvalid)
{
    // The literal 4 also pins the numeric value of the constant, because the number appears in the
    // text.
    EXPECT_EQ(FormatFileInvalid(kLoadBadSignatureStart), "File Invalid 4");
    // A two-digit code shows that the number is written in decimal.
    EXPECT_EQ(FormatFileInvalid(16), "File Invalid 16");
}

} // namespace
} // namespace mivo
