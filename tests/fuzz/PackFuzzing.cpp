// The fuzz target bodies.
#include "PackFuzzing.h"

#include "DecodeDriver.h"
#include "DibView.h"
#include "PackInfo.h"
#include "PackLayout.h"
#include "PlainResiduals.h"
#include "SparsePackFile.h"
#include "Utf8Check.h"
#ifdef MIVO_FUZZ_METADATA
#include "ColourProfiles.h"
#include "ImageMetadata.h"
#include "PackMetadata.h"
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mivo::fuzzing {
namespace {

struct DroppingReporter : DecodeReporter {
    void Report(std::string_view) override {}
};

// Copies each message, since a string_view may refer to text that is gone after the call.
struct RecordingReporter : DecodeReporter {
    std::vector<std::string> messages;
    void Report(std::string_view m) override { messages.emplace_back(m); }
};

enum FaultBits : uint8_t {
    kFaultForwardSeek = 1,  // the move to the signature lands elsewhere
    kFaultNoLength = 2,     // Length() cannot be told
    kFaultReadError = 4,    // the chosen read fails
    kFaultShortRead = 8,    // the chosen read comes up one byte short
    kFaultSeekStart = 16,   // the seek back to the start fails
};

// A sparse file that fails where the fault byte says.
class FaultyFile final : public PackFile {
public:
    FaultyFile(std::span<const uint8_t> bytes, int64_t length, uint8_t faults, uint8_t faultyRead)
        : m_file(bytes, length), m_faults(faults), m_faultyRead(faultyRead)
    {
    }
    int64_t Length() override { return (m_faults & kFaultNoLength) ? -1 : m_file.Length(); }
    // A faulty relative seek really moves the file, one byte past the place asked for, and reports
    // that position. A faulty seek from the start fails without moving it.
    int64_t Seek(int64_t offset, SeekFrom from) override
    {
        if (from == SeekFrom::Current && (m_faults & kFaultForwardSeek))
            return m_file.Seek(offset + 1, from);
        if (from == SeekFrom::Start && (m_faults & kFaultSeekStart))
            return -1;
        return m_file.Seek(offset, from);
    }
    int64_t Read(uint8_t* dest, int64_t count) override
    {
        // Every call is counted, so m_faultyRead is zero-based: 0 picks the first read. If both
        // read faults are set, the error wins over the short read.
        const bool faulty = m_reads++ == m_faultyRead;
        if (faulty && (m_faults & kFaultReadError))
            return -1;
        return m_file.Read(dest, faulty && (m_faults & kFaultShortRead) ? count - 1 : count);
    }

private:
    testpack::SparsePackFile m_file;
    uint8_t m_faults;
    int m_reads = 0;
    int m_faultyRead;
};

#ifdef MIVO_FUZZ_METADATA
// Enough of XML for a packet of our own making: clean UTF-8 apart from line breaks, every
// '&' an entity, and every element closed in order. Declarations, processing instructions
// and attribute values hold no '<' or '>'.
bool WellFormedXml(std::string_view xml)
{
    std::string flat(xml);
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    if (!test::IsCleanUtf8(flat))
        return false;
    for (size_t at = xml.find('&'); at != std::string_view::npos; at = xml.find('&', at + 1)) {
        const std::string_view rest = xml.substr(at);
        if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
            !rest.starts_with("&quot;") && !rest.starts_with("&apos;"))
            return false;
    }
    std::vector<std::string_view> open;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const size_t end = xml.find('>', at);
        if (end == std::string_view::npos || xml.find('<', at + 1) < end)
            return false;
        const std::string_view tag = xml.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.empty())
            return false;
        if (tag.front() == '?' || tag.front() == '!' || tag.back() == '/')
            continue;
        const bool closing = tag.front() == '/';
        const std::string_view name = tag.substr(closing ? 1 : 0, tag.find_first_of(" \n", 1) - (closing ? 1 : 0));
        if (name.empty())
            return false;
        if (!closing)
            open.push_back(name);
        else if (open.empty() || open.back() != name)
            return false;
        else
            open.pop_back();
    }
    return open.empty();
}

// The writers' side: the metadata made from the block, its EXIF block and its XMP packet,
// in a file and bare. Nothing from a block without fields; otherwise all of them, valid.
bool CheckMetadata(const PackInfo& info, ResolutionLevel level)
{
    std::vector<std::string> notices;
    const PackOrigin origin{"IMG0001.PCD", "disc <&>.iso", "PHOTO_CD/IMAGES/IMG0001.PCD"};
    const ImageMetadata metadata = MetadataFor(info, origin, level, &notices);
    // A notice only for a field the reader flagged; one that left nothing is still told.
    if ((info.Empty() && !metadata.Blank()) || (info.flagged == 0 && !notices.empty()))
        return false;
    for (const std::string& notice : notices)
        if (notice.empty() || !test::IsCleanUtf8(notice))
            return false;
    const ColourTag tag = level % 2 != 0 ? ColourTag::Srgb : ColourTag::LinearRec709;
    const JpegExif jpeg{static_cast<uint32_t>(LevelStoredSize(level).width),
                        static_cast<uint32_t>(LevelStoredSize(level).height)};
    const std::vector<uint8_t> exif = ExifBlock(metadata, tag, level == kLevelBase ? &jpeg : nullptr);
    const std::string xmp = XmpPacket(metadata);
    const std::string bare = XmpPacket(metadata, false);
    if (metadata.Blank())
        return exif.empty() && xmp.empty() && bare.empty();
    static constexpr std::string_view kExifStart("Exif\0\0", kExifHeaderSize);
    const std::string_view exifStart(reinterpret_cast<const char*>(exif.data()), std::min(exif.size(), kExifHeaderSize + 4));
    return exifStart.starts_with(kExifStart) &&
           (exifStart.substr(kExifHeaderSize) == std::string_view("II*\0", 4) ||
            exifStart.substr(kExifHeaderSize) == std::string_view("MM\0*", 4)) &&
           WellFormedXml(xmp) && WellFormedXml(bare);
}
#endif

// What every read of the information block must give, whatever its bytes: texts of
// clean UTF-8 without padding, flags only for fields there are, a pixel size either
// read or flagged, and nothing at all from a block of zeros.
bool CheckPackInfo(std::span<const uint8_t> front, ResolutionLevel level)
{
    const PackInfo info = ReadPackInfo(front);
#ifdef MIVO_FUZZ_METADATA
    if (!CheckMetadata(info, level))
        return false;
#else
    static_cast<void>(level);
#endif
    for (const std::optional<std::string>* text :
         {&info.film, &info.scannerVendor, &info.scannerProduct, &info.firmwareVersion, &info.firmwareDate,
          &info.serialNumber, &info.workstation, &info.photofinisher}) {
        if (*text && ((*text)->empty() || (*text)->front() == ' ' || (*text)->back() == ' ' ||
                      !test::IsCleanUtf8(**text)))
            return false;
    }
    if ((info.flagged >> kInfoFieldCount) != 0)
        return false;
    if (info.pixelSize && (*info.pixelSize > 9999 || info.Flagged(InfoField::PixelSize)))
        return false;
    if (front.size() < static_cast<size_t>(kPackInfoEnd))
        return info.Empty() && info.flagged == 0;
    const bool blank = std::all_of(front.begin() + kSignatureOffset + 8, front.begin() + kPackInfoEnd,
                                   [](uint8_t b) { return b == 0; });
    return !blank || (info.Empty() && info.flagged == 0);
}

// Mirrors the loader's choice of how much to read. The last case also takes lengths below every
// threshold, so the result means something only after a load that succeeded.
int32_t ReadSizeFor(int64_t length)
{
    if (length >= kBaseMinLength)
        return kBaseMinLength;
    return length >= kBase4MinLength ? kBase4MinLength : kBase16MinLength;
}

// One load and what must hold after it.
bool LoadAndCheck(PackLoaderState& state, std::span<const uint8_t> bytes, int64_t length, uint8_t faults,
                  uint8_t faultyRead)
{
    FaultyFile file(bytes, length, faults, faultyRead);
    const int32_t capacityBefore = state.m_pFileBuf ? state.m_nFileBufSize : 0;
    const int code = LoadImagePack(state, file);
    if (FormatFileInvalid(code).empty() || DescribeLoadError(code).empty())
        return false;
    if (code != kLoadOk)
        return code == kLoadTooShort || code == kLoadSeekFailed || code == kLoadNoSignature ||
               code == kLoadBadSignatureStart || code == kLoadBadSignatureEnd || code == kLoadShortRead;
    if (faults & (kFaultForwardSeek | kFaultNoLength | kFaultSeekStart))
        return false; // each of these must fail the load
    const int32_t readSize = ReadSizeFor(length);
    const ResolutionLevel level = readSize == kBaseMinLength ? kLevelBase
                                  : readSize == kBase4MinLength ? kLevelBase4
                                                                : kLevelBase16;
    if (state.m_nLevel != level || state.m_nMaxLevel < level || state.m_nMaxLevel > kHighestSelectableLevel ||
        (level != kLevelBase && state.m_nMaxLevel != level) || state.m_b4BaseDone || state.m_b16BaseDone)
        return false;
    // Exactly the read size, or the larger buffer kept from before.
    if (state.m_nFileBufSize != std::max(readSize, capacityBefore) || state.m_nFileLength != length)
        return false;
    // The front as the file holds it: the input's bytes, then zeros.
    static const std::vector<uint8_t> zeros(kBaseMinLength, 0);
    const size_t fromBytes = std::min(bytes.size(), static_cast<size_t>(readSize));
    return std::memcmp(bytes.data(), state.m_pFileBuf.get(), fromBytes) == 0 &&
           std::memcmp(zeros.data(), state.m_pFileBuf.get() + fromBytes, readSize - fromBytes) == 0 &&
           CheckPackInfo({state.m_pFileBuf.get(), static_cast<size_t>(readSize)}, level);
}

} // namespace

// Returns false only when a check fails. The input holds eight length bytes, the fault byte, the
// faulty read, the second length and then the file's bytes from the signature on. Shorter inputs
// pass untested.
bool RunLoader(std::span<const uint8_t> input)
{
    constexpr size_t kControl = 11;
    if (input.size() < kControl)
        return true;
    uint64_t raw = 0;
    // Goes from the last byte down, so the length is little-endian. Bytes 00 20 followed by zeros
    // give 0x2000, which the shift by two turns into 2048.
    for (int i = 7; i >= 0; --i)
        raw = raw << 8 | input[static_cast<size_t>(i)];
    // Any length up to 2^62, so that huge sparse files are tried.
    const auto length = static_cast<int64_t>(raw >> 2);
    const uint8_t faults = input[8];
    // Limits the fault to one of the first three reads.
    const uint8_t faultyRead = input[9] % 3;
    const uint8_t secondLength = input[10];

    std::vector<uint8_t> bytes(kSignatureOffset + (input.size() - kControl), 0);
    std::copy(input.begin() + kControl, input.end(), bytes.begin() + kSignatureOffset);

    // Kept from input to input like the pipeline's (a fresh buffer for each input would
    // cost more than the load); the second load then tries a reused buffer too.
    static PackLoaderState state;
    if (!LoadAndCheck(state, bytes, length, faults, faultyRead))
        return false;
    // A second load without faults goes into the state the first one left. Dividing before
    // multiplying keeps the product below 2^62; a length of 823296 with 64 gives 3216 * 64 =
    // 205824.
    if (secondLength != 0)
        return LoadAndCheck(state, bytes, length / 256 * secondLength, 0, 0);
    return true;
}

// Runs the real decoder and the plain one on equal planes and requires the same bytes and the same
// messages in the same order, whether or not the stream is valid.
bool RunResidual(std::span<const uint8_t> input)
{
    constexpr size_t kControl = 6;
    if (input.size() < kControl)
        return true;
    const bool chroma = (input[0] & 1) != 0;
    int W = 0, H = 0;
    // Sizes are always even, as the halved chroma planes need. With chroma the width is 1538 to
    // 1792 or 3072 and the height 2 or 4; selector 31 gives 1600. Without it the width is 2 to 256
    // or 1536 and the height 2 to 16; there 31 gives 64.
    if (chroma) {
        W = input[1] >= 128 ? 3072 : 1538 + 2 * input[1];
        H = 2 * (1 + input[2] % 2);
    } else {
        W = input[1] == 255 ? 1536 : 2 * (1 + input[1] % 128);
        H = 2 * (1 + input[2] % 8);
    }
    const uint8_t seed = input[3];
    const size_t rest = input.size() - kControl;
    // A big-endian 16-bit length, cut to the bytes that are left so that both subspans stay inside
    // the input.
    const size_t tableLength = std::min<size_t>(static_cast<size_t>(input[4] << 8 | input[5]), rest);
    const std::span<const uint8_t> table = input.subspan(kControl, tableLength);
    const std::span<const uint8_t> stream = input.subspan(kControl + tableLength);

    const size_t tableOffset = chroma ? k16BaseTableOffset : k4BaseTableOffset;
    const size_t streamOffset = chroma ? k16BaseStreamOffset : k4BaseStreamOffset;
    std::vector<uint8_t> region(tableOffset, 0);
    // Tables that would run into the stream's place are cut off there.
    region.insert(region.end(), table.begin(), table.begin() + std::min(table.size(), streamOffset - tableOffset));
    // Without stream bytes the region ends right after the tables, so the decoder also meets a
    // region that stops before its stream.
    if (!stream.empty()) {
        region.resize(streamOffset, 0);
        region.insert(region.end(), stream.begin(), stream.end());
    }

    // Full-size luma plus two chroma planes of a quarter each: 64 x 4 gives 256 + 128 = 384 bytes.
    std::vector<uint8_t> planes(static_cast<size_t>(W) * H * 3 / 2);
    // An uneven pattern that wraps at 256, so a residual added at the wrong place shows up in the
    // comparison.
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<uint8_t>(i * 37 + seed * 101 + (i >> 7));
    // Copied before decoding, because both decoders change their planes in place.
    std::vector<uint8_t> want = planes;
    RecordingReporter got, wanted;
    AddHuffmanResiduals(region.data(), static_cast<int32_t>(region.size()), planes.data(),
                        static_cast<int32_t>(planes.size()), W, H, got);
    testpack::PlainDecode(region, want, W, H, wanted);
    return got.messages == wanted.messages && planes == want;
}

// Builds a pack that has its signature whatever the input. The first 7 input bytes become the
// level 4 descriptor, the next 7 the level 5 one, and the rest is appended after the Base data.
std::vector<uint8_t> MakeFuzzPack(std::span<const uint8_t> input)
{
    constexpr size_t kDescriptorBytes = 7;
    const size_t tail = input.size() > 2 * kDescriptorBytes ? input.size() - 2 * kDescriptorBytes : 0;
    // All bytes start as 128; then everything before the Base/16 planes is zeroed. The signature
    // and descriptors must follow, as the zeroing would wipe them.
    std::vector<uint8_t> pack(kBaseMinLength + tail, 128);
    std::fill(pack.begin(), pack.begin() + kBase16PlanesOffset, 0);
    std::copy(kSignature.begin(), kSignature.end(), pack.begin() + kSignatureOffset);
    for (int level = 4; level <= 5; ++level) {
        const size_t from = static_cast<size_t>(level - 4) * kDescriptorBytes;
        // Only a whole descriptor is taken. A 10-byte input sets level 4, leaves level 5 zero, and
        // its last 3 bytes are not used.
        if (input.size() >= from + kDescriptorBytes)
            std::copy_n(input.begin() + static_cast<ptrdiff_t>(from), kDescriptorBytes,
                        pack.begin() + DescriptorOffset(level));
    }
    std::copy_n(input.end() - static_cast<ptrdiff_t>(tail), tail, pack.begin() + kBaseMinLength);
    return pack;
}

bool DecodeEveryLevel(std::span<const uint8_t> pack)
{
    // Kept from input to input, as the converter keeps one per worker: its buffers only
    // grow, and a fresh 30 MB of them for every input would cost more than the decoding.
    static PictureState state;
    MemoryPackFile file(pack);
    if (LoadImagePack(state, file) != kLoadOk)
        return true;
    // The stored levels' front holds the information block, blank in these packs.
    if (!CheckPackInfo({state.m_pFileBuf.get(), static_cast<size_t>(state.m_nFileBufSize)}, state.m_nLevel) ||
        !ReadPackInfo({state.m_pFileBuf.get(), static_cast<size_t>(state.m_nFileBufSize)}).Empty())
        return false;
    DroppingReporter reporter;
    // Byte 1 of the 4Base descriptor, which only the presence test reads: odd makes
    // the pack impossible to open again.
    const bool reopenFails = (pack[DescriptorOffset(kLevel4Base) + 1] & 1) != 0;
    const PackOpener reopen = [&]() -> std::unique_ptr<PackFile> {
        if (reopenFails)
            return nullptr;
        return std::make_unique<MemoryPackFile>(pack);
    };
    const ResolutionLevel top = state.m_nMaxLevel;
    for (ResolutionLevel level = 1; level <= top + 1; ++level) {
        state.m_nLevel = level;
        const DecodeStatus status = DecodeLevel(state, reopen, reporter);
        if (DescribeDecodeStatus(status).empty() || (level > top) != (status == DecodeStatus::BadLevel))
            return false;
        if (status != DecodeStatus::Ok)
            continue;
        const std::optional<DibView> dib = DibView::Of(state.m_pDib.get(), state.m_nDibSize);
        const LevelSize stored = LevelStoredSize(level);
        if (!dib || dib->width * dib->height != stored.width * stored.height || state.m_nWidth != dib->width ||
            state.m_nHeight != dib->height)
            return false;
    }
    return true;
}

// The order of the inputs is whatever the file system gives, so a caller should identify them by
// the file name kept with each.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadCorpus(const std::string& folder)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path().filename().string(),
                            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return inputs;
}

std::vector<std::vector<uint8_t>> WholeFileVariants(std::span<const uint8_t> input)
{
    const std::vector<uint8_t> pack = MakeFuzzPack(input);
    std::vector<std::vector<uint8_t>> variants = {{input.begin(), input.end()}, pack};
    // Cuts at or just below the length thresholds, and one past the Base data. A cut that would
    // not shorten the pack is left out; the last one needs an input of more than 3014 bytes.
    for (const size_t cut : {size_t{kSignatureOffset} + 7, size_t{kBase16MinLength}, size_t{kBase4MinLength} - 1,
                             size_t{kBaseMinLength} - 1, size_t{kBaseMinLength} + 3000}) {
        if (cut < pack.size())
            variants.emplace_back(pack.begin(), pack.begin() + static_cast<ptrdiff_t>(cut));
    }
    return variants;
}

// Turns a loader input into a plain file: the fault, read and second-length bytes are dropped, and
// the length is kept only as zero padding.
std::vector<uint8_t> LoaderInputAsFile(std::span<const uint8_t> input)
{
    constexpr size_t kControl = 11;
    if (input.size() < kControl)
        return {input.begin(), input.end()};
    uint64_t raw = 0;
    for (int i = 7; i >= 0; --i)
        raw = raw << 8 | input[static_cast<size_t>(i)];
    std::vector<uint8_t> bytes(kSignatureOffset, 0);
    bytes.insert(bytes.end(), input.begin() + kControl, input.end());
    // Caps the declared length at one sector past the Base minimum, so a huge sparse length does
    // not become a huge buffer. The length only ever extends the file; a smaller one cuts nothing
    // off.
    const uint64_t declared = std::min<uint64_t>(raw >> 2, uint64_t{kBaseMinLength} + kSectorSize);
    if (declared > bytes.size())
        bytes.resize(declared, 0);
    return bytes;
}

} // namespace mivo::fuzzing
