// JPEG through libjpeg-turbo, in the displayed orientation, with an embedded ICC profile.
#include "ImageWriters.h"

#include <array>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

namespace mivo {

namespace {

constexpr size_t kOutputBufferSize = 1 << 16;
constexpr int kRowsPerCall = 16;
constexpr int kComponents = 3;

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
            std::span<const uint8_t> profile, int quality)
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
    jpeg_start_compress(&cinfo, TRUE);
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

bool WriteJpeg(const PictureRows& picture, ColourTag tag, int quality, OutputFile& out, std::string& problem)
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

    const bool ok = Encode(cinfo, err, dest, picture, profile, quality);
    if (!ok)
        problem = err.message.data();
    jpeg_destroy_compress(&cinfo);
    return ok && !out.Failed();
}

} // namespace mivo
