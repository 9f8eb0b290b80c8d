// Test helpers: read an image file back with its format library, samples of any depth
// together with the colour information it carries (ICC profile, description, PNG's
// colour chunks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mivo::test {

struct TaggedImage {
    int32_t width = 0;
    int32_t height = 0;
    int bits = 0;          // per sample: 8, 16 or 32 (float)
    bool isFloat = false;
    std::vector<double> samples; // R, G, B, top row first, as stored (codes or floats)
    std::vector<uint8_t> icc;    // the embedded profile, if any
    std::string description;     // TIFF ImageDescription, PNG tEXt "Description"
    // TIFF only: the tags as read, the predictor's default (none) where it is absent
    int compression = 0;
    int predictor = 0;
    uint32_t rowsPerStrip = 0;
    // PNG only
    bool hasSrgb = false;
    int srgbIntent = -1;
    bool hasGamma = false;
    double gamma = 0; // file gamma as stored (0.45455 for sRGB, 1.0 for linear)
    bool hasChromaticities = false;
    std::array<double, 8> chromaticities{}; // white x, y, red x, y, green x, y, blue x, y
    bool hasCicp = false;
};

// width 0 when the file cannot be read; failures are test failures.
TaggedImage ReadTaggedTiff(const std::string& path);
TaggedImage ReadTaggedJpeg(const std::string& path);
TaggedImage ReadTaggedPng(const std::string& path);

} // namespace mivo::test
