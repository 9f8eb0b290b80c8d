// The rows of a picture as displayed, top row first, as the image writers take them:
// a bitmap's bottom-up blue, green, red rows, or the float stage's top-down R, G, B.
#pragma once

#include "ColourOutput.h"
#include "DibView.h"

#include <cstddef>
#include <cstdint>

namespace mivo {

struct PictureRows {
    int32_t width = 0;
    int32_t height = 0;
    SampleDepth depth = SampleDepth::Eight;
    bool bgr = false;               // samples blue, green, red (a bitmap's rows)
    const uint8_t* first = nullptr; // the top row
    ptrdiff_t step = 0;             // bytes from a row to the one below it

    const uint8_t* Row(int32_t y) const { return first + y * step; }
    int64_t RowBytes() const { return int64_t{3} * BytesPerSample(depth) * width; }

    static PictureRows OfDib(const DibView& dib)
    {
        return {dib.width, dib.height, SampleDepth::Eight, true, dib.DisplayRow(0), -static_cast<ptrdiff_t>(dib.stride)};
    }

    // width x height pixels of R, G, B samples, rows back to back.
    static PictureRows OfRgb(const void* samples, int32_t width, int32_t height, SampleDepth depth)
    {
        PictureRows r{width, height, depth, false, static_cast<const uint8_t*>(samples), 0};
        r.step = r.RowBytes();
        return r;
    }

    // The part from column left, row top on, width x height pixels; the caller keeps it
    // inside the picture.
    PictureRows Cropped(int32_t left, int32_t top, int32_t w, int32_t h) const
    {
        PictureRows r = *this;
        r.first = Row(top) + int64_t{3} * BytesPerSample(depth) * left;
        r.width = w;
        r.height = h;
        return r;
    }
};

} // namespace mivo
