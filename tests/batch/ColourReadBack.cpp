// libtiff, libjpeg and libpng readers that keep the depth and the tags.
#include "ColourReadBack.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <tiffio.h>

namespace mivo::test {

// Reads TIFF, JPEG and PNG files into a TaggedImage: interleaved red, green, blue samples at the
// file's own scale, together with the colour tags found. A file that cannot be opened or decoded
// adds a test failure and gives an empty image. libtiff reports errors by return value, so its
// reader is one function. libjpeg and libpng leave by longjmp, so their decoding sits in
// DecodeJpeg and DecodePng, while the calling readers own the file and the library structures and
// release them on both outcomes.
TaggedImage ReadTaggedTiff(const std::string& path)
{
    TaggedImage image;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tif) {
        ADD_FAILURE() << path << ": cannot open";
        return image;
    }
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0, format = SAMPLEFORMAT_UINT, photometric = 0, planar = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    // The defaulted call supplies unsigned integer when the file has no sample format tag.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    // The row loop below counts on three samples per pixel stored side by side in one plane.
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile memory belongs to libtiff and ends with the handle, so it is copied.
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        image.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
    char* description = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description) && description)
        image.description = description;
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.bits = bits;
    image.isFloat = format == SAMPLEFORMAT_IEEEFP;
    const size_t rowSamples = static_cast<size_t>(w) * 3;
    // The scanline size is in bytes while rowSamples counts values: a 16-bit row 100 pixels wide
    // has 300 samples in 600 bytes.
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif.get())));
    image.samples.reserve(rowSamples * h);
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif.get(), row.data(), y) < 0) {
            ADD_FAILURE() << path << ": cannot read row " << y;
            // Drops the rows read so far, so a caller never compares half a picture.
            return {};
        }
        for (size_t i = 0; i < rowSamples; ++i) {
            if (bits == 8) {
                image.samples.push_back(row[i]);
            } else if (bits == 16) {
                // libtiff has already put the bytes in the machine's order. memcpy reads the value
                // without an aligned pointer into the byte buffer.
                uint16_t v;
                std::memcpy(&v, row.data() + 2 * i, 2);
                image.samples.push_back(v);
            } else {
                // Depths other than 8 and 16 are taken as four-byte floats.
                float v;
                std::memcpy(&v, row.data() + 4 * i, 4);
                image.samples.push_back(v);
            }
        }
    }
    return image;
}

namespace {

// mgr has to stay the first member: libjpeg hands back only a pointer to it, and JpegErrorExit
// casts that to the whole struct.
struct JpegErrors {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
};

// Takes the place of libjpeg's default handler, which ends the process. An error_exit handler must
// not return, hence the jump back into DecodeJpeg.
void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool DecodeJpeg(std::FILE* f, jpeg_decompress_struct& cinfo, JpegErrors& errors, TaggedImage& image)
{
    // Set before the first libjpeg call, since creating the decompressor can already fail. On
    // false the caller still destroys cinfo.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    // ICC profiles travel in APP2 markers, which libjpeg skips unless told to save them before the
    // header is read. 0xFFFF keeps each marker at full length.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // Joins the profile's pieces from the saved markers into one malloc'ed block, which the caller
    // has to free.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize) && icc) {
        image.icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    // Must come after jpeg_read_header, which sets the default output space, and before
    // decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image.width = static_cast<int32_t>(cinfo.output_width);
    image.height = static_cast<int32_t>(cinfo.output_height);
    image.bits = 8;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    // jpeg_read_scanlines advances output_scanline, which is what ends this loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        image.samples.insert(image.samples.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Frees whatever was created; the destroy call accepts null pointers, so an early return with only
// part of it made is fine.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

bool DecodePng(std::FILE* f, PngReader& r, TaggedImage& image)
{
    // Errors in the libpng calls below land here and give false.
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_init_io(r.png, f);
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    EXPECT_EQ(colour, PNG_COLOR_TYPE_RGB);
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.bits = depth;
    if (depth == 16)
        png_set_swap(r.png); // to the machine's order
    int intent = 0;
    // The getters for optional chunks return zero when the chunk is absent, so the has... flags
    // record presence and not only a value.
    if (png_get_sRGB(r.png, r.info, &intent)) {
        image.hasSrgb = true;
        image.srgbIntent = intent;
    }
    double gamma = 0;
    if (png_get_gAMA(r.png, r.info, &gamma)) {
        image.hasGamma = true;
        image.gamma = gamma;
    }
    // libpng's order is white, red, green, blue, each as x then y; c[2] is thus the red x.
    auto& c = image.chromaticities;
    if (png_get_cHRM(r.png, r.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
        image.hasChromaticities = true;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    // The profile stays libpng's property, so it is copied and not freed.
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profileSize) && profile)
        image.icc.assign(profile, profile + profileSize);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(r.png, r.info, &texts, &count);
    // Other keywords are passed over; with several Description texts the last one stays.
    for (int i = 0; i < count; ++i)
        if (std::strcmp(texts[i].key, "Description") == 0)
            image.description = texts[i].text;
    const size_t rowBytes = png_get_rowbytes(r.png, r.info);
    std::vector<uint8_t> row(rowBytes);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(r.png, row.data(), nullptr);
        for (size_t i = 0; i < static_cast<size_t>(w) * 3; ++i) {
            if (depth == 16) {
                uint16_t v;
                std::memcpy(&v, row.data() + 2 * i, 2);
                image.samples.push_back(v);
            } else {
                image.samples.push_back(row[i]);
            }
        }
    }
    // Reads the chunks after the picture data too, so the search below also covers those.
    png_read_end(r.png, r.info);
    // cICP is not known to this libpng; look for the chunk by name.
    png_unknown_chunkp unknown = nullptr;
    const int unknowns = png_get_unknown_chunks(r.png, r.info, &unknown);
    for (int i = 0; i < unknowns; ++i)
        if (std::memcmp(unknown[i].name, "cICP", 4) == 0)
            image.hasCicp = true;
    return true;
}

} // namespace

TaggedImage ReadTaggedJpeg(const std::string& path)
{
    TaggedImage image;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        ADD_FAILURE() << path << ": cannot open";
        return image;
    }
    jpeg_decompress_struct cinfo{};
    JpegErrors errors;
    // jpeg_std_error fills in every handler, so the own error_exit is set after it. cinfo.err must
    // be in place before the decompressor is created.
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    const bool ok = DecodeJpeg(f.get(), cinfo, errors, image);
    // Runs after success and after a jump alike, before the result is looked at.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        ADD_FAILURE() << path << ": not a readable JPEG";
        return {};
    }
    return image;
}

TaggedImage ReadTaggedPng(const std::string& path)
{
    TaggedImage image;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        ADD_FAILURE() << path << ": cannot open";
        return image;
    }
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // info stays null if either creation fails, so the one check below covers both.
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info) {
        ADD_FAILURE() << "out of memory";
        return image;
    }
    // By default libpng drops chunks it does not know. This has to precede the reading in
    // DecodePng, or its search for cICP would find nothing.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    if (!DecodePng(f.get(), r, image)) {
        ADD_FAILURE() << path << ": not a readable PNG";
        return {};
    }
    return image;
}

} // namespace mivo::test
