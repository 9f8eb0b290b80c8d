// One pack to one image file.
#include "PackConverter.h"

#include "AutoTrim.h"
#include "ColourProfiles.h"
#include "DibView.h"
#include "OutputFile.h"
#include "PackReader.h"
#include "YccToRgb.h"

#include <memory>

namespace mivo {

namespace {

// Collects the decoder's messages so that a pack gets one line however many there are,
// and remembers the level the first one was about.
class CollectingReporter final : public DecodeReporter {
public:
    void BeginLevel(ResolutionLevel level) override { m_current = level; }
    void Report(std::string_view message) override
    {
        // The text is still empty only at the first message, so later messages, from whatever
        // level, leave the damaged level alone.
        if (m_text.empty())
            m_damaged = m_current;
        // A search for the message within the whole text: a repeat is dropped, and so is a message
        // that is part of a longer one already collected.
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

ConvertResult Failure(std::string error)
{
    ConvertResult result;
    result.error = std::move(error);
    return result;
}

RgbEncoding EncodingFor(ColourMode mode, SampleDepth depth)
{
    // Linear has no 8-bit form, so any depth but Float gives 16 bits here; for the other modes any
    // depth but Sixteen gives 8 bits.
    if (mode == ColourMode::Linear)
        return depth == SampleDepth::Float ? RgbEncoding::LinearFloat : RgbEncoding::Linear16;
    return depth == SampleDepth::Sixteen ? RgbEncoding::Rolloff16 : RgbEncoding::Rolloff8;
}

} // namespace

// Returns a pointer into m_samples, which the converter owns: it holds until the next call, which
// overwrites or replaces the buffer. Null means that the conversion refused the planes.
const uint8_t* PackConverter::ConvertColour(const LevelPlanes& planes, const ConvertSettings& settings)
{
    const RgbEncoding encoding = EncodingFor(settings.colour, settings.depth);
    const int64_t size = RgbPictureSize(planes.width, planes.height, encoding);
    // The buffer only grows, so a batch of equal pictures allocates once. The old one is released
    // first, so that the two never take up memory together; if the allocation then throws, the
    // null pointer makes the next call allocate again.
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
    ConvertResult result;
    const std::string unfit = CheckColourOutput(settings.format, settings.colour, settings.depth);
    if (!unfit.empty())
        return Failure(unfit);
    std::string error;
    std::unique_ptr<PackFile> file = OpenPack(packPath, m_state, NeededFileLength(settings.level), error);
    if (!file)
        return Failure(error);

    const ResolutionLevel level = ChooseLevel(settings.level, m_state.m_nMaxLevel);
    // A level above the pack's best is not an error: the best one is converted and the notice says
    // so.
    if (settings.level.kind == LevelRequest::Kind::Level && settings.level.level > level)
        result.notice = std::string("asked for ") + LevelName(settings.level.level) + ", the pack offers " +
                        LevelName(level) + " at most: converting at " + LevelName(level);

    // Made before decoding, so that an output that cannot be written costs no decode.
    FileError fileError;
    std::unique_ptr<OutputFile> out = OutputFile::Create(outputPath, fileError);
    if (!out)
        return Failure("cannot write " + outputPath + ": " + fileError.Describe());

    m_state.m_nLevel = level;
    CollectingReporter reporter;
    // The pack stays open: its residual regions are read from the same file, once.
    const PackOpener reopen = [&file]() -> std::unique_ptr<PackFile> {
        return std::make_unique<BorrowedPackFile>(*file);
    };
    // The display bitmap is built for display colour, and for the trim, which works on it.
    const bool display = settings.colour == ColourMode::Display;
    LevelPlanes planes;
    // Linear or roll-off colour with a trim needs both steps: the bitmap to find the trim
    // rectangle, the planes for the samples. Without a trim the bitmap is not built at all.
    DecodeStatus status = display || settings.trim ? DecodeLevel(m_state, reopen, reporter) : DecodeStatus::Ok;
    if (status == DecodeStatus::Ok && !display)
        status = BuildLevelPlanes(m_state, reopen, reporter, planes);
    if (status != DecodeStatus::Ok)
        return Failure(std::string("cannot build ") + LevelName(level) + ": " + DescribeDecodeStatus(status));
    // Decoding can end with status Ok and still have reported damage; any message fails the
    // conversion, before picture data is written.
    if (!reporter.Text().empty()) {
        const ResolutionLevel damaged = reporter.DamagedLevel();
        // The damaged level is named only when it differs from the one being built, as when a
        // lower level's residuals spoil a higher picture.
        const std::string which = damaged != 0 && damaged != level ? std::string(LevelName(damaged)) + " " : "";
        return Failure(std::string("cannot build ") + LevelName(level) + ": damaged " + which + "residual data (" +
                       reporter.Text() + ")");
    }

    OutputPicture picture{};
    std::optional<DibView> dib;
    if (display) {
        // Zero means that the trim found no picture content. This gets an outcome of its own, with
        // no error text, and nothing is written to the output.
        if (settings.trim && AutoTrim(m_state.m_pDib.get(), m_state.m_nDibSize, settings.trimLevel) == 0) {
            result.outcome = ConvertResult::Outcome::NoContent;
            result.level = level;
            return result;
        }
        dib = DibView::Of(m_state.m_pDib.get(), m_state.m_nDibSize);
        if (!dib)
            return Failure("the decoded picture is malformed");
        // The picture points into dib and the bitmap rather than holding copies, which is why dib
        // is declared outside this branch: it must live until WriteImage returns.
        picture = {PictureRows::OfDib(*dib), settings.format == ImageFormat::Bmp ? ColourTag::None : ColourTag::Srgb,
                   &*dib};
    } else {
        std::optional<TrimRect> crop;
        if (settings.trim) {
            // The rectangle is measured on the display bitmap but applied below to the converted
            // samples, which have the same displayed size and orientation.
            crop = FindTrimRect(m_state.m_pDib.get(), m_state.m_nDibSize, settings.trimLevel);
            if (!crop) {
                result.outcome = ConvertResult::Outcome::NoContent;
                result.level = level;
                return result;
            }
        }
        const uint8_t* samples = ConvertColour(planes, settings);
        if (!samples)
            return Failure("the decoded picture is malformed");
        picture = {PictureRows::OfRgb(samples, planes.width, planes.height, settings.depth), TagFor(settings.colour),
                   nullptr};
        // Cropping only narrows the view of the rows; the samples stay whole in the buffer.
        if (crop)
            picture.rows = picture.rows.Cropped(crop->left, crop->top, crop->width, crop->height);
    }
    if (!WriteImage(*out, settings.format, picture, settings.write, m_rows, fileError))
        return Failure("cannot write " + outputPath + ": " + fileError.Describe());

    result.outcome = ConvertResult::Outcome::Written;
    result.level = level;
    // Taken from the rows, so a trimmed picture reports its size after the crop.
    result.width = picture.rows.width;
    result.height = picture.rows.height;
    return result;
}

} // namespace mivo
