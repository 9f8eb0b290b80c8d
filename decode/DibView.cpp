// Header checks of a DibImage.
#include "DibView.h"

#include "DibImage.h"

namespace mivo {

namespace {
constexpr int32_t kBitsPerPixelField = 28;
constexpr uint32_t kBitsPerPixel = 24;
} // namespace

std::optional<DibView> DibView::Of(const uint8_t* bytes, int32_t size)
{
    // Checked before the offset field is read; WithRowsAt repeats the test because
    // RowsAfterHeaders comes to it unchecked.
    if (!bytes || size < kDibPixelOffset)
        return std::nullopt;
    const uint32_t pixelOffset = GetLe32(bytes + kDibPixelOffsetField);
    // Compared unsigned, so a field of 0x80000000 or more counts as too large instead of turning
    // negative in the cast below.
    if (pixelOffset < static_cast<uint32_t>(kDibPixelOffset) || pixelOffset > static_cast<uint32_t>(size))
        return std::nullopt;
    return WithRowsAt(bytes, size, static_cast<int32_t>(pixelOffset));
}

std::optional<DibView> DibView::RowsAfterHeaders(const uint8_t* bytes, int32_t size)
{
    return WithRowsAt(bytes, size, kDibPixelOffset);
}

std::optional<DibView> DibView::WithRowsAt(const uint8_t* bytes, int32_t size, int32_t pixelOffset)
{
    if (!bytes || size < kDibPixelOffset)
        return std::nullopt;
    if ((bytes[kBitsPerPixelField] | bytes[kBitsPerPixelField + 1] << 8) != kBitsPerPixel)
        return std::nullopt;
    const int32_t width = GetLe32Signed(bytes + kDibWidthField);
    const int32_t height = GetLe32Signed(bytes + kDibHeightField);
    // A negative height marks a top-down bitmap; it is refused because DisplayRow counts rows from
    // the bottom.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // In 64 bits: the header's width and height are outside data.
    const int64_t stride = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
    // For width 5 the stride is 18 & ~3 = 16, so two rows at offset 54 need 86 bytes.
    if (stride * height + pixelOffset > size)
        return std::nullopt;
    return DibView{bytes, size, width, height, static_cast<int32_t>(stride), pixelOffset};
}

const uint8_t* DibView::DisplayRow(int32_t y) const
{
    // y must be within 0..height - 1, as nothing checks it here; with height 2, row 0 starts one
    // stride after pixelOffset.
    return bytes + pixelOffset + static_cast<int64_t>(height - 1 - y) * stride;
}

} // namespace mivo
