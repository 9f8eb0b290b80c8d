// JPEG through libjpeg-turbo, in the displayed orientation, with an embedded ICC profile
// and, when there is metadata, its EXIF and XMP.
#include "ImageWriters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

namespace mivo {

namespace {

constexpr size_t kOutputBufferSize = 1 << 16;
constexpr int kRowsPerCall = 16;
constexpr int kComponents = 3;
constexpr int kApp1 = JPEG_APP0 + 1;
// What an APP1 marker of XMP starts with, its NUL included.
constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kMaxMarkerData = 65533;

// The EXIF and XMP markers' contents, made before libjpeg starts.
struct MetadataMarkers {
    std::vector<uint8_t> exif;
    std::vector<uint8_t> xmp;
    std::optional<Resolution> resolution;
};

// False when libexif fails. A packet too large for one marker (which the pack's fields
// never make) is left out rather than split.
bool MakeMarkers(const ImageMetadata& metadata, ColourTag tag, const PictureRows& picture, MetadataMarkers& markers)
{
    const JpegExif compressed{static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height)};
    markers.exif = ExifBlock(metadata, tag, &compressed);
    const std::string packet = XmpPacket(metadata);
    if (sizeof kXmpNamespace + packet.size() <= kMaxMarkerData) {
        markers.xmp.assign(kXmpNamespace, kXmpNamespace + sizeof kXmpNamespace);
        markers.xmp.insert(markers.xmp.end(), packet.begin(), packet.end());
    }
    markers.resolution = LevelResolution(metadata);
    return !markers.exif.empty() && markers.exif.size() <= kMaxMarkerData;
}

struct Destination {
    jpeg_destination_mgr mgr{};
    OutputFile* out = nullptr;
    std::array<JOCTET, kOutputBufferSize> buffer{};
};

struct ErrorHandler {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
    std::array<char, JMSG_LENGTH_MAX> message{};
};

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->mgr.next_output_byte = dest->buffer.data();
    dest->mgr.free_in_buffer = dest->buffer.size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    if (!dest->out->Write(dest->buffer.data(), static_cast<int64_t>(dest->buffer.size())))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const size_t used = dest->buffer.size() - dest->mgr.free_in_buffer;
    if (!dest->out->Write(dest->buffer.data(), static_cast<int64_t>(used)))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// The library's default ends the process; we return to Encode instead.
void OnErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorHandler*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message.data());
    std::longjmp(err->jump, 1);
}

void OnOutputMessage(j_common_ptr /*cinfo*/) {}

// Left by longjmp on an error, so it holds nothing that needs destroying.
bool Encode(jpeg_compress_struct& cinfo, ErrorHandler& err, Destination& dest, const PictureRows& picture,
            std::span<const uint8_t> profile, int quality, const MetadataMarkers* markers)
{
    if (setjmp(err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.mgr;
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = kComponents;
    cinfo.in_color_space = picture.bgr ? JCS_EXT_BGR : JCS_RGB; // straight from the rows
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (markers && markers->resolution) {
        // JFIF's density says the same as EXIF's resolution, for readers of either alone.
        cinfo.density_unit = 1; // dots per inch
        const auto dpi = static_cast<UINT16>(std::clamp(std::lround(markers->resolution->PerInch()), 1L, 65535L));
        cinfo.X_density = dpi;
        cinfo.Y_density = dpi;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (markers) {
        jpeg_write_marker(&cinfo, kApp1, markers->exif.data(), static_cast<unsigned int>(markers->exif.size()));
        if (!markers->xmp.empty())
            jpeg_write_marker(&cinfo, kApp1, markers->xmp.data(), static_cast<unsigned int>(markers->xmp.size()));
    }
    if (!profile.empty())
        jpeg_write_icc_profile(&cinfo, profile.data(), static_cast<unsigned int>(profile.size()));
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto first = static_cast<int32_t>(cinfo.next_scanline);
        int n = 0;
        for (; n < kRowsPerCall && first + n < picture.height; ++n)
            rows[n] = const_cast<JSAMPROW>(picture.Row(first + n)); // read only
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

bool WriteJpeg(const PictureRows& picture, ColourTag tag, int quality, OutputFile& out, std::string& problem,
               const ImageMetadata* metadata)
{
    if (picture.depth != SampleDepth::Eight) {
        problem = "JPEG holds 8-bit samples only";
        return false;
    }
    const std::span<const uint8_t> profile = ProfileFor(tag);
    if (tag != ColourTag::None && profile.empty()) {
        problem = "the colour profile cannot be made";
        return false;
    }
    const ImageMetadata* present = PresentMetadata(metadata);
    MetadataMarkers markers;
    if (present && !MakeMarkers(*present, tag, picture, markers)) {
        problem = "the metadata cannot be made";
        return false;
    }
    jpeg_compress_struct cinfo{};
    ErrorHandler err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnErrorExit;
    err.mgr.output_message = OnOutputMessage;

    Destination dest;
    dest.out = &out;
    dest.mgr.init_destination = InitDestination;
    dest.mgr.empty_output_buffer = EmptyOutputBuffer;
    dest.mgr.term_destination = TermDestination;

    const bool ok = Encode(cinfo, err, dest, picture, profile, quality, present ? &markers : nullptr);
    if (!ok)
        problem = err.message.data();
    jpeg_destroy_compress(&cinfo);
    return ok && !out.Failed();
}

} // namespace mivo
