// Draws a DibImage one pixel per pixel: the bottom-up blue-green-red rows are turned
// into screen rows only inside the rectangle that needs painting.
#pragma once

#include <QRect>

#include <cstdint>
#include <span>

class QPainter;

namespace mivo {

// (0, 0, width, height) from the header, or an empty rectangle when the header does not
// describe a 24-bit picture that lies inside the bytes.
QRect DibPictureRect(std::span<const uint8_t> dib);

// Copies the part of the picture inside `exposed` (picture coordinates) into a QImage
// and draws that with the picture's top-left at the painter's origin. Nothing outside
// the picture is touched.
void DrawDibAsImage(QPainter& painter, std::span<const uint8_t> dib, const QRect& exposed);

} // namespace mivo
