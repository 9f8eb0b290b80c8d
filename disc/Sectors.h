// How an image stores its 2048-byte sectors, and reading its bytes in place.
#pragma once

#include "DiscImage.h"

#include <cstdint>
#include <utility>

namespace mivo::disc {

inline constexpr int64_t kUserBytes = 2048;

struct Layout {
    int64_t frameBytes;
    int64_t dataOffset; // of the 2048 user bytes within a frame
    const char* cueMode;
};

Layout LayoutOf(SectorFormat format);

// Reads count bytes at offset, through interrupted and short reads; false when the file
// ends first or a read fails.
bool ReadAt(int fd, uint8_t* dest, int64_t count, int64_t offset);

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace mivo::disc
