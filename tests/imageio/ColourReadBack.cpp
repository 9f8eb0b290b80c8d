// libtiff, libjpeg and libpng readers that keep the depth and the tags.
#include "ColourReadBack.h"

#include "ImageReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <tiffio.h>

namespace mivo::test {

TaggedImage ReadTaggedTiff(const std::string& path)
{
    TaggedImage image;
    // TiffFile closes the file on each return path and collects what libtiff complains about.
    const TiffFile file(path);
    TIFF* const tif = file.get();
    if (!tif) {
        ADD_FAILURE() << path << ": cannot open";
        return image;
    }
    // A tag missing from the file leaves its variable untouched, so the zeros make the
    // expectations below fail instead of comparing garbage.
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0, format = SAMPLEFORMAT_UINT, photometric = 0, planar = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // A file without the SampleFormat tag counts as unsigned integer by TIFF's rules, and the
    // Defaulted call supplies that.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    ExpectTiffResolution(tif);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile's memory belongs to libtiff and goes with the file, so it is copied. The
    // description below is copied for the same reason.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        image.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
    char* description = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
        image.description = description;
    uint16_t compression = 0, predictor = PREDICTOR_NONE;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE) // libtiff knows the tag only with a codec
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip);
    image.compression = compression;
    image.predictor = predictor;
    image.width = static_cast<int32_t>(w);
    image.height = static_cast<int32_t>(h);
    image.bits = bits;
    image.isFloat = format == SAMPLEFORMAT_IEEEFP;
    // Three samples per pixel are assumed here, as expected above.
    const size_t rowSamples = static_cast<size_t>(w) * 3;
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    image.samples.reserve(rowSamples * h);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are read strictly from the top down, which compressed strips need for sequential
        // decoding.
        if (TIFFReadScanline(tif, row.data(), y) < 0) {
            ADD_FAILURE() << path << ": cannot read row " << y;
            // Drops the rows read so far, so that the caller sees width 0 and not half a picture.
            return {};
        }
        for (size_t i = 0; i < rowSamples; ++i) {
            if (bits == 8) {
                image.samples.push_back(row[i]);
            } else if (bits == 16) {
                // libtiff has already put the samples into the machine's byte order. memcpy takes
                // them out of the byte buffer without an aligned or aliased pointer.
                uint16_t v;
                std::memcpy(&v, row.data() + 2 * i, 2);
                image.samples.push_back(v);
            } else {
                // Depths other than 8 and 16 are taken as 32-bit floats, 4 bytes each. The double
                // they are stored in holds them exactly.
                float v;
                std::memcpy(&v, row.data() + 4 * i, 4);
                image.samples.push_back(v);
            }
        }
    }
    // Checked at the end so that complaints made while reading rows count too. A mere warning is
    // enough to fail the test.
    EXPECT_EQ(file.Complaints(), std::vector<std::string>{}) << path;
    return image;
}

namespace {

struct JpegErrors {
    // Has to stay the first member: libjpeg knows only this part, and JpegErrorExit casts its
    // address back to the whole struct.
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
};

void JpegErrorExit(j_common_ptr cinfo)
{
    // libjpeg's own handler ends the process, and a replacement must not return to the library.
    // The jump lands in DecodeJpeg, which then returns false.
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Decodes into `image` and returns false on a libjpeg error. The decompressor and the jump buffer
// live in the caller, so they are still there after a jump, and the caller frees the decompressor
// in both cases.
bool DecodeJpeg(std::FILE* f, jpeg_decompress_struct& cinfo, JpegErrors& errors, TaggedImage& image)
{
    // Must come before the first libjpeg call, since any of them may raise an error and jump here.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    // Without this, jpeg_read_header would discard the APP2 markers, which carry the ICC profile.
    // The limit 0xFFFF keeps them at full length.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // A large profile is split over several markers, and this call joins them. The buffer is
    // allocated with malloc and is ours to free.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize) && icc) {
        image.icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    // Effective only between reading the header, which sets a default, and starting the
    // decompression. It guarantees the three samples per pixel that the row buffer is sized for.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image.width = static_cast<int32_t>(cinfo.output_width);
    image.height = static_cast<int32_t>(cinfo.output_height);
    image.bits = 8;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        // Appending the bytes widens each to a double.
        image.samples.insert(image.samples.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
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
    // jpeg_std_error fills in the entire manager, so our own error_exit has to be set after it.
    // Both must be in place before the decompressor is created.
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegErrorExit;
    const bool ok = DecodeJpeg(f.get(), cinfo, errors, image);
    // Runs after success and failure alike. `cinfo` starts zeroed, so this also holds if creating
    // the decompressor failed.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        ADD_FAILURE() << path << ": not a readable JPEG";
        // An error midway leaves part of the image behind; an empty one is returned so that width
        // 0 means failure.
        return {};
    }
    return image;
}

TaggedImage ReadTaggedPng(const std::string& path)
{
    TaggedImage image;
    const PngContents c = ReadPngContents(path);
    if (!c.read) {
        ADD_FAILURE() << path << ": not a readable PNG";
        return image;
    }
    // Plain RGB without palette or alpha is what the sample count below rests on.
    EXPECT_EQ(c.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(c.warnings, std::vector<std::string>{});
    image.width = c.width;
    image.height = c.height;
    image.bits = c.bitDepth;
    const size_t n = static_cast<size_t>(c.width) * c.height * 3;
    image.samples.reserve(n);
    // PNG stores 16-bit samples with the high byte first: the bytes 0x12 0x34 give 0x1234 = 4660.
    for (size_t i = 0; i < n; ++i)
        image.samples.push_back(c.bitDepth == 16 ? c.samples[2 * i] << 8 | c.samples[2 * i + 1] : c.samples[i]);
    // A negative value in PngContents means that the chunk was absent. The same goes for gamma, so
    // hasGamma has to be looked at before the number.
    image.hasSrgb = c.srgbIntent >= 0;
    image.srgbIntent = c.srgbIntent;
    image.hasGamma = c.gamma >= 0;
    // libpng's fixed-point values are scaled by 100000: a stored 45455 becomes 0.45455.
    image.gamma = static_cast<double>(c.gamma) / 100000;
    image.hasChromaticities = c.chromaticities.size() == 8;
    for (size_t i = 0; image.hasChromaticities && i < 8; ++i)
        image.chromaticities[i] = static_cast<double>(c.chromaticities[i]) / 100000;
    image.icc = c.iccProfile;
    // If the keyword occurs more than once, the last text wins.
    for (const auto& [keyword, text] : c.texts)
        if (keyword == "Description")
            image.description = text;
    // cICP is searched for among the chunks libpng handed back as unknown, by its four-letter
    // name.
    image.hasCicp = std::find(c.otherChunks.begin(), c.otherChunks.end(), "cICP") != c.otherChunks.end();
    return image;
}

} // namespace mivo::test
