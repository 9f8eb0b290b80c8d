// One file's bytes, read from the shared image descriptor with pread, so that several
// files can be read at once from different threads.
#pragma once

#include "DiscImage.h"
#include "Sectors.h"

#include <array>
#include <cstdint>
#include <vector>

namespace mivo::disc {

class DiscPackFile final : public PackFile {
public:
    DiscPackFile(int fd, Layout layout, const DiscFile& file) : m_fd(fd), m_layout(layout), m_file(file) {}

    int64_t Length() override { return static_cast<int64_t>(m_file.size); }
    int64_t Seek(int64_t offset, SeekFrom from) override { return SeekPosition(m_pos, offset, from); }
    int64_t Read(uint8_t* dest, int64_t count) override;

private:
    int64_t CookedOffset(int64_t pos) const { return static_cast<int64_t>(m_file.firstSector) * kUserBytes + pos; }
    bool ReadFramed(uint8_t* dest, int64_t n);
    int64_t ReadWholeSectors(uint8_t* dest, int64_t sector, int64_t count);

    static constexpr int64_t kIovSectors = 128; // 384 pieces, within IOV_MAX
    std::array<uint8_t, 24> m_head{};
    std::array<uint8_t, 288> m_tail{};

    static constexpr int64_t kRunSectors = 64;

    int m_fd;
    Layout m_layout;
    DiscFile m_file;
    int64_t m_pos = 0;
    std::vector<uint8_t> m_run;
    int64_t m_runFirst = 0;
    int64_t m_runCount = 0;
};

} // namespace mivo::disc
