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

// Draws the part of the picture inside `exposed` (picture coordinates) with the
// picture's top-left at the painter's origin. Nothing outside the picture is touched.
void SetDIBitsToDevice(QPainter& painter, std::span<const uint8_t> dib, const QRect& exposed);

} // namespace mivo
