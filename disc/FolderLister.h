// Lists the disc's regular files, folder by folder from the root: each folder's bytes are
// read and checked here before libcdio reads its entries, and the Rock Ridge names that
// libcdio reads cut are read whole from them.
#pragma once

#include "CdioFileSystem.h"
#include "DiscImage.h"
#include "RockRidgeNames.h"
#include "Sectors.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace mivo::disc {

class FolderLister {
public:
    FolderLister(const CdioFileSystem& fs, int fd, Layout layout, int64_t sectorCount, std::vector<DiscFile>& files)
        : m_fs(fs), m_fd(fd), m_layout(layout), m_sectorCount(sectorCount), m_files(files)
    {
    }

    // Adds the files of the folder libcdio knows as discPath ("/" or ending in '/') and of
    // its subfolders, named from relative on ("" or ending in '/').
    bool Directory(const std::string& discPath, const std::string& relative, uint32_t lsn, uint32_t bytes,
                   int depth, std::string& error);

private:
    struct Sub {
        std::string listed; // as libcdio knows it, to read it by
        std::string name;   // whole
        uint32_t lsn;
        uint32_t bytes;
    };

    bool ReadFolder(const std::string& relative, uint32_t lsn, uint32_t bytes, int depth, std::string& error);
    bool Entries(const CdioList_t* list, const std::string& relative, std::vector<Sub>& subs, std::string& error);
    bool AddFile(const iso9660_stat_t& st, const std::string& name, const std::string& relative, std::string& error);
    bool ReadArea(uint32_t lsn, uint32_t offset, uint32_t length, std::vector<uint8_t>& out);
    bool Fits(uint32_t lsn, uint64_t bytes) const;
    bool ReadSectors(uint32_t lsn, uint32_t count, std::vector<uint8_t>& out) const;

    const CdioFileSystem& m_fs;
    int m_fd;
    Layout m_layout;
    std::vector<uint8_t> m_dirBytes;
    LongNames m_longNames;
    std::vector<uint8_t> m_areaSector; // the last sector continuation areas were read from
    int64_t m_areaLsn = -1;
    int64_t m_sectorCount;
    std::vector<DiscFile>& m_files;
    std::set<uint32_t> m_visited;
};

} // namespace mivo::disc
