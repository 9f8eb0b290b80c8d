// Blitting a DibImage.
#include "DibBlit.h"

#include "DibImage.h"

#include <QImage>
#include <QPainter>

namespace mivo {

namespace {

constexpr int32_t kBitsPerPixelField = 28;
constexpr int32_t kBitsPerPixel = 24;
constexpr int32_t kBytesPerPixel = 3;
constexpr uint32_t kOpaque = 0xFF000000u;

} // namespace

QRect DibPictureRect(std::span<const uint8_t> dib)
{
    if (dib.size() < static_cast<size_t>(kDibPixelOffset))
        return {};
    const int32_t width = GetLe32Signed(dib.data() + kDibWidthField);
    const int32_t height = GetLe32Signed(dib.data() + kDibHeightField);
    const uint32_t pixelOffset = GetLe32(dib.data() + kDibPixelOffsetField);
    const int bits = dib[kBitsPerPixelField] | (dib[kBitsPerPixelField + 1] << 8);
    if (width <= 0 || height <= 0 || bits != kBitsPerPixel || width > (INT32_MAX - 3) / kBytesPerPixel)
        return {};
    const int64_t need = static_cast<int64_t>(DibStride(width)) * height + pixelOffset;
    if (pixelOffset < static_cast<uint32_t>(kDibPixelOffset) || need > static_cast<int64_t>(dib.size()))
        return {};
    return {0, 0, width, height};
}

void SetDIBitsToDevice(QPainter& painter, std::span<const uint8_t> dib, const QRect& exposed)
{
    const QRect picture = DibPictureRect(dib);
    const QRect area = exposed.intersected(picture);
    if (area.isEmpty())
        return;
    const int32_t stride = DibStride(picture.width());
    const uint8_t* pixels = dib.data() + GetLe32(dib.data() + kDibPixelOffsetField);

    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        // Rows are stored bottom-up.
        const int row = picture.height() - 1 - (area.top() + y);
        const uint8_t* src = pixels + static_cast<int64_t>(row) * stride + area.left() * kBytesPerPixel;
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x, src += kBytesPerPixel)
            dst[x] = kOpaque | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
    }
    painter.drawImage(area.topLeft(), image);
}

} // namespace mivo
