// PNG files that say what their colour is, and where the picture came from: the picture's
// rows handed to our PNG writer with the chunks of its tag and of its metadata.
#include "ImageWriters.h"
#include "PngWriter.h"
#include "YccToDib.h"

#include <cmath>

namespace mivo {

namespace {

// Builds the colour and metadata chunks of a PNG and describes its pixels to WritePngImage as a
// PngSource. Each WritePng overload fills the source, with a row pointer and step or with a
// callback that makes rows on demand, and ends in WriteTagged. That gathers colour chunks first,
// then metadata chunks, in one list, which the encoder writes in that order between IHDR and the
// image data. The list is complete before encoding starts, so a chunk that cannot be made leaves
// out untouched.
constexpr uint8_t kPerceptual = 0;
constexpr uint32_t kSrgbGamma = 45455;   // 1 / 2.2, for readers without sRGB
constexpr uint32_t kLinearGamma = 100000;
// D65 white and the Rec.709 (= sRGB) primaries, times 100,000.
constexpr std::array<uint32_t, 8> kRec709Chromaticities = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
// cICP: BT.709 primaries, linear transfer, RGB, full range.
constexpr std::array<uint8_t, 4> kLinearCicp = {1, 8, 0, 1};

bool AddChunks(ColourTag tag, SampleDepth depth, std::vector<PngChunk>& chunks)
{
    switch (tag) {
    case ColourTag::None: return true;
    case ColourTag::Srgb:
        // No iCCP beside an sRGB chunk: readers may take either.
        chunks.push_back(PngSrgbChunk(kPerceptual));
        chunks.push_back(PngGammaChunk(kSrgbGamma));
        chunks.push_back(PngChromaticitiesChunk(kRec709Chromaticities));
        return true;
    case ColourTag::LinearRec709: {
        const std::span<const uint8_t> profile = LinearRec709Profile();
        std::optional<PngChunk> icc = PngIccChunk(kLinearProfileName, profile.data(), profile.size());
        std::optional<PngChunk> text = PngTextChunk("Description", LinearScaleText(depth));
        // The empty profile needs its own test, because PngIccChunk accepts a size of 0 and would
        // wrap an empty stream. Testing all three before the first push_back leaves chunks
        // unchanged on failure.
        if (profile.empty() || !icc || !text)
            return false;
        chunks.push_back(std::move(*icc));
        chunks.push_back(PngGammaChunk(kLinearGamma));
        chunks.push_back(PngChromaticitiesChunk(kRec709Chromaticities));
        PngChunk cicp;
        cicp.type = {'c', 'I', 'C', 'P'};
        cicp.data.assign(kLinearCicp.begin(), kLinearCicp.end());
        chunks.push_back(std::move(cicp));
        chunks.push_back(std::move(*text));
        return true;
    }
    }
    return false;
}

// pHYs: pixels per metre across and down, unit the metre.
PngChunk PhysicalSizeChunk(uint32_t perMetre)
{
    PngChunk chunk;
    chunk.type = {'p', 'H', 'Y', 's'};
    // PNG integers are big-endian, so the highest byte goes first: 11811 (0x2E23) becomes 0, 0,
    // 0x2E, 0x23, written twice because both axes share one density.
    for (int k = 0; k < 2; ++k)
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.data.push_back(static_cast<uint8_t>(perMetre >> shift));
    chunk.data.push_back(1);
    return chunk;
}

// The resolution in pixels per metre, the EXIF block without its JPEG header, and the
// XMP under the keyword readers look for.
bool AddMetadataChunks(const ImageMetadata& metadata, ColourTag tag, std::vector<PngChunk>& chunks)
{
    constexpr double kInchesPerMetre = 1 / 0.0254;
    if (const std::optional<Resolution> r = LevelResolution(metadata)) {
        // Rounded to the nearest whole number, as pHYs holds integers: 300 per inch is 11811.02
        // per metre and is stored as 11811.
        const auto perMetre = static_cast<uint32_t>(std::lround(r->PerInch() * kInchesPerMetre));
        chunks.push_back(PhysicalSizeChunk(perMetre));
    }
    const std::vector<uint8_t> exif = ExifBlock(metadata, tag);
    // A block no longer than its header has no EXIF content. Leaving here also keeps the iterator
    // range below valid.
    if (exif.size() <= kExifHeaderSize)
        return false;
    PngChunk exifChunk;
    exifChunk.type = {'e', 'X', 'I', 'f'};
    exifChunk.data.assign(exif.begin() + kExifHeaderSize, exif.end());
    chunks.push_back(std::move(exifChunk));
    std::optional<PngChunk> xmp = PngInternationalTextChunk("XML:com.adobe.xmp", XmpPacket(metadata));
    if (xmp)
        chunks.push_back(std::move(*xmp));
    // On failure the earlier chunks stay in the list, which is harmless only because WriteTagged
    // then gives up on the whole picture.
    return xmp.has_value();
}

bool WriteTagged(const PngSource& source, ColourTag tag, SampleDepth depth, int threads, OutputFile& out,
                 std::string& problem, const ImageMetadata* metadata)
{
    PngSettings settings;
    settings.threads = threads;
    if (!AddChunks(tag, depth, settings.chunks)) {
        problem = "the colour profile cannot be made";
        return false;
    }
    if (const ImageMetadata* present = PresentMetadata(metadata);
        present && !AddMetadataChunks(*present, tag, settings.chunks)) {
        problem = "the metadata cannot be made";
        return false;
    }
    return WritePngImage(source, settings, out, problem);
}

} // namespace

bool WritePng(const PictureRows& picture, ColourTag tag, int threads, OutputFile& out, std::string& problem,
              const ImageMetadata* metadata)
{
    // Blue-first rows are accepted at 8 bits only, since the choice of PngPixels below has no
    // 16-bit form for them.
    if (picture.depth == SampleDepth::Float || (picture.bgr && picture.depth != SampleDepth::Eight)) {
        problem = "PNG holds 8- or 16-bit samples only";
        return false;
    }
    PngSource source;
    source.width = picture.width;
    source.height = picture.height;
    source.pixels = picture.depth == SampleDepth::Sixteen ? PngPixels::Rgb16
                    : picture.bgr                         ? PngPixels::Bgr8
                                                          : PngPixels::Rgb8;
    source.top = picture.first;
    // Negative for a bitmap's bottom-up rows: the encoder starts at the top row and steps back
    // through memory.
    source.rowStep = picture.step;
    return WriteTagged(source, tag, picture.depth, threads, out, problem, metadata);
}

bool WritePng(const LevelPlanes& planes, ColourTag tag, int threads, OutputFile& out, std::string& problem,
              const ImageMetadata* metadata)
{
    PngSource source;
    source.width = planes.width;
    source.height = planes.height;
    source.pixels = PngPixels::Bgr8;
    // Several compression threads may call this at once, each with its own buffer and at most 32
    // rows a call. Capturing planes by reference works because the threads are joined before
    // WriteTagged returns.
    source.make = [&planes](int32_t first, int32_t count, uint8_t* rows, ptrdiff_t stride) {
        return ConvertYccRows(planes.planes, planes.size, planes.orientation, planes.width, planes.height, first,
                              count, rows, stride);
    };
    return WriteTagged(source, tag, SampleDepth::Eight, threads, out, problem, metadata);
}

} // namespace mivo
