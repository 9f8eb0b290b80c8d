// Disc images. The sector format is told from the image's own sync pattern, header and
// volume descriptor; libcdio then reads the ISO 9660 file system (its image reader for
// 2048-byte sectors, its cue-sheet driver for raw ones), and the files' data is read with
// pread at the sectors libcdio's listing gives.
//
// libcdio 2.1 reads a cue sheet's data from the bin named like the cue (it resolves the
// FILE line against the working folder), so the user's cue sheet is read here, and libcdio
// is handed a cue sheet of our own making in a private temporary folder, beside a link
// named to match that points at the real data.
#include "DiscImage.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/bytesex.h>
#include <cdio/xa.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace mivo {

namespace {

constexpr int64_t kUserBytes = 2048;
constexpr int64_t kPvdSector = 16;
constexpr int kMaxDepth = 32;
constexpr size_t kMaxFiles = 1'000'000;
constexpr uint32_t kMaxDirectoryBytes = 16u << 20;
constexpr int64_t kMaxCueBytes = 64 << 10;

struct Layout {
    int64_t frameBytes;
    int64_t dataOffset; // of the 2048 user bytes within a frame
    const char* cueMode;
};

Layout LayoutOf(SectorFormat format)
{
    switch (format) {
    case SectorFormat::Cooked2048: return {2048, 0, "MODE1/2048"};
    case SectorFormat::RawMode1: return {2352, 16, "MODE1/2352"};
    case SectorFormat::RawMode2Form1: return {2352, 24, "MODE2/2352"};
    }
    return {2048, 0, "MODE1/2048"};
}

// libcdio reports through a global handler; its messages would otherwise go to stderr.
// The last warning or error on this thread becomes part of our error line.
thread_local std::string t_cdioMessage;

void QuietCdioLog(cdio_log_level_t level, const char message[])
{
    if (level >= CDIO_LOG_WARN && message)
        t_cdioMessage = message;
}

void InstallCdioLog()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(QuietCdioLog); });
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool ReadAt(int fd, uint8_t* dest, int64_t count, int64_t offset)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t r = ::pread(fd, dest + done, static_cast<size_t>(count - done), offset + done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += r;
    }
    return true;
}

// Sector 16 must hold the primary volume descriptor: type 1, "CD001", version 1.
bool IsPvd(const uint8_t* d)
{
    return d[0] == 1 && std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1;
}

bool SniffFormat(int fd, int64_t fileBytes, SectorFormat& format)
{
    static constexpr std::array<uint8_t, 12> kSync = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    for (SectorFormat candidate : {SectorFormat::Cooked2048, SectorFormat::RawMode2Form1, SectorFormat::RawMode1}) {
        const Layout layout = LayoutOf(candidate);
        const int64_t at = kPvdSector * layout.frameBytes;
        if (at + layout.frameBytes > fileBytes)
            continue;
        std::array<uint8_t, 2352> frame{};
        if (!ReadAt(fd, frame.data(), layout.frameBytes, at))
            continue;
        if (layout.frameBytes == 2352) {
            if (std::memcmp(frame.data(), kSync.data(), kSync.size()) != 0)
                continue;
            if (frame[15] != (candidate == SectorFormat::RawMode1 ? 1 : 2))
                continue;
        }
        // A Mode 2 descriptor sits in a Form 1 sector: submode bit 5 clear.
        if (candidate == SectorFormat::RawMode2Form1 && (frame[18] & 0x20))
            continue;
        if (IsPvd(frame.data() + layout.dataOffset)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

// Text from an image as an error line shows it: no control characters, not too long.
std::string Printable(const std::string& text)
{
    std::string s = text.substr(0, 200);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return s;
}

std::string TrimSpace(std::string s)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The bin and the sector format of a cue sheet's first track. Only what a data disc needs
// is read; lines about later tracks (audio on a mixed-mode disc) are passed over.
bool ReadCueSheet(const std::string& cuePath, std::string& binPath, SectorFormat& format, std::string& error)
{
    std::string text;
    {
        Fd fd(::open(cuePath.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            error = std::string("cannot open the cue sheet: ") + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode) || st.st_size > kMaxCueBytes) {
            error = "not a cue sheet";
            return false;
        }
        text.resize(static_cast<size_t>(st.st_size));
        if (!ReadAt(fd.get(), reinterpret_cast<uint8_t*>(text.data()), st.st_size, 0)) {
            error = "cannot read the cue sheet";
            return false;
        }
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3); // a UTF-8 byte order mark
    if (text.find('\0') != std::string::npos) {
        error = "not a cue sheet";
        return false;
    }
    std::string file;
    bool inFirstTrack = false;
    bool haveTrack = false;
    bool haveIndex1 = false;
    size_t lineNo = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimSpace(text.substr(start, end - start));
        start = end + 1;
        ++lineNo;
        if (line.empty())
            continue;
        const std::string where = "cue sheet line " + std::to_string(lineNo) + ": ";
        const size_t space = line.find_first_of(" \t");
        const std::string keyword = Upper(line.substr(0, space));
        const std::string rest = space == std::string::npos ? std::string() : TrimSpace(line.substr(space));
        if (keyword == "FILE") {
            if (haveTrack)
                break; // later files hold later tracks
            std::string name;
            std::string type;
            if (!rest.empty() && rest[0] == '"') {
                const size_t close = rest.find('"', 1);
                if (close == std::string::npos) {
                    error = where + "FILE name lacks its closing quote";
                    return false;
                }
                name = rest.substr(1, close - 1);
                type = TrimSpace(rest.substr(close + 1));
            } else {
                const size_t gap = rest.find_first_of(" \t");
                name = rest.substr(0, gap);
                type = gap == std::string::npos ? std::string() : TrimSpace(rest.substr(gap));
            }
            if (name.empty()) {
                error = where + "FILE names no file";
                return false;
            }
            if (Upper(type) != "BINARY") {
                error = where + "the data file must be BINARY";
                return false;
            }
            file = name;
        } else if (keyword == "TRACK") {
            if (haveTrack) {
                inFirstTrack = false;
                continue;
            }
            if (file.empty()) {
                error = where + "TRACK before any FILE";
                return false;
            }
            const std::string mode = Upper(TrimSpace(rest.substr(std::min(rest.size(), rest.find_first_of(" \t")))));
            bool known = false;
            for (SectorFormat f : {SectorFormat::Cooked2048, SectorFormat::RawMode1, SectorFormat::RawMode2Form1}) {
                if (mode == LayoutOf(f).cueMode) {
                    format = f;
                    known = true;
                }
            }
            if (!known) {
                error = where + "the first track is not a data track (" + (mode.empty() ? "no mode" : Printable(mode)) + ")";
                return false;
            }
            haveTrack = true;
            inFirstTrack = true;
        } else if (keyword == "INDEX") {
            if (!inFirstTrack)
                continue;
            const size_t gap = rest.find_first_of(" \t");
            const std::string number = rest.substr(0, gap);
            const std::string time = gap == std::string::npos ? std::string() : TrimSpace(rest.substr(gap));
            if (number == "01" || number == "1") {
                if (time != "00:00:00") {
                    error = where + "the data track must start at 00:00:00 in its file";
                    return false;
                }
                haveIndex1 = true;
            } else if (number == "00" || number == "0") {
                // A pregap before the first track is not stored in the file.
            } else {
                continue;
            }
        } else if (keyword == "REM" || keyword == "CATALOG" || keyword == "CDTEXTFILE" || keyword == "TITLE" ||
                   keyword == "PERFORMER" || keyword == "SONGWRITER" || keyword == "FLAGS" || keyword == "ISRC" ||
                   keyword == "PREGAP" || keyword == "POSTGAP") {
            continue;
        } else {
            error = where + "not a cue sheet keyword: " + Printable(keyword.substr(0, 20));
            return false;
        }
    }
    if (!haveTrack || !haveIndex1) {
        error = "the cue sheet has no data track";
        return false;
    }
    std::filesystem::path bin(file);
    if (bin.is_relative())
        bin = std::filesystem::path(cuePath).parent_path() / bin;
    binPath = bin.string();
    // Cue sheets written on systems that ignore letter case often name the bin in another
    // case than it has: take the one file of the folder that matches but for case.
    std::error_code ec;
    if (!std::filesystem::exists(bin, ec)) {
        const std::string wanted = Upper(bin.filename().string());
        std::string match;
        int matches = 0;
        const std::filesystem::path folder = bin.has_parent_path() ? bin.parent_path() : std::filesystem::path(".");
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (Upper(it->path().filename().string()) == wanted) {
                match = it->path().string();
                ++matches;
            }
        }
        if (matches == 1)
            binPath = match;
    }
    return true;
}

bool EndsWithCue(const std::string& path)
{
    return path.size() >= 4 && Upper(path.substr(path.size() - 4)) == ".CUE";
}

// libcdio's view of the file system: its image reader for 2048-byte sectors, and its
// cue-sheet driver for raw sectors (its image reader reads only one raw sector at a time
// correctly, and its cue driver no 2048-byte ones). The cue sheet it reads is our own,
// in a private temporary folder that goes when this does.
class FileSystem {
public:
    ~FileSystem()
    {
        if (m_iso)
            iso9660_close(m_iso);
        if (m_cdio)
            cdio_destroy(m_cdio);
        RemoveFolder();
    }

    void RemoveFolder()
    {
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
            m_dir.clear();
        }
    }

    bool Open(const std::string& dataPath, SectorFormat format, std::string& error)
    {
        t_cdioMessage.clear();
        if (format == SectorFormat::Cooked2048) {
            m_iso = iso9660_open_ext(dataPath.c_str(), ISO_EXTENSION_NONE);
            if (!m_iso) {
                error = "damaged file system: libcdio cannot read the volume descriptor" + CdioSays();
                return false;
            }
            return true;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mivo-disc-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
            return false;
        }
        m_dir = pattern;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::absolute(dataPath, ec);
        const std::filesystem::path bin = std::filesystem::path(m_dir) / "disc.bin";
        const std::filesystem::path cue = std::filesystem::path(m_dir) / "disc.cue";
        if (!ec)
            std::filesystem::create_symlink(target, bin, ec);
        if (ec) {
            error = "cannot link the image in a temporary folder: " + ec.message();
            return false;
        }
        {
            std::ofstream out(cue, std::ios::binary);
            out << "FILE \"disc.bin\" BINARY\n  TRACK 01 " << LayoutOf(format).cueMode << "\n    INDEX 01 00:00:00\n";
            if (!out) {
                error = "cannot write a temporary cue sheet";
                return false;
            }
        }
        m_cdio = cdio_open_cue(cue.c_str());
        if (!m_cdio) {
            error = "libcdio cannot open the image" + CdioSays();
            return false;
        }
        if (!iso9660_fs_read_superblock(m_cdio, ISO_EXTENSION_NONE)) {
            error = "damaged file system: libcdio cannot read the volume descriptor" + CdioSays();
            return false;
        }
        // libcdio keeps the bin open from its first read on, so the folder can go now,
        // before a long listing that an interrupt might cut short.
        RemoveFolder();
        return true;
    }

    std::string VolumeId() const
    {
        iso9660_pvd_t pvd{};
        if (!(m_iso ? iso9660_ifs_read_pvd(m_iso, &pvd) : iso9660_fs_read_pvd(m_cdio, &pvd)))
            return {};
        char* id = iso9660_get_volume_id(&pvd);
        if (!id)
            return {};
        std::string s = id;
        free(id);
        return s;
    }

    iso9660_stat_t* Stat(const char* path) const
    {
        return m_iso ? iso9660_ifs_stat(m_iso, path) : iso9660_fs_stat(m_cdio, path);
    }

    CdioList_t* ReadDir(const char* path) const
    {
        return m_iso ? iso9660_ifs_readdir(m_iso, path) : iso9660_fs_readdir(m_cdio, path);
    }

    static std::string CdioSays()
    {
        return t_cdioMessage.empty() ? std::string() : " (" + Printable(TrimSpace(t_cdioMessage)) + ")";
    }

private:
    std::string m_dir;
    CdIo_t* m_cdio = nullptr;
    iso9660_t* m_iso = nullptr;
};

struct StatList {
    CdioList_t* list = nullptr;
    ~StatList()
    {
        if (list)
            iso9660_filelist_free(list);
    }
};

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

// libcdio 2.1 trusts the lengths inside directory records: a name, a Rock Ridge entry or
// one of its parts that claims more bytes than its record holds is read past the end of
// the folder's buffer. So before libcdio reads a folder, its records are checked to keep
// within their bounds (only lengths are checked; libcdio does the reading). The walk is
// libcdio's: a zero byte where a record would start is skipped; and, as the standard
// has it, the rest of the sector too.
class RecordBounds {
public:
    static bool Check(const std::vector<uint8_t>& dir)
    {
        return Walk(dir, false) && Walk(dir, true);
    }

private:
    static bool Walk(const std::vector<uint8_t>& dir, bool zeroEndsSector)
    {
        const size_t size = dir.size();
        size_t at = 0;
        while (at < size) {
            const size_t length = dir[at];
            if (length == 0) {
                at = zeroEndsSector ? (at / kUserBytes + 1) * kUserBytes : at + 1;
                continue;
            }
            if (!Record(dir, at, length))
                return false;
            at += length;
        }
        return true;
    }

    static bool Record(const std::vector<uint8_t>& dir, size_t at, size_t length)
    {
        constexpr size_t kFixed = sizeof(iso9660_dir_t); // 33: the name's length is its last byte
        if (length < kFixed + 1 || at + length > dir.size())
            return false;
        const size_t nameLength = dir[at + kFixed - 1];
        size_t su = kFixed + nameLength;
        if (su > length)
            return false;
        if (su & 1)
            ++su;
        const uint8_t* e = dir.data() + at + su;
        int64_t left = static_cast<int64_t>(length) - static_cast<int64_t>(su);
        while (left > 3) {
            const size_t len = e[2];
            if (len < 3)
                break; // where libcdio stops too
            if (len < 4 || static_cast<int64_t>(len) > left || !Entry(e, len))
                return false;
            e += len;
            left -= static_cast<int64_t>(len);
        }
        return true;
    }

    // The parts of an entry that libcdio reads must lie inside it.
    static bool Entry(const uint8_t* e, size_t len)
    {
        const auto is = [e](const char* sig) { return e[0] == sig[0] && e[1] == sig[1]; };
        if (is("NM") || is("RR"))
            return len >= 5;
        if (is("SP"))
            return len >= 7;
        if (is("PX"))
            return len >= 36;
        if (is("PN"))
            return len >= 20;
        if (is("CE"))
            return len >= 28;
        if (is("CL") || is("PL"))
            return len >= 12;
        if (is("ER"))
            return len >= 8 && 8u + e[4] + e[5] + e[6] <= len;
        if (is("TF")) {
            if (len < 5)
                return false;
            const size_t stamp = (e[4] & 0x80) ? 17 : 7;
            size_t count = 0;
            for (int bit = 0; bit < 7; ++bit)
                count += (e[4] >> bit) & 1;
            return 5 + count * stamp <= len;
        }
        if (is("SL")) {
            if (len < 5)
                return false;
            size_t at = 5;
            while (len - at > 1) {
                at += 2 + e[at + 1];
                if (at > len)
                    return false;
            }
            return true;
        }
        return true;
    }
};

class Lister {
public:
    Lister(const FileSystem& fs, int fd, Layout layout, int64_t sectorCount, std::vector<DiscFile>& files)
        : m_fs(fs), m_fd(fd), m_layout(layout), m_sectorCount(sectorCount), m_files(files)
    {
    }

    bool Directory(const std::string& discPath, const std::string& relative, uint32_t lsn, uint32_t bytes,
                   int depth, std::string& error)
    {
        if (depth > kMaxDepth) {
            error = "damaged file system: folders nested deeper than " + std::to_string(kMaxDepth);
            return false;
        }
        if (!m_visited.insert(lsn).second) {
            error = "damaged file system: folder " + Shown(relative) + " loops back on another";
            return false;
        }
        if (bytes == 0 || bytes > kMaxDirectoryBytes || !Fits(lsn, bytes)) {
            error = "damaged file system: folder " + Shown(relative) + " lies outside the image";
            return false;
        }
        if (!ReadSectors(lsn, (bytes + kUserBytes - 1) / kUserBytes, m_dirBytes)) {
            error = std::string("cannot read folder ") + Shown(relative) + ": " + std::strerror(errno);
            return false;
        }
        if (!RecordBounds::Check(m_dirBytes)) {
            error = "damaged file system: a bad entry in folder " + Shown(relative);
            return false;
        }
        StatList entries;
        t_cdioMessage.clear();
        entries.list = m_fs.ReadDir(discPath.c_str());
        if (!entries.list) {
            error = "damaged file system: cannot read folder " + Shown(relative) + FileSystem::CdioSays();
            return false;
        }
        struct Sub {
            std::string name;
            uint32_t lsn;
            uint32_t bytes;
        };
        std::vector<Sub> subs;
        // The names libcdio would match a path component against, in its order: a folder
        // whose name an earlier entry also answers to could not be read by its name.
        std::set<std::string> earlier;
        CdioListNode_t* node = nullptr;
        _CDIO_LIST_FOREACH(node, entries.list)
        {
            const auto* st = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
            if (!st) {
                error = "damaged file system: a bad entry in folder " + Shown(relative);
                return false;
            }
            const std::string raw = st->filename;
            const bool isDir = st->type == iso9660_stat_s::_STAT_DIR;
            if (isDir && earlier.count(raw)) {
                error = "damaged file system: two entries named " + Shown(raw) + " in folder " + Shown(relative);
                return false;
            }
            earlier.insert(raw);
            if (st->rr.b3_rock != yep) {
                std::string translated(raw.size() + 1, '\0');
                iso9660_name_translate_ext(raw.c_str(), translated.data(), 0);
                earlier.insert(translated.c_str());
            }
            if (raw == "." || raw == ".." || raw.empty() || raw.find('/') != std::string::npos)
                continue;
            if (isDir) {
                subs.push_back({raw, static_cast<uint32_t>(st->lsn), st->size});
                continue;
            }
            if (st->rr.b3_rock == yep && !S_ISREG(st->rr.st_mode))
                continue; // symbolic links and devices
            const std::string name = DiscName(st->filename);
            if (name.empty())
                continue;
            // Form 2 and audio sectors hold no 2048-byte user data.
            if (st->b_xa && (uint16_from_be(st->xa.attributes) & (XA_ATTR_MODE2FORM2 | XA_ATTR_CDDA)))
                continue;
            if (st->size > 0 && !Fits(static_cast<uint32_t>(st->lsn), st->size)) {
                error = "damaged or truncated image: " + Shown(relative + name) + " ends past the end of the image";
                return false;
            }
            if (m_files.size() >= kMaxFiles) {
                error = "damaged file system: more than " + std::to_string(kMaxFiles) + " files";
                return false;
            }
            m_files.push_back({relative + name, st->size, st->size > 0 ? static_cast<uint32_t>(st->lsn) : 0});
        }
        iso9660_filelist_free(entries.list);
        entries.list = nullptr;
        for (const Sub& sub : subs) {
            if (!Directory(discPath + sub.name + "/", relative + DiscName(sub.name.c_str()) + "/", sub.lsn, sub.bytes,
                           depth + 1, error))
                return false;
        }
        return true;
    }

private:
    bool Fits(uint32_t lsn, uint64_t bytes) const
    {
        const uint64_t sectors = (bytes + kUserBytes - 1) / kUserBytes;
        return static_cast<uint64_t>(lsn) + sectors <= static_cast<uint64_t>(m_sectorCount);
    }
    static std::string Shown(const std::string& name) { return name.empty() ? "/" : Printable(name); }

    bool ReadSectors(uint32_t lsn, uint32_t count, std::vector<uint8_t>& out) const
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

    const FileSystem& m_fs;
    int m_fd;
    Layout m_layout;
    std::vector<uint8_t> m_dirBytes;
    int64_t m_sectorCount;
    std::vector<DiscFile>& m_files;
    std::set<uint32_t> m_visited;
};

// One file's bytes, read from the shared image descriptor with pread, so that several
// files can be read at once from different threads.
class DiscPackFile final : public PackFile {
public:
    DiscPackFile(int fd, Layout layout, const DiscFile& file) : m_fd(fd), m_layout(layout), m_file(file) {}

    int64_t Length() override { return static_cast<int64_t>(m_file.size); }

    int64_t Seek(int64_t offset, SeekFrom from) override { return SeekPosition(m_pos, offset, from); }

    int64_t Read(uint8_t* dest, int64_t count) override
    {
        const int64_t size = Length();
        if (count <= 0 || m_pos >= size)
            return 0;
        const int64_t n = std::min(count, size - m_pos);
        const bool ok = m_layout.frameBytes == kUserBytes ? ReadAt(m_fd, dest, n, CookedOffset(m_pos))
                                                          : ReadFramed(dest, n);
        if (!ok)
            return -1;
        m_pos += n;
        return n;
    }

private:
    int64_t CookedOffset(int64_t pos) const { return static_cast<int64_t>(m_file.firstSector) * kUserBytes + pos; }

    // Whole sectors go straight from the frames into dest with one preadv for many
    // frames, the header and trailer of each into scratch. The rest is read a run of
    // frames at a time, and the last run is kept for the next small read.
    bool ReadFramed(uint8_t* dest, int64_t n)
    {
        int64_t pos = m_pos;
        while (n > 0) {
            const int64_t sector = pos / kUserBytes;
            const int64_t within = pos % kUserBytes;
            const bool cached = sector >= m_runFirst && sector < m_runFirst + m_runCount;
            if (within == 0 && n >= kUserBytes && !cached) {
                const int64_t done = ReadWholeSectors(dest, sector, n / kUserBytes);
                if (done <= 0)
                    return false;
                dest += done * kUserBytes;
                pos += done * kUserBytes;
                n -= done * kUserBytes;
                continue;
            }
            if (!cached) {
                const int64_t fileSectors = (Length() + kUserBytes - 1) / kUserBytes;
                const int64_t count = std::min<int64_t>(kRunSectors, fileSectors - sector);
                m_run.resize(static_cast<size_t>(kRunSectors * m_layout.frameBytes));
                const int64_t at = (static_cast<int64_t>(m_file.firstSector) + sector) * m_layout.frameBytes;
                if (!ReadAt(m_fd, m_run.data(), count * m_layout.frameBytes, at)) {
                    m_runCount = 0;
                    return false;
                }
                m_runFirst = sector;
                m_runCount = count;
            }
            const int64_t take = std::min(n, kUserBytes - within);
            const uint8_t* frame = m_run.data() + (sector - m_runFirst) * m_layout.frameBytes;
            std::memcpy(dest, frame + m_layout.dataOffset + within, static_cast<size_t>(take));
            dest += take;
            pos += take;
            n -= take;
        }
        return true;
    }

    // Returns how many whole sectors arrived in dest (at least one), or 0 on an error.
    int64_t ReadWholeSectors(uint8_t* dest, int64_t sector, int64_t count)
    {
        count = std::min<int64_t>(count, kIovSectors);
        const size_t trailer = static_cast<size_t>(m_layout.frameBytes - m_layout.dataOffset - kUserBytes);
        std::array<iovec, 3 * kIovSectors> iov{};
        for (int64_t i = 0; i < count; ++i) {
            iov[static_cast<size_t>(3 * i)] = {m_head.data(), static_cast<size_t>(m_layout.dataOffset)};
            iov[static_cast<size_t>(3 * i + 1)] = {dest + i * kUserBytes, static_cast<size_t>(kUserBytes)};
            iov[static_cast<size_t>(3 * i + 2)] = {m_tail.data(), trailer};
        }
        const int64_t at = (static_cast<int64_t>(m_file.firstSector) + sector) * m_layout.frameBytes;
        ssize_t r = 0;
        do {
            r = ::preadv(m_fd, iov.data(), static_cast<int>(3 * count), at);
        } while (r < 0 && errno == EINTR);
        if (r <= 0)
            return 0;
        // A frame counts once its data is in; a short read ends at a frame's trailer at best.
        const int64_t frames = r / m_layout.frameBytes;
        const bool dataOfNext = r % m_layout.frameBytes >= m_layout.dataOffset + kUserBytes;
        const int64_t done = frames + (dataOfNext ? 1 : 0);
        return done;
    }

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

} // namespace

const char* DescribeSectorFormat(SectorFormat format)
{
    switch (format) {
    case SectorFormat::Cooked2048: return "2048-byte sectors";
    case SectorFormat::RawMode1: return "raw 2352-byte Mode 1 sectors";
    case SectorFormat::RawMode2Form1: return "raw 2352-byte Mode 2 Form 1 sectors";
    }
    return "unknown sectors";
}

std::unique_ptr<DiscImage> DiscImage::Open(const std::string& path, std::string& error)
{
    InstallCdioLog();
    std::string dataPath = path;
    SectorFormat cueFormat = SectorFormat::Cooked2048;
    const bool isCue = EndsWithCue(path);
    if (isCue && !ReadCueSheet(path, dataPath, cueFormat, error))
        return nullptr;

    Fd fd(::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int cause = errno;
        error = isCue ? "cannot open the bin the cue sheet names (" + Printable(dataPath) + "): " : "cannot open: ";
        error += std::strerror(cause);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a disc image: not a regular file";
        return nullptr;
    }
    SectorFormat format = SectorFormat::Cooked2048;
    if (!SniffFormat(fd.get(), st.st_size, format)) {
        error = "not a disc image: no ISO 9660 volume descriptor in sector 16";
        return nullptr;
    }
    if (isCue && format != cueFormat) {
        error = std::string("the cue sheet says ") + DescribeSectorFormat(cueFormat) + ", the bin holds " +
                DescribeSectorFormat(format);
        return nullptr;
    }
    const Layout layout = LayoutOf(format);

    std::unique_ptr<DiscImage> image(new DiscImage());
    image->m_format = format;
    image->m_sectorCount = st.st_size / layout.frameBytes;

    FileSystem fileSystem;
    // libcdio opens files by name: give it the file we have open, wherever its name now points.
    std::string procPath = "/proc/self/fd/" + std::to_string(fd.get());
    if (::access(procPath.c_str(), R_OK) != 0)
        procPath = dataPath;
    if (!fileSystem.Open(procPath, format, error))
        return nullptr;
    image->m_volumeId = fileSystem.VolumeId();
    iso9660_stat_t* root = fileSystem.Stat("/");
    if (!root) {
        error = "damaged file system: no root folder" + FileSystem::CdioSays();
        return nullptr;
    }
    const uint32_t rootLsn = static_cast<uint32_t>(root->lsn);
    const uint32_t rootBytes = root->size;
    iso9660_stat_free(root);

    Lister lister(fileSystem, fd.get(), layout, image->m_sectorCount, image->m_files);
    if (!lister.Directory("/", "", rootLsn, rootBytes, 0, error))
        return nullptr;
    std::sort(image->m_files.begin(), image->m_files.end(),
              [](const DiscFile& a, const DiscFile& b) { return a.path < b.path; });
    image->m_fd = fd.release();
    return image;
}

DiscImage::~DiscImage()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<PackFile> DiscImage::OpenFile(const DiscFile& file) const
{
    return std::make_unique<DiscPackFile>(m_fd, LayoutOf(m_format), file);
}

} // namespace mivo
