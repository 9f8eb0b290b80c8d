// TIFF through libtiff: RGB in 8 or 16 bits or 32-bit float, deflate with differencing,
// lossless, tagged with an ICC profile; metadata in an EXIF directory and the XMP tag.
// libtiff makes the container and the tags; the strips are coded in TiffStrips.cpp and
// handed to it raw.
#include "ImageWriters.h"
#include "TiffStrips.h"
#include "YccToDib.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mivo {

namespace {

constexpr int kSamplesPerPixel = 3;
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

// Baseline TIFF requires a resolution. A pack records none, so the customary 72 dots
// per inch of a picture meant for the screen, until a better value is known.
bool SetResolution(TIFF* tif)
{
    constexpr double kDotsPerInch = 72.0; // libtiff takes the rationals as doubles
    return TIFFSetField(tif, TIFFTAG_XRESOLUTION, kDotsPerInch) &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, kDotsPerInch) && TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

bool SetFields(TIFF* tif, const PictureRows& picture, ColourTag tag, const TiffStripPlan& strips)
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
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(strips.rowsPerStrip)) &&
              SetResolution(tif);
    if (ok && strips.deflate)
        ok = TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
             (strips.predictor == TiffPredictor::None ||
              TIFFSetField(tif, TIFFTAG_PREDICTOR, static_cast<uint16_t>(strips.predictor)));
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

bool WriteTiffFile(const TiffSource& source, ColourTag tag, int threads, OutputFile& out, std::vector<uint8_t>& rows,
                   std::string& problem, const ImageMetadata* metadata)
{
    const PictureRows& picture = source.rows;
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

    const TiffStripPlan strips = PlanTiffStrips(source, threads, rows);
    const ImageMetadata* present = PresentMetadata(metadata);
    uint64_t exifOffset = 0;
    if (present && !WriteExifDirectory(tif, *present, tag, exifOffset)) {
        TIFFClose(tif);
        if (problem.empty())
            problem = "the metadata cannot be made";
        return false;
    }
    bool ok = SetFields(tif, picture, tag, strips);
    if (!ok && problem.empty())
        problem = "the colour profile cannot be made";
    if (ok && present && !SetMetadataFields(tif, *present, exifOffset)) {
        ok = false;
        if (problem.empty())
            problem = "the metadata cannot be made";
    }
    // Strips coded and deflated here, on the threads; libtiff only files them.
    const auto put = [tif](uint32_t strip, const uint8_t* data, size_t size) {
        return TIFFWriteRawStrip(tif, strip, const_cast<uint8_t*>(data), static_cast<tmsize_t>(size)) >= 0;
    };
    ok = ok && WriteTiffStrips(source, strips, threads, rows, put, problem);
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    return ok && !out.Failed();
}

} // namespace

bool WriteTiff(const PictureRows& picture, ColourTag tag, int threads, OutputFile& out, std::vector<uint8_t>& rows,
               std::string& problem, const ImageMetadata* metadata)
{
    return WriteTiffFile({picture, {}}, tag, threads, out, rows, problem, metadata);
}

bool WriteTiff(const LevelPlanes& planes, ColourTag tag, int threads, OutputFile& out, std::vector<uint8_t>& rows,
               std::string& problem, const ImageMetadata* metadata)
{
    TiffSource source;
    source.rows = {planes.width, planes.height, SampleDepth::Eight, true, nullptr, 0};
    source.make = [&planes](int32_t first, int32_t count, uint8_t* made, ptrdiff_t stride) {
        return ConvertYccRows(planes.planes, planes.size, planes.orientation, planes.width, planes.height, first,
                              count, made, stride);
    };
    return WriteTiffFile(source, tag, threads, out, rows, problem, metadata);
}

} // namespace mivo
