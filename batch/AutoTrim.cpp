// The trim: four edge searches that stop at their first content pixel, then the rows are
// moved down in place.
#include "AutoTrim.h"

#include "DibImage.h"

#include <cstring>
#include <optional>

namespace mivo {

namespace {

constexpr int32_t kBytesPerPixel = 3;
constexpr int32_t kMinHeaderSize = kDibPixelOffset;

struct Picture {
    uint8_t* rows; // pixel rows from byte 54 on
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

// The checked picture of a DibImage, or none.
std::optional<Picture> PictureOf(uint8_t* dib, int32_t dibSize, int32_t trimLevel)
{
    if (!dib || dibSize < kMinHeaderSize)
        return std::nullopt;
    const int32_t W = GetLe32Signed(dib + kDibWidthField);
    const int32_t H = GetLe32Signed(dib + kDibHeightField);
    if (W <= 0 || H <= 0)
        return std::nullopt;
    const int64_t stride64 = (static_cast<int64_t>(W) * kBytesPerPixel + 3) & ~int64_t{3};
    if (stride64 * H + kDibPixelOffset > dibSize)
        return std::nullopt;
    return Picture{dib + kDibPixelOffset, W, H, static_cast<int32_t>(stride64), trimLevel};
}

} // namespace

std::optional<TrimRect> FindTrimRect(const uint8_t* dib, int32_t dibSize, int32_t trimLevel)
{
    // Only read: the picture's rows are not written here.
    const std::optional<Picture> pic = PictureOf(const_cast<uint8_t*>(dib), dibSize, trimLevel);
    if (!pic)
        return std::nullopt;
    const std::optional<Content> c = FindContent(*pic);
    if (!c)
        return std::nullopt;
    return TrimRect{c->left, pic->height - 1 - c->last, c->right - c->left + 1, c->last - c->first + 1};
}

int AutoTrim(uint8_t* dib, int32_t& dibSize, int32_t trimLevel)
{
    const std::optional<Picture> found = PictureOf(dib, dibSize, trimLevel);
    if (!found)
        return 0;
    const Picture& pic = *found;
    const std::optional<Content> content = FindContent(pic);
    if (!content)
        return 0;
    const int32_t W = pic.width;
    const int32_t H = pic.height;
    const auto [left, right, first, last] = *content;

    if (left == 0 && right == W - 1 && first == 0 && last == H - 1)
        return 1;

    const int32_t newWidth = right - left + 1;
    const int32_t newHeight = last - first + 1;
    const int32_t newStride = DibStride(newWidth);
    const int32_t rowBytes = kBytesPerPixel * newWidth;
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

    dibSize = newStride * newHeight + kDibPixelOffset;
    PutLe32(dib + kDibFileSizeField, static_cast<uint32_t>(dibSize));
    PutLe32(dib + kDibWidthField, static_cast<uint32_t>(newWidth));
    PutLe32(dib + kDibHeightField, static_cast<uint32_t>(newHeight));
    return 1;
}

} // namespace mivo
