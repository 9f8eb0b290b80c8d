// How an image stores its 2048-byte sectors, and reading its bytes in place.
#pragma once

#include "DiscImage.h"

#include <cstdint>
#include <string>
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

// Why a file cannot be opened for reading, in words for an error line.
struct OpenRefusal {
    std::string reason;      // the system's, or "not a regular file (...)"
    bool notRegular = false; // the file is there, but of another kind
};

// Opens a regular file for reading, or returns -1. Every other kind of file is refused
// without waiting: a named pipe is never left waiting for a writer, nor a device opened.
int OpenRegularFile(const std::string& path, OpenRefusal& refusal);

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
