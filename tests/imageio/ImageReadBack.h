// Test helpers: read written image files back with the format libraries, and the
// displayed picture of a DibImage, for pixel comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct tiff; // libtiff's TIFF

namespace mivo::test {

// Top row first, red, green, blue.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    bool operator==(const RgbImage&) const = default;
};

// The picture a DibImage shows: its bottom-up blue, green, red rows turned into
// top-down red, green, blue.
RgbImage DisplayedPicture(const std::vector<uint8_t>& dib);

// Empty images (width 0) when the file cannot be read; failures are test failures.
RgbImage ReadPng(const std::string& path);
RgbImage ReadTiff(const std::string& path);
RgbImage ReadJpeg(const std::string& path);

// The resolution that baseline TIFF requires is there: 72 dpi across and down, in inches.
void ExpectTiffResolution(tiff* tif);

// A TIFF file opened by libtiff for reading, every warning and error libtiff gives about
// it kept, so that a test can insist on none (the read-back functions do).
class TiffFile {
public:
    explicit TiffFile(const std::string& path);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    tiff* get() const { return m_tif; }
    const std::vector<std::string>& Complaints() const { return m_complaints; }

private:
    std::vector<std::string> m_complaints;
    tiff* m_tif = nullptr;
};

// A PNG file as libpng reads it, with nothing converted: the samples as stored (16-bit
// ones big-endian), top row first, and the colour and text chunks found. Any warning
// libpng gives (a bad checksum, data after the image) is kept, so that tests can insist
// on none.
struct PngContents {
    bool read = false;
    int32_t width = 0;
    int32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<uint8_t> samples;
    std::vector<std::string> warnings;
    int srgbIntent = -1;    // -1: no sRGB chunk
    int64_t gamma = -1;     // gAMA times 100,000; -1: none
    std::vector<int64_t> chromaticities; // cHRM: white, red, green, blue x and y, times 100,000
    std::string iccName;
    std::vector<uint8_t> iccProfile;
    std::vector<std::pair<std::string, std::string>> texts; // keyword, text (tEXt, iTXt)
    std::vector<std::string> otherChunks; // ancillary chunks this libpng does not know (cICP)
};
PngContents ReadPngContents(const std::string& path);

// Mean absolute difference per sample; infinity when the sizes differ.
double MeanAbsoluteDifference(const RgbImage& a, const RgbImage& b);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// A smooth DibImage (so that JPEG stays close) whose every row and column differs, and
// whose padding bytes are junk that no writer may pass on.
std::vector<uint8_t> MakeGradientDib(int32_t w, int32_t h);

} // namespace mivo::test
