// Our own PNG container on libdeflate: 8- or 16-bit RGB, ancillary chunks before the
// image data, and the compression of one picture shared by threads when asked, with the
// same file whatever their number.
#pragma once

#include "OutputFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

enum class PngPixels {
    Bgr8,  // blue, green, red bytes, as a DibImage holds them
    Rgb8,  // red, green, blue bytes
    Rgb16, // red, green, blue as uint16_t in the machine's byte order
};

// Makes rows [first, first + count) of a picture, top first, into rows (stride bytes
// apart); false when it cannot. Called on the compression threads, each with rows of its own.
using PngRowMaker = std::function<bool(int32_t first, int32_t count, uint8_t* rows, ptrdiff_t stride)>;

// The picture as displayed: row y (0 = top) starts at top + y x rowStep, or, where make
// is given, is made by it a band at a time.
struct PngSource {
    int32_t width = 0;
    int32_t height = 0;
    PngPixels pixels = PngPixels::Rgb8;
    const uint8_t* top = nullptr;
    ptrdiff_t rowStep = 0; // negative for bottom-up storage
    PngRowMaker make;
};

// An ancillary chunk, written between IHDR and IDAT in the order given.
struct PngChunk {
    std::array<char, 4> type{};
    std::vector<uint8_t> data;
};

inline constexpr int kPngDefaultLevel = 1; // libdeflate's fastest

struct PngSettings {
    std::vector<PngChunk> chunks;
    int level = kPngDefaultLevel; // libdeflate level 0..12
    int threads = 1;              // compression threads for this one picture (the file stays the same)
};

// Writes the whole file into out. False when the source or a chunk is malformed, memory
// runs out, or out fails; problem says which, unless out has its own error.
[[nodiscard]] bool WritePngImage(const PngSource& source, const PngSettings& settings, OutputFile& out, std::string& problem);

// The standard chunks of colour information and text. Values of the ones that fail
// (nullopt) would not be valid PNG.
PngChunk PngSrgbChunk(uint8_t renderingIntent);                 // sRGB: 0..3
PngChunk PngGammaChunk(uint32_t gammaTimes100000);              // gAMA
// cHRM: white x, y, red x, y, green x, y, blue x, y, each times 100,000.
PngChunk PngChromaticitiesChunk(const std::array<uint32_t, 8>& values);
// iCCP: the profile deflated; name 1..79 Latin-1 characters.
std::optional<PngChunk> PngIccChunk(std::string_view name, const uint8_t* profile, size_t size);
// tEXt: keyword 1..79 Latin-1 characters, Latin-1 text.
std::optional<PngChunk> PngTextChunk(std::string_view keyword, std::string_view text);
// iTXt, uncompressed, without a language tag: UTF-8 text.
std::optional<PngChunk> PngInternationalTextChunk(std::string_view keyword, std::string_view utf8Text);

} // namespace mivo
