// The in-memory 24-bit bitmap file that every picture is held as: 14 + 40 header bytes,
// then bottom-up rows of blue, green, red.
#pragma once

#include <cstdint>
#include <cstring>

namespace mivo {

inline constexpr int32_t kDibFileHeaderSize = 14;
inline constexpr int32_t kDibInfoHeaderSize = 40;
inline constexpr int32_t kDibPixelOffset = kDibFileHeaderSize + kDibInfoHeaderSize;

inline constexpr int32_t kDibFileSizeField = 2;
inline constexpr int32_t kDibPixelOffsetField = 10;
inline constexpr int32_t kDibWidthField = 18;
inline constexpr int32_t kDibHeightField = 22;

// (width x 3 + 3) rounded down to a multiple of 4.
constexpr int32_t DibStride(int32_t width)
{
    return (width * 3 + 3) & ~3;
}

constexpr int64_t DibSize(int32_t width, int32_t height)
{
    return static_cast<int64_t>(DibStride(width)) * height + kDibPixelOffset;
}
static_assert(DibSize(768, 512) == 1179702);
static_assert(DibSize(3072, 2048) == 18874422);

inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}

inline uint32_t GetLe32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t GetLe32Signed(const uint8_t* p)
{
    return static_cast<int32_t>(GetLe32(p));
}

// Writes the 54 header bytes of a bitmap of the given size, rows starting at pixelOffset.
inline void WriteDibHeader(uint8_t* dib, int32_t width, int32_t height, int32_t pixelOffset, int32_t stride)
{
    std::memset(dib, 0, kDibPixelOffset);
    dib[0] = 'B';
    dib[1] = 'M';
    PutLe32(dib + kDibFileSizeField, static_cast<uint32_t>(stride * height + kDibPixelOffset));
    PutLe32(dib + kDibPixelOffsetField, static_cast<uint32_t>(pixelOffset));
    PutLe32(dib + 14, kDibInfoHeaderSize);
    PutLe32(dib + kDibWidthField, static_cast<uint32_t>(width));
    PutLe32(dib + kDibHeightField, static_cast<uint32_t>(height));
    PutLe16(dib + 26, 1);
    PutLe16(dib + 28, 24);
}

} // namespace mivo
