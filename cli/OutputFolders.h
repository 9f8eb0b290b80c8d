// The folders a run writes into: made when first needed, cleared of stale temporaries
// once, and probed for letter-case folding.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace mivo::cli {

// Makes path and its missing parents; false, with error set, when it cannot.
bool MakeFolders(const std::string& path, std::string& error);

// Whether names in folder that differ in letter case only are the same file (a FAT
// stick, a case-insensitive share). Looks at an entry of the folder, or, where it holds
// none with a letter and mayWrite is set, at a probe file it then removes.
bool FoldsLetterCase(const std::string& folder, bool mayWrite);

class OutputFolders {
public:
    // Makes the folder when it is new to the run and removes the stale temporaries of
    // earlier runs in it.
    bool Prepare(const std::string& folder, std::string& error);

private:
    std::mutex m_mutex;
    std::set<std::string> m_ready;
};

} // namespace mivo::cli
