// libcdio's view of the file system: its image reader for 2048-byte sectors, and its
// cue-sheet driver for raw sectors (its image reader reads only one raw sector at a time
// correctly, and its cue driver no 2048-byte ones).
//
// libcdio 2.1 reads a cue sheet's data from the bin named like the cue (it resolves the
// FILE line against the working folder), so it is handed a cue sheet of our own making in
// a private temporary folder, beside a link named to match that points at the real data.
#pragma once

#include "DiscImage.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>

#include <string>

namespace mivo::disc {

// libcdio reports through a global handler; its messages would otherwise go to stderr.
// The last warning or error on this thread becomes part of our error line.
void InstallCdioLog();

class CdioFileSystem {
public:
    CdioFileSystem() = default;
    ~CdioFileSystem();
    CdioFileSystem(const CdioFileSystem&) = delete;
    CdioFileSystem& operator=(const CdioFileSystem&) = delete;

    bool Open(const std::string& dataPath, SectorFormat format, std::string& error);
    std::string VolumeId() const;
    // Both as libcdio returns them: null on an error; the caller frees. ReadDir forgets
    // what libcdio said before.
    iso9660_stat_t* Stat(const char* path) const;
    CdioList_t* ReadDir(const char* path) const;

    // What libcdio last said on this thread, as " (...)" for an error line, or nothing.
    static std::string CdioSays();

private:
    void RemoveFolder();

    std::string m_dir;
    CdIo_t* m_cdio = nullptr;
    iso9660_t* m_iso = nullptr;
};

// A listing from ReadDir, freed with its entries.
struct StatList {
    CdioList_t* list = nullptr;
    StatList() = default;
    StatList(const StatList&) = delete;
    StatList& operator=(const StatList&) = delete;
    ~StatList();
};

} // namespace mivo::disc
