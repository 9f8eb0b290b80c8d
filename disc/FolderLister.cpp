/*
 * Walks a disc's folder tree depth first and appends its regular files to the caller's list. For
 * each folder, ReadFolder checks the raw bytes and loads m_longNames; only then does libcdio list
 * it, and Entries pairs that listing with the long names, hands files to AddFile and collects the
 * subfolders. m_dirBytes and m_longNames hold one folder at a time, so a folder is finished before
 * its subfolders are entered. The first failure sets error and ends the whole walk.
 */
#include "FolderLister.h"

#include "DiscText.h"
#include "RecordBounds.h"

#include <cdio/bytesex.h>
#include <cdio/xa.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mivo::disc {

namespace {

constexpr int kMaxDepth = 32;
constexpr size_t kMaxFiles = 1'000'000;
constexpr uint32_t kMaxDirectoryBytes = 16u << 20;

// Cuts at the last ';', then drops one trailing dot: "README.;1" becomes "README", "A.TXT;1"
// becomes "A.TXT". The result can be empty, as for ";1".
std::string DiscName(const char* name)
{
    std::string s(name);
    const size_t semicolon = s.rfind(';');
    if (semicolon != std::string::npos)
        s.erase(semicolon);
    // "README." is how a name without extension is stored.
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string Shown(const std::string& name)
{
    return name.empty() ? "/" : Printable(name);
}

} // namespace

bool FolderLister::Directory(const std::string& discPath, const std::string& relative, uint32_t lsn, uint32_t bytes,
                             int depth, std::string& error)
{
    if (!ReadFolder(relative, lsn, bytes, depth, error))
        return false;
    // Collected first and entered later, because the recursion overwrites m_longNames, which
    // Entries still takes names from.
    std::vector<Sub> subs;
    {
        StatList entries;
        entries.list = m_fs.ReadDir(discPath.c_str());
        if (!entries.list) {
            error = "damaged file system: cannot read folder " + Shown(relative) + CdioFileSystem::CdioSays();
            return false;
        }
        if (!Entries(entries.list, relative, subs, error))
            return false;
    }
    for (const Sub& sub : subs) {
        // libcdio finds a folder by the name it listed, even a cut one, so that name builds
        // discPath; the whole name goes only into the path given to the caller.
        if (!Directory(discPath + sub.listed + "/", relative + DiscName(sub.name.c_str()) + "/", sub.lsn, sub.bytes,
                       depth + 1, error))
            return false;
    }
    return true;
}

// The folder's own bytes, read and checked before libcdio reads them.
bool FolderLister::ReadFolder(const std::string& relative, uint32_t lsn, uint32_t bytes, int depth,
                              std::string& error)
{
    // The root has depth 0, so a folder at depth 32 still passes and one at 33 is refused.
    if (depth > kMaxDepth) {
        error = "damaged file system: folders nested deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    // m_visited covers the whole walk, so a second folder at the same sector is refused wherever
    // it sits, not just below itself.
    if (!m_visited.insert(lsn).second) {
        error = "damaged file system: folder " + Shown(relative) + " loops back on another";
        return false;
    }
    // The size is capped before ReadSectors allocates a buffer from it.
    if (bytes == 0 || bytes > kMaxDirectoryBytes || !Fits(lsn, bytes)) {
        error = "damaged file system: folder " + Shown(relative) + " lies outside the image";
        return false;
    }
    // Rounded up to whole sectors: a folder of 3000 bytes gives 4096 in m_dirBytes.
    if (!ReadSectors(lsn, static_cast<uint32_t>((bytes + kUserBytes - 1) / kUserBytes), m_dirBytes)) {
        error = std::string("cannot read folder ") + Shown(relative) + ": " + std::strerror(errno);
        return false;
    }
    // Must come before m_longNames.Read, which indexes into the records relying on this check of
    // their lengths.
    if (!RecordsKeepInBounds(m_dirBytes)) {
        error = "damaged file system: a bad entry in folder " + Shown(relative);
        return false;
    }
    std::string why;
    const AreaReader read = [this](uint32_t at, uint32_t offset, uint32_t length, std::vector<uint8_t>& out) {
        return ReadArea(at, offset, length, out);
    };
    if (!m_longNames.Read(m_dirBytes, read, why)) {
        error = "damaged file system: cannot read a whole name in folder " + Shown(relative) + ": " + why;
        return false;
    }
    return true;
}

// Serves continuation areas to m_longNames, reading a sector again only when lsn changes. offset +
// length must not pass kUserBytes; FollowAreas checks that before it calls.
bool FolderLister::ReadArea(uint32_t lsn, uint32_t offset, uint32_t length, std::vector<uint8_t>& out)
{
    if (m_areaLsn != static_cast<int64_t>(lsn)) {
        // Forgotten before the read, so that a failed one cannot leave a half-filled m_areaSector
        // passing for the earlier sector. No 32-bit lsn equals -1.
        m_areaLsn = -1;
        if (!Fits(lsn, kUserBytes) || !ReadSectors(lsn, 1, m_areaSector))
            return false;
        m_areaLsn = lsn;
    }
    out.assign(m_areaSector.begin() + offset, m_areaSector.begin() + offset + length);
    return true;
}

bool FolderLister::Entries(const CdioList_t* list, const std::string& relative, std::vector<Sub>& subs,
                           std::string& error)
{
    // The names libcdio would match a path component against, in its order: a folder
    // whose name an earlier entry also answers to could not be read by its name.
    std::set<std::string> earlier;
    CdioListNode_t* node = nullptr;
    _CDIO_LIST_FOREACH(node, const_cast<CdioList_t*>(list))
    {
        const auto* st = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
        if (!st) {
            error = "damaged file system: a bad entry in folder " + Shown(relative);
            return false;
        }
        const std::string raw = st->filename;
        const bool isDir = st->type == iso9660_stat_s::_STAT_DIR;
        // Only folders are looked up again by name, so files may share one, and a folder listed
        // ahead of its namesake passes.
        if (isDir && earlier.count(raw)) {
            error = "damaged file system: two entries named " + Shown(raw) + " in folder " + Shown(relative);
            return false;
        }
        earlier.insert(raw);
        // Without Rock Ridge an entry answers to its translated name too: "FOO.TXT;1" also to
        // "foo.txt".
        if (st->rr.b3_rock != yep) {
            std::string translated(raw.size() + 1, '\0');
            iso9660_name_translate_ext(raw.c_str(), translated.data(), 0);
            earlier.insert(translated.c_str());
        }
        // "." has this folder's own sector; entered as a subfolder, it would be refused by
        // m_visited as a loop.
        if (raw == "." || raw == ".." || raw.empty())
            continue;
        // Take erases the name it hands out, so what is left after the loop matched no listed
        // entry. When it finds none, the listed name stands.
        const std::string name = m_longNames.Take(static_cast<uint32_t>(st->lsn), raw).value_or(raw);
        // A '/' inside a name would read as another folder level in the path; the entry is left
        // out, a folder with all it holds.
        if (name.find('/') != std::string::npos)
            continue;
        if (isDir) {
            subs.push_back({raw, name, static_cast<uint32_t>(st->lsn), st->size});
            continue;
        }
        if (!AddFile(*st, name, relative, error))
            return false;
    }
    // A long name libcdio did not list as it begins in its record would be read cut.
    if (!m_longNames.AllTaken()) {
        error = "damaged file system: cannot read a whole name in folder " + Shown(relative) +
                ": no entry libcdio lists matches its record";
        return false;
    }
    return true;
}

// Returns true for entries it passes over as well; false ends the walk.
bool FolderLister::AddFile(const iso9660_stat_t& st, const std::string& whole, const std::string& relative,
                           std::string& error)
{
    if (st.rr.b3_rock == yep && !S_ISREG(st.rr.st_mode))
        return true; // symbolic links and devices
    const std::string name = DiscName(whole.c_str());
    if (name.empty())
        return true;
    // Form 2 and audio sectors hold no 2048-byte user data.
    if (st.b_xa && (uint16_from_be(st.xa.attributes) & (XA_ATTR_MODE2FORM2 | XA_ATTR_CDDA)))
        return true;
    // An empty file has no data to locate, so its sector goes unchecked and is stored as 0.
    if (st.size > 0 && !Fits(static_cast<uint32_t>(st.lsn), st.size)) {
        error = "damaged or truncated image: " + Shown(relative + name) + " ends past the end of the image";
        return false;
    }
    if (m_files.size() >= kMaxFiles) {
        error = "damaged file system: more than " + std::to_string(kMaxFiles) + " files";
        return false;
    }
    m_files.push_back({relative + name, st.size, st.size > 0 ? static_cast<uint32_t>(st.lsn) : 0});
    return true;
}

// Counts begun sectors as whole: 2049 bytes at sector 10 take two, so the image needs at least 12.
// The 64-bit sum cannot wrap for an lsn near the 32-bit limit.
bool FolderLister::Fits(uint32_t lsn, uint64_t bytes) const
{
    const uint64_t sectors = (bytes + kUserBytes - 1) / kUserBytes;
    return static_cast<uint64_t>(lsn) + sectors <= static_cast<uint64_t>(m_sectorCount);
}

// Keeps just the user bytes of each frame, so out looks the same for cooked and raw images.
// Callers check the range with Fits first; after a failure out is only partly filled.
bool FolderLister::ReadSectors(uint32_t lsn, uint32_t count, std::vector<uint8_t>& out) const
{
    out.resize(static_cast<size_t>(count) * kUserBytes);
    std::vector<uint8_t> frame(static_cast<size_t>(m_layout.frameBytes));
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t at = (static_cast<int64_t>(lsn) + i) * m_layout.frameBytes;
        if (!ReadAt(m_fd, frame.data(), m_layout.frameBytes, at))
            return false;
        std::memcpy(out.data() + static_cast<size_t>(i) * kUserBytes, frame.data() + m_layout.dataOffset, kUserBytes);
    }
    return true;
}

} // namespace mivo::disc
