// Test helpers: read written image files back with the format libraries, and the
// displayed picture of a DibImage, for pixel comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Mean absolute difference per sample; infinity when the sizes differ.
double MeanAbsoluteDifference(const RgbImage& a, const RgbImage& b);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

} // namespace mivo::test
