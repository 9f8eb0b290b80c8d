// A grow-only buffer for pictures and their compressed forms, on transparent huge pages
// where the system offers them: one fault then maps 2 MiB instead of 4 KiB. It keeps the
// decoder's rule for large buffers (GrowBuffer.h): a failed allocation is a result, and
// leaves the buffer as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

class BigBuffer {
public:
    BigBuffer() = default;
    ~BigBuffer();
    BigBuffer(const BigBuffer&) = delete;
    BigBuffer& operator=(const BigBuffer&) = delete;

    // Makes room for size bytes when there is less; the old contents are not kept. False
    // when the memory cannot be had; the old buffer is then still there.
    [[nodiscard]] bool Grow(size_t size);
    uint8_t* Data() const { return m_data; }
    size_t Capacity() const { return m_capacity; }

private:
    void Release();
    uint8_t* m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_mapped = 0;
};

// Asks for huge pages on the whole 2 MiB pages inside [data, data + size), before they
// are first touched. Does nothing where the system has no such pages.
void AdviseHugePages(void* data, size_t size);

} // namespace mivo
