// Area-averaging shrink, one axis after the other.
#include "ThumbnailScale.h"

#include "DibImage.h"

#include <algorithm>
#include <cmath>

namespace mivo {

// Keeps the proportions and never enlarges: an image whose longer side already fits comes back
// unchanged. With longest 256, 4000x3000 becomes 256x192.
ThumbnailSize FitThumbnail(int32_t width, int32_t height, int32_t longest)
{
    const int32_t longer = std::max(width, height);
    if (longer <= longest)
        return {width, height};
    auto scale = [&](int32_t side) {
        // The product is taken in double because side * longest could overflow int32_t. The floor
        // of 1 keeps a very thin image from losing a side: 2000x2 at 256 gives 0.256, which rounds
        // to 0.
        return std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(side) * longest / longer)));
    };
    return {scale(width), scale(height)};
}

namespace {

// For each output index: the first source index it covers and the weight of every source
// index from there on; the weights of one output sum to 1.
struct AreaWeights {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<float> weights; // count[i] entries for each i, in order
    std::vector<int32_t> offset;
};

// Each output covers a span of from / to source indexes, and an index cut by a span's edge counts
// by the part inside. From 5 to 2 the span is 2.5: output 0 weighs indexes 0 to 2 by 0.4, 0.4,
// 0.2, and output 1 weighs 2 to 4 by 0.2, 0.4, 0.4, so both share index 2.
AreaWeights MakeAreaWeights(int32_t from, int32_t to)
{
    AreaWeights w;
    const double step = static_cast<double>(from) / to;
    for (int32_t i = 0; i < to; ++i) {
        const double begin = i * step;
        // Rounding in the product could put the last end just past from; the cap keeps the weights
        // from reaching an index outside the source.
        const double end = std::min<double>(from, (i + 1) * step);
        const auto lo = static_cast<int32_t>(std::floor(begin));
        const auto hi = std::min<int32_t>(from, static_cast<int32_t>(std::ceil(end)));
        w.first.push_back(lo);
        w.count.push_back(hi - lo);
        w.offset.push_back(static_cast<int32_t>(w.weights.size()));
        for (int32_t s = lo; s < hi; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            // Divided by the actual span, not by step, so that the weights still sum to 1 where
            // end was capped.
            w.weights.push_back(static_cast<float>(covered / (end - begin)));
        }
    }
    return w;
}

} // namespace

void ShrinkToDib(const DibView& source, ThumbnailSize to, std::vector<uint8_t>& dib)
{
    const int32_t stride = DibStride(to.width);
    dib.assign(static_cast<size_t>(DibSize(to.width, to.height)), 0);
    WriteDibHeader(dib.data(), to.width, to.height, kDibPixelOffset, stride);

    const AreaWeights across = MakeAreaWeights(source.width, to.width);
    const AreaWeights down = MakeAreaWeights(source.height, to.height);

    // Rows shrunk across, top first, 3 floats a pixel.
    std::vector<float> narrow(static_cast<size_t>(to.width) * 3 * source.height);
    // The results stay in float, so that rounding to bytes happens once, after both passes.
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* row = source.DisplayRow(y);
        float* out = narrow.data() + static_cast<size_t>(y) * to.width * 3;
        for (int32_t x = 0; x < to.width; ++x) {
            float b = 0, g = 0, r = 0;
            const float* wt = across.weights.data() + across.offset[x];
            const uint8_t* px = row + 3 * across.first[x];
            for (int32_t k = 0; k < across.count[x]; ++k, px += 3) {
                b += wt[k] * px[0];
                g += wt[k] * px[1];
                r += wt[k] * px[2];
            }
            out[3 * x] = b;
            out[3 * x + 1] = g;
            out[3 * x + 2] = r;
        }
    }

    const size_t rowFloats = static_cast<size_t>(to.width) * 3;
    std::vector<float> sum(rowFloats);
    // Adds up whole weighted rows of narrow, so sum must be cleared for each output row.
    for (int32_t y = 0; y < to.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* wt = down.weights.data() + down.offset[y];
        for (int32_t k = 0; k < down.count[y]; ++k) {
            const float* in = narrow.data() + static_cast<size_t>(down.first[y] + k) * rowFloats;
            for (size_t i = 0; i < rowFloats; ++i)
                sum[i] += wt[k] * in[i];
        }
        // Bottom-up, as every DibImage.
        uint8_t* out = dib.data() + kDibPixelOffset + static_cast<size_t>(to.height - 1 - y) * stride;
        // Adding 0.5 makes the truncating cast round to nearest: 99.6 becomes 100. The clamp keeps
        // full white, 255.5 after the addition, within a byte.
        for (size_t i = 0; i < rowFloats; ++i)
            out[i] = static_cast<uint8_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
    }
}

} // namespace mivo
