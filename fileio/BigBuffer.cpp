// Anonymous mappings aligned to 2 MiB, so that every page of the buffer can be a huge one.
#include "BigBuffer.h"

#include <sys/mman.h>

namespace mivo {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

} // namespace

void AdviseHugePages(void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = RoundUp(begin, kHugePage);
    const uintptr_t last = (begin + size) / kHugePage * kHugePage;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only: failure is fine
#else
    (void)data;
    (void)size;
#endif
}

BigBuffer::~BigBuffer() { Release(); }

void BigBuffer::Release()
{
    if (m_data)
        ::munmap(m_data, m_mapped);
    m_data = nullptr;
    m_capacity = m_mapped = 0;
}

bool BigBuffer::Grow(size_t size)
{
    if (m_data && m_capacity >= size)
        return true;
    if (size == 0)
        size = 1;
    // Map one huge page more than needed and trim both ends to the alignment.
    const size_t length = RoundUp(size, kHugePage);
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return false;
    Release();
    const auto begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(begin, kHugePage);
    if (aligned > begin)
        ::munmap(raw, aligned - begin);
    const uintptr_t tail = aligned + length;
    const uintptr_t mappedEnd = begin + length + kHugePage;
    if (mappedEnd > tail)
        ::munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
    m_data = reinterpret_cast<uint8_t*>(aligned);
    m_mapped = length;
    m_capacity = length;
    AdviseHugePages(m_data, length);
    return true;
}

} // namespace mivo
