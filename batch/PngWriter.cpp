// PNG through libpng, in the displayed orientation.
#include "ImageWriters.h"

#include <png.h>
#include <zlib.h>

namespace mivo {

namespace {

// Speed first: the Sub filter alone (neighbouring pixels of a photo are close, so it takes
// most of what the adaptive filter choice gains, at a fraction of its time), then zlib's
// run-length strategy, which skips the match search that finds little in film grain.
// On a 16Base photo this is about a quarter faster than level 1 with its default strategy,
// for a file about 3% larger.
constexpr int kZlibLevel = 1;
constexpr int kZlibStrategy = Z_RLE;
constexpr int kFilters = PNG_FILTER_SUB;
constexpr int kBitDepth = 8;

void WriteData(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!out->Write(data, static_cast<int64_t>(length)))
        png_error(png, "write failed");
}

void FlushData(png_structp /*png*/) {}

void OnError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng leaves this by longjmp on an error, so it holds nothing that needs destroying.
bool Encode(png_structp png, png_infop info, const DibView& dib)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(dib.width), static_cast<png_uint_32>(dib.height), kBitDepth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kZlibLevel);
    png_set_compression_strategy(png, kZlibStrategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters);
    png_write_info(png, info);
    png_set_bgr(png); // the rows are blue, green, red; libpng copies each before turning it
    for (int32_t y = 0; y < dib.height; ++y)
        png_write_row(png, dib.DisplayRow(y));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePng(const DibView& dib, OutputFile& out, std::string& problem)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &problem, OnError, OnWarning);
    if (!png) {
        problem = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (info) {
        png_set_write_fn(png, &out, WriteData, FlushData);
        ok = Encode(png, info, dib);
    } else {
        problem = "out of memory";
    }
    png_destroy_write_struct(&png, &info);
    return ok && !out.Failed();
}

} // namespace mivo
