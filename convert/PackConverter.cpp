// One pack to one image file.
#include "PackConverter.h"

#include "AutoTrim.h"
#include "ColourProfiles.h"
#include "DibView.h"
#include "OutputFile.h"
#include "PackContents.h"
#include "PackReader.h"
#include "YccToRgb.h"

#include <algorithm>
#include <memory>
#include <new>

namespace mivo {

namespace {

// Collects the decoder's messages so that a pack gets one line however many there are,
// and remembers the level the first one was about.
class CollectingReporter final : public DecodeReporter {
public:
    void BeginLevel(ResolutionLevel level) override { m_current = level; }
    void Report(std::string_view message) override
    {
        if (m_text.empty())
            m_damaged = m_current;
        if (m_text.find(message) != std::string::npos)
            return;
        if (!m_text.empty())
            m_text += "; ";
        m_text += message;
    }
    const std::string& Text() const { return m_text; }
    ResolutionLevel DamagedLevel() const { return m_damaged; }

private:
    std::string m_text;
    ResolutionLevel m_current = 0;
    ResolutionLevel m_damaged = 0;
};

ConvertResult Failure(std::string error, int code = 0, std::string failedFile = {}, std::string systemCause = {})
{
    ConvertResult result;
    result.error = std::move(error);
    result.code = code;
    result.failedFile = std::move(failedFile);
    result.systemCause = std::move(systemCause);
    return result;
}

// The buffers of this pack could not be had; the next pack may fit. The output file, if
// made, has gone with the unwinding, its temporary removed.
ConvertResult OutOfMemoryFailure()
{
    return Failure("not enough memory to convert it");
}

ConvertResult WriteFailure(const std::string& outputPath, const FileError& fileError)
{
    return Failure("cannot write " + outputPath + ": " + fileError.Describe(), fileError.code, outputPath,
                   fileError.cause);
}

ConvertResult CommitFailure(const OutputFile& out, const FileError& fileError)
{
    ConvertResult failed = WriteFailure(out.Path(), fileError);
    failed.outputExists = out.NameTaken();
    return failed;
}

// What keeps a level from converting cleanly, and the highest level below it that may.
struct LevelDamage {
    std::string cause;  // after "cannot build 16Base: "
    ResolutionLevel clean = 0;
    std::string why;    // for the fallback's line: "the 16Base residual data is damaged"
    std::string notice; // for the fallback's notice, before ": converting at 4Base"
};

// The residuals that the decoder reported damaged, at the level asked for or one on the
// way to it.
LevelDamage DamagedResiduals(const CollectingReporter& reporter, ResolutionLevel level)
{
    const ResolutionLevel damaged = reporter.DamagedLevel() != 0 ? reporter.DamagedLevel() : level;
    const std::string which = damaged != level ? std::string(LevelName(damaged)) + " " : "";
    LevelDamage d;
    d.cause = "damaged " + which + "residual data (" + reporter.Text() + ")";
    d.clean = damaged - 1;
    d.why = std::string("the ") + LevelName(damaged) + " residual data is damaged";
    d.notice = std::string(LevelName(level)) + " has " + d.cause;
    return d;
}

// A residual region that the descriptors place past the end of the file (a pack cut
// short) or end before they start: the first such region on the way to the level is
// the one the levels below it do without.
LevelDamage UnreadableRegion(const PackLoaderState& state, DecodeStatus status, const CollectingReporter& reporter,
                             ResolutionLevel level)
{
    const PackContents contents = ReadPackContents(state, state.m_nFileLength);
    ResolutionLevel bad = level;
    bool pastEnd = status == DecodeStatus::RegionPastEnd;
    for (const LevelContents& c : contents.levels) {
        if (c.level <= level && c.hasRegion && (c.region.pastEnd || c.region.outOfOrder)) {
            bad = c.level;
            pastEnd = c.region.pastEnd;
            break;
        }
    }
    LevelDamage d;
    d.cause = DescribeDecodeStatus(status);
    d.clean = bad - 1;
    // Residuals below the region, built on the way, may be damaged too.
    if (!reporter.Text().empty() && reporter.DamagedLevel() != 0)
        d.clean = std::min<ResolutionLevel>(d.clean, reporter.DamagedLevel() - 1);
    d.why = std::string("the ") + LevelName(bad) + " residual region " +
            (pastEnd ? "lies past the end of the file" : "ends before it starts");
    d.notice = d.why;
    return d;
}

RgbEncoding EncodingFor(ColourMode mode, SampleDepth depth)
{
    if (mode == ColourMode::Linear)
        return depth == SampleDepth::Float ? RgbEncoding::LinearFloat : RgbEncoding::Linear16;
    return depth == SampleDepth::Sixteen ? RgbEncoding::Rolloff16 : RgbEncoding::Rolloff8;
}

// The XMP file beside an output, written but not committed; null when it cannot be made.
std::unique_ptr<OutputFile> MakeSidecar(const std::string& outputPath, const ImageMetadata& metadata,
                                        const ConvertSettings& settings, FileError& fileError)
{
    std::unique_ptr<OutputFile> sidecar = OutputFile::Create(SidecarPath(outputPath), fileError, settings.existing);
    if (!sidecar)
        return nullptr;
    if (!settings.syncFolder)
        sidecar->SkipFolderSync();
    const std::string packet = XmpPacket(metadata, false);
    // A failed write stays in the file for its Commit to report.
    sidecar->Write(reinterpret_cast<const uint8_t*>(packet.data()), static_cast<int64_t>(packet.size()));
    return sidecar;
}

} // namespace

const uint8_t* PackConverter::ConvertColour(const LevelPlanes& planes, const ConvertSettings& settings)
{
    const RgbEncoding encoding = EncodingFor(settings.colour, settings.depth);
    const int64_t size = RgbPictureSize(planes.width, planes.height, encoding);
    if (!m_samples || m_nSamplesSize < size) {
        m_samples.reset();
        m_samples = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
        m_nSamplesSize = size;
    }
    if (!ConvertYccToRgb(planes.planes, planes.size, planes.orientation, planes.width, planes.height,
                         {encoding, settings.kneeClip, false}, m_samples.get(), m_nSamplesSize))
        return nullptr;
    return m_samples.get();
}

ConvertResult PackConverter::Convert(const std::string& packPath, const std::string& outputPath,
                                     const ConvertSettings& settings)
{
    try {
        PackOpenError error;
        std::unique_ptr<PackFile> file = OpenPack(packPath, m_state, NeededFileLength(settings.level), error);
        if (!file)
            return Failure(error.text, error.code, error.systemCause.empty() ? std::string() : packPath,
                           error.systemCause);
        return ConvertLoaded(*file, outputPath, settings, PackOrigin{FileNameOf(packPath), {}, {}});
    } catch (const std::bad_alloc&) {
        return OutOfMemoryFailure();
    }
}

ConvertResult PackConverter::Convert(PackFile& pack, const std::string& outputPath, const ConvertSettings& settings,
                                     const PackOrigin& origin)
{
    try {
        PackOpenError error;
        if (!LoadOpenPack(pack, m_state, NeededFileLength(settings.level), error))
            return Failure(error.text, error.code);
        return ConvertLoaded(pack, outputPath, settings, origin);
    } catch (const std::bad_alloc&) {
        return OutOfMemoryFailure();
    }
}

std::optional<ConvertResult> PackConverter::DecodeOrFallBack(const LevelDecode& decode,
                                                             const ConvertSettings& settings, ResolutionLevel& level,
                                                             ConvertResult& result)
{
    m_state.m_nLevel = level;
    CollectingReporter reporter;
    const DecodeStatus status = decode(reporter);
    if (status == DecodeStatus::Ok && reporter.Text().empty())
        return std::nullopt;
    const std::string failure = std::string("cannot build ") + LevelName(level) + ": ";
    LevelDamage damage;
    if (status == DecodeStatus::Ok)
        damage = DamagedResiduals(reporter, level);
    else if (status == DecodeStatus::RegionPastEnd || status == DecodeStatus::RegionOutOfOrder)
        damage = UnreadableRegion(m_state, status, reporter, level);
    else
        return Failure(failure + DescribeDecodeStatus(status));

    CollectingReporter again;
    m_state.m_nLevel = damage.clean;
    if (!settings.fallback || damage.clean < 1 || decode(again) != DecodeStatus::Ok || !again.Text().empty()) {
        ConvertResult failed = Failure(failure + damage.cause);
        failed.cleanLevel = damage.clean;
        return failed;
    }
    result.cleanLevel = damage.clean;
    result.fallbackCause = damage.why;
    result.notice += std::string(result.notice.empty() ? "" : "; ") + damage.notice + ": converting at " +
                     LevelName(damage.clean);
    level = damage.clean;
    return std::nullopt;
}

ConvertResult PackConverter::ConvertLoaded(PackFile& file, const std::string& outputPath,
                                           const ConvertSettings& settings, const PackOrigin& origin)
{
    ConvertResult result;
    // Read now: the block lies in the front that the loader has read, which building
    // the higher levels may reuse.
    const bool wantsMetadata = settings.metadata && (settings.format != ImageFormat::Bmp || settings.sidecar);
    result.info = LoadedPackInfo(m_state);
    const PackInfo info = wantsMetadata ? result.info : PackInfo{};
    const std::string unfit = CheckColourOutput(settings.format, settings.colour, settings.depth);
    if (!unfit.empty())
        return Failure(unfit);
    ResolutionLevel level = ChooseLevel(settings.level, m_state.m_nMaxLevel);
    if (settings.level.kind == LevelRequest::Kind::Level && settings.level.level > level)
        result.notice = std::string("asked for ") + LevelName(settings.level.level) + ", the pack offers " +
                        LevelName(level) + " at most: converting at " + LevelName(level);

    FileError fileError;
    std::unique_ptr<OutputFile> out;
    const auto createOutput = [&]() {
        out = OutputFile::Create(outputPath, fileError, settings.existing);
        if (out && !settings.syncFolder)
            out->SkipFolderSync();
        return out != nullptr;
    };
    // Made before decoding, so that an output that cannot be written costs no decode.
    if (!settings.beforeOutput && !createOutput())
        return WriteFailure(outputPath, fileError);

    // The pack stays open: its residual regions are read from the same file, once.
    const PackOpener reopen = [&file]() -> std::unique_ptr<PackFile> {
        return std::make_unique<BorrowedPackFile>(file);
    };
    // A PNG or TIFF of the display pixels, untrimmed, is made from the planes band by
    // band while it is compressed: no bitmap of the whole picture is touched.
    const bool fromPlanes = settings.colour == ColourMode::Display &&
                            (settings.format == ImageFormat::Png || settings.format == ImageFormat::Tiff) &&
                            !settings.trim;
    // The float stage needs no bitmap either, unless the trim measures its border on it.
    const bool planesOnly = fromPlanes || (settings.colour != ColourMode::Display && !settings.trim);
    LevelPlanes planes;
    const auto decode = [&](DecodeReporter& to) {
        return planesOnly ? BuildLevelPlanes(m_state, reopen, to, planes) : DecodeLevel(m_state, reopen, to);
    };
    if (std::optional<ConvertResult> failed = DecodeOrFallBack(decode, settings, level, result))
        return std::move(*failed);

    OutputPicture picture{};
    std::optional<DibView> dib;
    if (fromPlanes) {
        picture = {PictureRows{planes.width, planes.height, SampleDepth::Eight, true, nullptr, 0}, ColourTag::Srgb,
                   nullptr, &planes};
    } else if (settings.colour == ColourMode::Display) {
        if (settings.trim && AutoTrim(m_state.m_pDib.get(), m_state.m_nDibSize, settings.trimLevel) == 0) {
            result.outcome = ConvertResult::Outcome::NoContent;
            result.level = level;
            return result;
        }
        dib = DibView::Of(m_state.m_pDib.get(), m_state.m_nDibSize);
        if (!dib)
            return Failure("the decoded picture is malformed");
        picture = {PictureRows::OfDib(*dib), settings.format == ImageFormat::Bmp ? ColourTag::None : ColourTag::Srgb,
                   &*dib};
    } else {
        // The level's planes are built by now (DecodeLevel keeps them too); with a trim,
        // the bitmap gives it its rectangle.
        std::optional<TrimRect> crop;
        if (settings.trim) {
            crop = FindTrimRect(m_state.m_pDib.get(), m_state.m_nDibSize, settings.trimLevel);
            if (!crop) {
                result.outcome = ConvertResult::Outcome::NoContent;
                result.level = level;
                return result;
            }
        }
        CollectingReporter quiet;
        const uint8_t* samples = BuildLevelPlanes(m_state, reopen, quiet, planes) == DecodeStatus::Ok
                                     ? ConvertColour(planes, settings)
                                     : nullptr;
        if (!samples)
            return Failure("the decoded picture is malformed");
        picture = {PictureRows::OfRgb(samples, planes.width, planes.height, settings.depth), TagFor(settings.colour),
                   nullptr};
        if (crop)
            picture.rows = picture.rows.Cropped(crop->left, crop->top, crop->width, crop->height);
    }
    if (settings.beforeOutput) {
        settings.beforeOutput();
        if (!createOutput())
            return WriteFailure(outputPath, fileError);
    }
    std::vector<std::string> notices;
    const ImageMetadata metadata = MetadataFor(info, origin, level, &notices);
    for (const std::string& notice : notices)
        result.notice += (result.notice.empty() ? "" : "; ") + notice;
    picture.metadata = PresentMetadata(&metadata);
    if (!EncodeImage(*out, settings.format, picture, settings.write, m_rows, fileError))
        return WriteFailure(outputPath, fileError);
    std::unique_ptr<OutputFile> sidecar;
    if (settings.sidecar && picture.metadata) {
        sidecar = MakeSidecar(outputPath, metadata, settings, fileError);
        if (!sidecar)
            return WriteFailure(SidecarPath(outputPath), fileError);
    }
    if (settings.deferCommit) {
        result.pending = std::move(out);
        result.pendingSidecar = std::move(sidecar);
    } else if (!out->Commit(fileError)) {
        return CommitFailure(*out, fileError);
    } else if (sidecar && !sidecar->Commit(fileError)) {
        return CommitFailure(*sidecar, fileError);
    }

    result.outcome = ConvertResult::Outcome::Written;
    result.level = level;
    result.width = picture.rows.width;
    result.height = picture.rows.height;
    return result;
}

std::string SidecarPath(const std::string& outputPath)
{
    return outputPath + ".xmp";
}

void CommitOutput(ConvertResult& result)
{
    if (!result.pending)
        return;
    const std::unique_ptr<OutputFile> out = std::move(result.pending);
    const std::unique_ptr<OutputFile> sidecar = std::move(result.pendingSidecar);
    FileError fileError;
    if (!out->Commit(fileError))
        result = CommitFailure(*out, fileError);
    else if (sidecar && !sidecar->Commit(fileError))
        result = CommitFailure(*sidecar, fileError);
}

} // namespace mivo
