// An in-memory file that tells a length of its own and reads as zeros past its bytes,
// like a sparse file on disk: huge packs without huge buffers.
#pragma once

#include "PackFile.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace mivo::testpack {

class SparsePackFile final : public PackFile {
public:
    SparsePackFile(std::span<const uint8_t> bytes, int64_t length) : m_bytes(bytes), m_length(length) {}

    int64_t Length() override { return m_length; }
    int64_t Seek(int64_t offset, SeekFrom from) override { return SeekPosition(m_pos, offset, from); }
    int64_t Read(uint8_t* dest, int64_t count) override
    {
        if (count <= 0 || m_pos >= m_length)
            return 0;
        const int64_t n = std::min(count, m_length - m_pos);
        const auto stored = static_cast<int64_t>(m_bytes.size());
        const int64_t fromBytes = std::clamp<int64_t>(stored - m_pos, 0, n);
        if (fromBytes > 0)
            std::memcpy(dest, m_bytes.data() + m_pos, static_cast<size_t>(fromBytes));
        std::memset(dest + fromBytes, 0, static_cast<size_t>(n - fromBytes));
        m_pos += n;
        bytesRead += n;
        return n;
    }

    int64_t bytesRead = 0;

private:
    std::span<const uint8_t> m_bytes;
    int64_t m_length;
    int64_t m_pos = 0;
};

} // namespace mivo::testpack
