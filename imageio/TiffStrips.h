// The strips of a TIFF file: how the picture is cut into them, how each is coded (the
// predictor applied as a reader undoes it, then zlib-wrapped deflate, TIFF's Adobe
// Deflate), which coding a picture gets, and the strips made on several threads and
// handed on in order.
#pragma once

#include "PictureRows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mivo {

// TIFF's Predictor values.
enum class TiffPredictor : uint16_t { None = 1, Horizontal = 2, FloatingPoint = 3 };

// Makes rows [first, first + count) of a picture, top first, as PictureRows would hold
// them, each stride bytes after the one above; false when it cannot. Called on the
// compression threads, each with rows of its own.
using TiffRowMaker = std::function<bool(int32_t first, int32_t count, uint8_t* rows, ptrdiff_t stride)>;

// The picture's rows; where make is set, they are made by it a band at a time as the
// strips are, and rows gives only their size and kind.
struct TiffSource {
    PictureRows rows;
    TiffRowMaker make;
};

struct TiffStripPlan {
    int32_t rowsPerStrip = 1;
    int32_t strips = 0;
    bool deflate = true; // otherwise uncompressed, and without a predictor
    TiffPredictor predictor = TiffPredictor::Horizontal;
};

// The cut follows the picture's size alone. The coding follows its kind, and where the
// kind leaves it open, trial strips compressed each way decide; threads may share the
// trials. rows: scratch for one strip, kept from picture to picture.
[[nodiscard]] TiffStripPlan PlanTiffStrips(const TiffSource& picture, int threads, std::vector<uint8_t>& rows);

// Takes strip after strip, in order, as the file holds it; false stops the writing.
using TiffStripSink = std::function<bool(uint32_t strip, const uint8_t* data, size_t size)>;

// Makes every strip of the plan and hands it to put, compressing on up to threads
// threads; the bytes are the same whatever their number. False when a strip cannot be
// made, with problem set, or when put refuses one.
[[nodiscard]] bool WriteTiffStrips(const TiffSource& picture, const TiffStripPlan& plan, int threads,
                                   std::vector<uint8_t>& rows, const TiffStripSink& put, std::string& problem);

} // namespace mivo
