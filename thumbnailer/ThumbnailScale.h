// Shrinking a picture for a thumbnail: each output pixel is the mean of the source area it
// covers, fractions of pixels at its edges weighted by how much of them it covers.
#pragma once

#include "DibView.h"

#include <cstdint>
#include <vector>

namespace mivo {

struct ThumbnailSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The longer side becomes longest, the other in proportion (at least 1); a picture that
// already fits keeps its size, since a thumbnail is never enlarged.
ThumbnailSize FitThumbnail(int32_t width, int32_t height, int32_t longest);

// Writes a whole DibImage of size `to` into dib (resized to fit).
void ShrinkToDib(const DibView& source, ThumbnailSize to, std::vector<uint8_t>& dib);

} // namespace mivo
