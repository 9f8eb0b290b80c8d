// TIFF through libtiff: RGB in 8 or 16 bits or 32-bit float, deflate with differencing,
// lossless, tagged with an ICC profile; metadata in an EXIF directory and the XMP tag.
#include "ImageWriters.h"

#include <libdeflate.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mivo {

namespace {

constexpr int kSamplesPerPixel = 3;
constexpr int kDeflateLevel = 1;     // libdeflate's fastest; differencing does most of the work
constexpr int64_t kStripBytes = 1 << 18; // larger strips compress better, fewer of them to index
constexpr size_t kMessageSize = 256;

struct Client {
    OutputFile* out;
    std::string* problem;
};

tmsize_t ReadProc(thandle_t h, void* data, tmsize_t size)
{
    return static_cast<tmsize_t>(static_cast<Client*>(h)->out->Read(static_cast<uint8_t*>(data), size));
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t size)
{
    return static_cast<Client*>(h)->out->Write(static_cast<const uint8_t*>(data), size) ? size : -1;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    const int64_t r = static_cast<Client*>(h)->out->Seek(static_cast<int64_t>(offset), whence);
    return r < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(r);
}

int CloseProc(thandle_t /*h*/)
{
    return 0; // the OutputFile closes itself on Commit
}

toff_t SizeProc(thandle_t h)
{
    const int64_t r = static_cast<Client*>(h)->out->Size();
    return r < 0 ? 0 : static_cast<toff_t>(r);
}

int MapProc(thandle_t /*h*/, void** /*base*/, toff_t* /*size*/)
{
    return 0;
}

void UnmapProc(thandle_t /*h*/, void* /*base*/, toff_t /*size*/) {}

int OnError(TIFF* /*tif*/, void* user, const char* /*module*/, const char* format, va_list args)
{
    auto* problem = static_cast<std::string*>(user);
    if (problem->empty()) {
        char text[kMessageSize];
        std::vsnprintf(text, sizeof text, format, args);
        *problem = text;
    }
    return 1; // handled: nothing goes to stderr
}

int OnWarning(TIFF* /*tif*/, void* /*user*/, const char* /*module*/, const char* /*format*/, va_list /*args*/)
{
    return 1;
}

// Strip rows as the file holds them: R, G, B. The predictor works in place, so even
// rows that are already RGB are copied.
void FillStrip(const PictureRows& picture, int32_t top, int32_t n, uint8_t* strip)
{
    const int64_t rowBytes = picture.RowBytes();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* src = picture.Row(top + i);
        uint8_t* rgb = strip + i * rowBytes;
        if (!picture.bgr) {
            std::memcpy(rgb, src, static_cast<size_t>(rowBytes));
            continue;
        }
        for (int32_t x = 0; x < picture.width; ++x) {
            rgb[3 * x] = src[3 * x + 2];
            rgb[3 * x + 1] = src[3 * x + 1];
            rgb[3 * x + 2] = src[3 * x];
        }
    }
}

// 16-bit samples of grainy scene-linear light barely compress (a 16Base photo to 86 %)
// and cost deflate 2.5 times the time of its 8-bit picture. So three strips (top,
// middle, bottom) are tried first, differenced as libtiff would; when deflate saves less
// than a quarter of them, the file is written uncompressed, which is just as lossless.
constexpr double kWorthwhileRatio = 0.75;
constexpr int kTrialStrips = 3;

// Compressed bytes of one strip, 0 when deflate fails.
size_t DeflatedSize(libdeflate_compressor* compressor, const uint8_t* strip, int64_t bytes, int32_t width,
                    std::vector<uint16_t>& samples, std::vector<uint8_t>& packed)
{
    samples.resize(static_cast<size_t>(bytes / 2));
    std::memcpy(samples.data(), strip, samples.size() * 2);
    const size_t rowSamples = static_cast<size_t>(kSamplesPerPixel) * width;
    for (size_t row = 0; row + rowSamples <= samples.size(); row += rowSamples)
        for (size_t i = rowSamples - 1; i >= kSamplesPerPixel; --i)
            samples[row + i] = static_cast<uint16_t>(samples[row + i] - samples[row + i - kSamplesPerPixel]);
    const size_t in = samples.size() * 2;
    packed.resize(libdeflate_zlib_compress_bound(compressor, in));
    return libdeflate_zlib_compress(compressor, samples.data(), in, packed.data(), packed.size());
}

bool DeflatePays(const PictureRows& picture, int32_t rowsPerStrip, std::vector<uint8_t>& rows)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
    if (!compressor)
        return true;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> packed;
    double in = 0;
    double out = 0;
    const int32_t strips = (picture.height + rowsPerStrip - 1) / rowsPerStrip;
    for (int k = 0; k < kTrialStrips; ++k) {
        const int32_t top = strips > 1 ? (strips - 1) * k / (kTrialStrips - 1) * rowsPerStrip : 0;
        const int32_t n = std::min(rowsPerStrip, picture.height - top);
        FillStrip(picture, top, n, rows.data());
        const int64_t bytes = n * picture.RowBytes();
        const size_t size = DeflatedSize(compressor, rows.data(), bytes, picture.width, samples, packed);
        if (size == 0) {
            libdeflate_free_compressor(compressor);
            return true;
        }
        in += static_cast<double>(bytes);
        out += static_cast<double>(size);
    }
    libdeflate_free_compressor(compressor);
    return out < kWorthwhileRatio * in;
}

// Baseline TIFF requires a resolution. A pack records none, so the customary 72 dots
// per inch of a picture meant for the screen, until a better value is known.
bool SetResolution(TIFF* tif)
{
    constexpr double kDotsPerInch = 72.0; // libtiff takes the rationals as doubles
    return TIFFSetField(tif, TIFFTAG_XRESOLUTION, kDotsPerInch) &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, kDotsPerInch) && TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

bool SetFields(TIFF* tif, const PictureRows& picture, ColourTag tag, uint32_t rowsPerStrip, bool deflate)
{
    const bool isFloat = picture.depth == SampleDepth::Float;
    const int bits = 8 * BytesPerSample(picture.depth);
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
              TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kSamplesPerPixel) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) && SetResolution(tif);
    if (ok && deflate)
        ok = TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
             TIFFSetField(tif, TIFFTAG_PREDICTOR, isFloat ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL) &&
             TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kDeflateLevel);
    else if (ok)
        ok = TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    const std::span<const uint8_t> profile = ProfileFor(tag);
    if (ok && tag != ColourTag::None)
        ok = !profile.empty() && TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()),
                                              profile.data());
    if (ok && tag == ColourTag::LinearRec709)
        ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, LinearScaleText(picture.depth).c_str());
    return ok;
}

// The EXIF directory goes first, ahead of the image data and its own directory, which
// then points to it: nothing is written twice.
bool WriteExifDirectory(TIFF* tif, const ImageMetadata& metadata, ColourTag tag, uint64_t& offset)
{
    constexpr char kExifVersion[] = "0231"; // the first with the time offsets
    constexpr char kFlashpixVersion[] = "0100";
    if (TIFFCreateEXIFDirectory(tif) != 0)
        return false;
    bool ok = TIFFSetField(tif, EXIFTAG_EXIFVERSION, kExifVersion) &&
              TIFFSetField(tif, EXIFTAG_FLASHPIXVERSION, kFlashpixVersion);
    // The disc holds when the picture was scanned, not when it was taken.
    const std::string scanned = metadata.scanTime ? ExifTime(*metadata.scanTime) : std::string();
    if (ok && !scanned.empty())
        ok = TIFFSetField(tif, EXIFTAG_DATETIMEDIGITIZED, scanned.c_str()) &&
             TIFFSetField(tif, EXIFTAG_OFFSETTIMEDIGITIZED, "+00:00");
    if (ok && tag != ColourTag::None)
        ok = TIFFSetField(tif, EXIFTAG_COLORSPACE, tag == ColourTag::Srgb ? 1 : 0xFFFF);
    if (const std::optional<int> source = metadata.medium ? FileSourceFor(*metadata.medium) : std::nullopt; ok && source)
        ok = TIFFSetField(tif, EXIFTAG_FILESOURCE, *source);
    ok = TIFFWriteCustomDirectory(tif, &offset) && ok;
    // The image's directory starts afresh; creating it does not free the EXIF fields.
    TIFFFreeDirectory(tif);
    return TIFFCreateDirectory(tif) == 0 && ok;
}

bool SetAscii(TIFF* tif, uint32_t tag, std::string_view text)
{
    const std::string ascii = ExifAscii(text);
    return ascii.empty() || TIFFSetField(tif, tag, ascii.c_str());
}

// The image directory's share: the scanner and the software, the resolution, the XMP,
// and where the EXIF directory is.
bool SetMetadataFields(TIFF* tif, const ImageMetadata& metadata, uint64_t exifOffset)
{
    bool ok = SetAscii(tif, TIFFTAG_MAKE, metadata.scannerMake) && SetAscii(tif, TIFFTAG_MODEL, metadata.scannerModel) &&
              SetAscii(tif, TIFFTAG_SOFTWARE, metadata.software) && TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    if (const std::optional<Resolution> r = LevelResolution(metadata); ok && r)
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, r->PerInch()) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, r->PerInch()) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const std::string packet = XmpPacket(metadata);
    if (ok && !packet.empty())
        ok = TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(packet.size()), packet.data());
    return ok;
}

} // namespace

bool WriteTiff(const PictureRows& picture, ColourTag tag, OutputFile& out, std::vector<uint8_t>& rows,
               std::string& problem, const ImageMetadata* metadata)
{
    const int64_t rowBytes = picture.RowBytes();
    const auto rowsPerStrip = static_cast<int32_t>(std::clamp<int64_t>(kStripBytes / rowBytes, 1, picture.height));
    rows.resize(static_cast<size_t>(rowBytes * rowsPerStrip));

    Client client{&out, &problem};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        problem = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &problem);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt(out.Path().c_str(), "w", &client, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;

    bool deflate = true;
    if (picture.depth == SampleDepth::Sixteen) {
        deflate = DeflatePays(picture, rowsPerStrip, rows);
    }
    const ImageMetadata* present = PresentMetadata(metadata);
    uint64_t exifOffset = 0;
    if (present && !WriteExifDirectory(tif, *present, tag, exifOffset)) {
        TIFFClose(tif);
        if (problem.empty())
            problem = "the metadata cannot be made";
        return false;
    }
    bool ok = SetFields(tif, picture, tag, static_cast<uint32_t>(rowsPerStrip), deflate);
    if (!ok && problem.empty())
        problem = "the colour profile cannot be made";
    if (ok && present && !SetMetadataFields(tif, *present, exifOffset)) {
        ok = false;
        if (problem.empty())
            problem = "the metadata cannot be made";
    }
    for (int32_t top = 0, strip = 0; ok && top < picture.height; top += rowsPerStrip, ++strip) {
        const int32_t n = std::min(rowsPerStrip, picture.height - top);
        FillStrip(picture, top, n, rows.data());
        ok = TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(strip), rows.data(), n * rowBytes) >= 0;
    }
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    return ok && !out.Failed();
}

} // namespace mivo
