// Blitting a DibImage.
#include "DibBlit.h"

#include "DibView.h"

#include <QImage>
#include <QPainter>

namespace mivo {

namespace {

// Turns the exposed part of a 24-bit picture into a 32-bit image and draws it. Both functions
// validate the bytes through DibView first and yield nothing when that fails.
constexpr int32_t kBytesPerPixel = 3;
constexpr uint32_t kOpaque = 0xFF000000u;

} // namespace

QRect DibPictureRect(std::span<const uint8_t> dib)
{
    const std::optional<DibView> view = DibView::Of(dib.data(), static_cast<int32_t>(dib.size()));
    if (!view)
        return {};
    return {0, 0, view->width, view->height};
}

void DrawDibAsImage(QPainter& painter, std::span<const uint8_t> dib, const QRect& exposed)
{
    const std::optional<DibView> view = DibView::Of(dib.data(), static_cast<int32_t>(dib.size()));
    if (!view)
        return;
    const QRect area = exposed.intersected(QRect(0, 0, view->width, view->height));
    if (area.isEmpty())
        return;

    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        // Rows are addressed by their place on screen; an area starting at x = 10 begins 30 bytes
        // into the row.
        const uint8_t* src = view->DisplayRow(area.top() + y) + area.left() * kBytesPerPixel;
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        // The bytes 0x10, 0x20, 0x30 are blue, green and red and become 0xFF302010.
        for (int x = 0; x < area.width(); ++x, src += kBytesPerPixel)
            dst[x] = kOpaque | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
    }
    painter.drawImage(area.topLeft(), image);
}

} // namespace mivo
