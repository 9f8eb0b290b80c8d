// The trim: four edge searches that stop at their first content pixel, then the rows are
// moved down in place.
#include "AutoTrim.h"

#include "DibImage.h"
#include "DibView.h"

#include <cassert>
#include <cstring>
#include <optional>

namespace mivo {

namespace {

constexpr int32_t kBytesPerPixel = 3;

struct Picture {
    uint8_t* rows; // pixel rows, from byte 54 on
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t trimLevel;

    bool Content(int32_t x, int32_t y) const
    {
        const uint8_t* p = rows + static_cast<int64_t>(y) * stride + kBytesPerPixel * x;
        return IsContentPixel(p[0], p[1], p[2], trimLevel);
    }
};

// The content rectangle in stored rows (first is the lowest row of the bitmap).
struct Content {
    int32_t left, right, first, last;
};

std::optional<Content> FindContent(const Picture& pic)
{
    const int32_t W = pic.width;
    const int32_t H = pic.height;
    int32_t left = -1;
    for (int32_t x = 0; x < W && left < 0; ++x)
        for (int32_t y = 0; y < H; ++y)
            if (pic.Content(x, y)) {
                left = x;
                break;
            }
    if (left < 0)
        return std::nullopt;

    int32_t right = left;
    for (int32_t x = W - 1; x > left && right == left; --x)
        for (int32_t y = H - 1; y >= 0; --y)
            if (pic.Content(x, y)) {
                right = x;
                break;
            }

    int32_t first = -1;
    for (int32_t y = 0; y < H && first < 0; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (pic.Content(x, y)) {
                first = y;
                break;
            }

    int32_t last = first;
    for (int32_t y = H - 1; y > first && last == first; --y)
        for (int32_t x = right; x >= left; --x)
            if (pic.Content(x, y)) {
                last = y;
                break;
            }
    return Content{left, right, first, last};
}

} // namespace

std::optional<TrimRect> FindTrimRect(const uint8_t* dib, int32_t dibSize, int32_t trimLevel)
{
    const std::optional<DibView> view = DibView::RowsAfterHeaders(dib, dibSize);
    if (!view)
        return std::nullopt;
    // Only read: the search never writes through the picture's rows.
    const Picture pic{const_cast<uint8_t*>(dib) + view->pixelOffset, view->width, view->height, view->stride,
                      trimLevel};
    const std::optional<Content> c = FindContent(pic);
    if (!c)
        return std::nullopt;
    return TrimRect{c->left, pic.height - 1 - c->last, c->right - c->left + 1, c->last - c->first + 1};
}

int AutoTrim(uint8_t* dib, int32_t& dibSize, int32_t trimLevel)
{
    const std::optional<DibView> view = DibView::RowsAfterHeaders(dib, dibSize);
    if (!view)
        return 0;
    const int32_t W = view->width;
    const int32_t H = view->height;
    const Picture pic{dib + view->pixelOffset, W, H, view->stride, trimLevel};
    const std::optional<Content> content = FindContent(pic);
    if (!content)
        return 0;
    const auto [left, right, first, last] = *content;

    if (left == 0 && right == W - 1 && first == 0 && last == H - 1)
        return 1;

    const int32_t newWidth = right - left + 1;
    const int32_t newHeight = last - first + 1;
    const int32_t newStride = DibStride(newWidth);
    const int32_t rowBytes = kBytesPerPixel * newWidth;
    // The kept rectangle lies inside the picture, and the cropped rows take no more room
    // than the rows they come from.
    assert(0 <= left && left <= right && right < W && 0 <= first && first <= last && last < H);
    assert(static_cast<int64_t>(newStride) * newHeight <= static_cast<int64_t>(pic.stride) * H);
    // Ascending order: a row's new place never starts after its old one, so no row is
    // overwritten before it has moved; memmove copes with a row overlapping itself.
    for (int32_t r = 0; r < newHeight; ++r)
        std::memmove(pic.rows + static_cast<int64_t>(r) * newStride,
                     pic.rows + static_cast<int64_t>(first + r) * pic.stride + kBytesPerPixel * left,
                     static_cast<size_t>(rowBytes));
    if (rowBytes < newStride)
        for (int32_t r = 0; r < newHeight; ++r)
            std::memset(pic.rows + static_cast<int64_t>(r) * newStride + rowBytes, 0,
                        static_cast<size_t>(newStride - rowBytes));

    dibSize = newStride * newHeight + view->pixelOffset;
    PutLe32(dib + kDibFileSizeField, static_cast<uint32_t>(dibSize));
    PutLe32(dib + kDibWidthField, static_cast<uint32_t>(newWidth));
    PutLe32(dib + kDibHeightField, static_cast<uint32_t>(newHeight));
    return 1;
}

} // namespace mivo
