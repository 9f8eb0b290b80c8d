// Reading PNG, TIFF and JPEG files back for the tests.
#include "ImageReadBack.h"

#include "ColourReadBack.h"
#include "DibImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace mivo::test {

namespace {

int32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // Least significant byte first, so 25 00 00 00 in hex is 37. The top byte is widened to
    // unsigned before the shift, because 0x80 or more would not fit a signed int there. The caller
    // makes sure that four bytes exist at `at`.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

} // namespace

// Turns a 24-bit bottom-up bitmap into RGB with the top row first, which is the reference the
// read-back files are compared with. A buffer that is too short or has no positive size gives an
// empty image.
RgbImage DisplayedPicture(const std::vector<uint8_t>& dib)
{
    RgbImage image;
    // 54 bytes are the 14 of the file header and the 40 of the info header; width and height sit
    // at offsets 18 and 22 within them.
    if (dib.size() < 54)
        return image;
    const int32_t w = Le32(dib, 18);
    const int32_t h = Le32(dib, 22);
    // Rows are padded to a multiple of 4: for a width of 37, (111 + 3) / 4 * 4 = 112.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    // The signs are tested first, so the stride of a negative width, which is meaningless, is
    // never used.
    if (w <= 0 || h <= 0 || dib.size() < 54 + stride * static_cast<size_t>(h))
        return image;
    image.width = w;
    image.height = h;
    image.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        // The last stored row is the top one on screen.
        const uint8_t* row = dib.data() + 54 + stride * static_cast<size_t>(h - 1 - y);
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* out = image.rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            // The bitmap stores blue, green, red.
            out[0] = row[3 * x + 2];
            out[1] = row[3 * x + 1];
            out[2] = row[3 * x];
        }
    }
    return image;
}

RgbImage ReadPng(const std::string& path)
{
    RgbImage image;
    png_image png{};
    // libpng's simplified interface wants the struct zeroed apart from the version, which it
    // checks on the first call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << path << ": " << png.message;
        return image;
    }
    // libpng flags 16-bit files as linear. That bit is masked out, so both depths pass, while
    // grey, alpha or a palette fail.
    EXPECT_EQ(png.format & ~PNG_FORMAT_FLAG_LINEAR, PNG_FORMAT_RGB) << path;
    // Asks for 8-bit RGB whatever the file's depth. It has to be set before PNG_IMAGE_SIZE, which
    // works out the buffer from the format.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 means rows packed without padding.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << png.message;
        return {};
    }
    return image;
}

namespace {

void OnPngError(png_structp png, png_const_charp message)
{
    // The error pointer is the PngContents given to png_create_read_struct. The temporary string
    // is gone by the end of this statement, before the jump that would skip its destructor.
    static_cast<PngContents*>(png_get_error_ptr(png))->warnings.push_back(std::string("error: ") + message);
    // An error handler must not return to libpng; this lands at the setjmp in ReadPngInto.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message)
{
    // Unlike an error, a warning returns and reading goes on. Tests that want a file without
    // warnings compare this list with an empty one.
    static_cast<PngContents*>(png_get_error_ptr(png))->warnings.push_back(message);
}

// Left by longjmp on an error, so it holds nothing that needs destroying.
bool ReadPngInto(png_structp png, png_infop info, png_infop endInfo, FILE* file, PngContents& c)
{
    // Set before the first libpng call that can fail. After a jump `c` keeps what was read so far,
    // and the false result tells the caller that it is incomplete.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    // Has to precede png_read_info, or unknown chunks ahead of the image data would be dropped.
    // The empty list with 0 applies the setting to unknown chunks in general.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_read_info(png, info);
    c.width = static_cast<int32_t>(png_get_image_width(png, info));
    c.height = static_cast<int32_t>(png_get_image_height(png, info));
    c.bitDepth = png_get_bit_depth(png, info);
    c.colourType = png_get_color_type(png, info);
    // No transformations are requested, so the rows hold the file's own samples: 37 RGB pixels at
    // 16 bits are 222 bytes, high byte first.
    const size_t rowBytes = png_get_rowbytes(png, info);
    c.samples.resize(rowBytes * static_cast<size_t>(c.height));
    for (int32_t y = 0; y < c.height; ++y)
        png_read_row(png, c.samples.data() + rowBytes * static_cast<size_t>(y), nullptr);
    // Chunks that follow the image data go into `endInfo`. The queries below look at `info`, that
    // is, at what came before the pixels.
    png_read_end(png, endInfo);

    int intent = 0;
    // Each query reports whether the chunk is there. If not, the field in `c` keeps its initial
    // value, which is how readers recognise an absent chunk.
    if (png_get_sRGB(png, info, &intent))
        c.srgbIntent = intent;
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma))
        c.gamma = gamma;
    png_fixed_point ch[8];
    // The order is white, red, green, blue, each as x then y. The list holds either eight values
    // or none.
    if (png_get_cHRM_fixed(png, info, &ch[0], &ch[1], &ch[2], &ch[3], &ch[4], &ch[5], &ch[6], &ch[7]))
        c.chromaticities.assign(ch, ch + 8);
    png_charp name = nullptr;
    int method = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    // Name and profile belong to `info`, which is destroyed after this function, so they are
    // copied.
    if (png_get_iCCP(png, info, &name, &method, &profile, &profileSize)) {
        c.iccName = name;
        c.iccProfile.assign(profile, profile + profileSize);
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    // International text chunks give their length in itxt_length, the other kinds in text_length.
    for (int i = 0; i < count; ++i)
        c.texts.emplace_back(text[i].key, std::string(text[i].text, text[i].itxt_length ? text[i].itxt_length
                                                                                        : text[i].text_length));
    png_unknown_chunkp unknown = nullptr;
    const int unknowns = png_get_unknown_chunks(png, info, &unknown);
    for (int i = 0; i < unknowns; ++i)
        c.otherChunks.emplace_back(reinterpret_cast<const char*>(unknown[i].name), 4);
    return true;
}

} // namespace

// Reads samples and chunks with libpng's full interface. It raises no test failures itself: `read`
// tells whether it worked, and `warnings` holds the reasons and any complaints.
PngContents ReadPngContents(const std::string& path)
{
    PngContents c;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        c.warnings.push_back("cannot open " + path);
        return c;
    }
    // `c` is registered as the place for messages, so it must stay at this address until the read
    // struct is destroyed.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop endInfo = png ? png_create_info_struct(png) : nullptr;
    if (info && endInfo)
        c.read = ReadPngInto(png, info, endInfo, file.get(), c);
    // Takes null pointers too, so this one call cleans up after each way of getting here.
    png_destroy_read_struct(&png, &info, &endInfo);
    return c;
}

// Demands that the file itself states 72 by 72 dots per inch. TIFFGetField returns 1 only for a
// tag that is present, whereas the Defaulted variant would fill in a unit.
void ExpectTiffResolution(TIFF* tif)
{
    float x = 0, y = 0;
    uint16_t unit = 0;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y), 1);
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit), 1) << "a default of inches is not enough";
    EXPECT_EQ(x, 72.0f);
    EXPECT_EQ(y, 72.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);
}

namespace {

// Serves for errors and warnings alike. `user` is the m_complaints list of the TiffFile that
// opened the file, and messages longer than the buffer are cut.
int KeepTiffComplaint(TIFF* /*tif*/, void* user, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(module ? module : "") + ": " + text);
    // A nonzero result tells libtiff that the message is dealt with, so it is not passed on to the
    // global handler.
    return 1;
}

} // namespace

TiffFile::TiffFile(const std::string& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The handlers are given at opening, so that complaints about the header are caught as well.
    // libtiff keeps the address of m_complaints, so the object has to stay in place while the file
    // is open.
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffComplaint, &m_complaints);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepTiffComplaint, &m_complaints);
    m_tif = TIFFOpenExt(path.c_str(), "r", options);
    // The options are needed only for the opening itself.
    TIFFOpenOptionsFree(options);
}

TiffFile::~TiffFile()
{
    // m_tif is null when the file could not be opened.
    if (m_tif)
        TIFFClose(m_tif);
}

// Reads an 8-bit RGB TIFF as plain pixels and checks its layout on the way. ReadTaggedTiff is the
// counterpart for other depths and for the tags.
RgbImage ReadTiff(const std::string& path)
{
    RgbImage image;
    const TiffFile file(path);
    TIFF* const tif = file.get();
    if (!tif) {
        ADD_FAILURE() << path << ": cannot open";
        return image;
    }
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, orientation = 0, compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Top left is the default orientation in TIFF, so a file without the tag passes the check
    // below.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
    EXPECT_NE(compression, COMPRESSION_JPEG) << "must be lossless";
    ExpectTiffResolution(tif);
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.rgb.resize(static_cast<size_t>(w) * h * 3);
    // Each row is read straight into its place: 8-bit RGB rows of w * 3 bytes have no padding in
    // either layout.
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(tif, image.rgb.data() + static_cast<size_t>(y) * w * 3, y) < 0) {
            ADD_FAILURE() << path << ": cannot read row " << y;
            return {};
        }
    EXPECT_EQ(file.Complaints(), std::vector<std::string>{}) << path;
    return image;
}

// Uses the tagged reader and drops the tags. Its samples are whole numbers from 0 to 255, so
// narrowing them loses nothing. An unreadable file gives an empty image.
RgbImage ReadJpeg(const std::string& path)
{
    const TaggedImage t = ReadTaggedJpeg(path);
    RgbImage image;
    image.width = t.width;
    image.height = t.height;
    image.rgb.reserve(t.samples.size());
    for (double v : t.samples)
        image.rgb.push_back(static_cast<uint8_t>(v));
    return image;
}

double MeanAbsoluteDifference(const RgbImage& a, const RgbImage& b)
{
    // Infinity fails any upper limit a test sets, so pictures of different size, or two that both
    // failed to load, cannot pass as similar.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return std::numeric_limits<double>::infinity();
    double sum = 0;
    // The bytes are widened to int so that a difference can be negative before abs. One sample
    // that is 3 off in a single pixel gives 3 / 3 = 1.
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    return sum / static_cast<double>(a.rgb.size());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector and no failure.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a bitmap whose channels each follow their own slope, so a swap, a shift or a flip shows
// up in a comparison.
std::vector<uint8_t> MakeGradientDib(int32_t w, int32_t h)
{
    const int32_t stride = DibStride(w);
    // The fill stays in the padding bytes, one per row at a width of 37. If padding were taken for
    // picture data, 0xEE would turn up among the samples.
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(w, h)), 0xEE);
    WriteDibHeader(dib.data(), w, h, kDibPixelOffset, stride);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Here y is the stored row, so y = 0 is the bottom line on screen.
            uint8_t* p = dib.data() + kDibPixelOffset + y * stride + 3 * x;
            // At 37 by 21 blue runs from 40 to 148, green from 60 to 160 and red from 200 down to
            // 108. In larger pictures the cast wraps: blue reaches 256 at x = 72 and starts again
            // at 0.
            p[0] = static_cast<uint8_t>(40 + 3 * x);
            p[1] = static_cast<uint8_t>(60 + 5 * y);
            p[2] = static_cast<uint8_t>(200 - 2 * x - y);
        }
    return dib;
}

} // namespace mivo::test
