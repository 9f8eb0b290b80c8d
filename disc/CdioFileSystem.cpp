/*
 * Opens a disc image through libcdio and answers queries on its volume name, entries and folder
 * listings. Open takes one of two routes: cooked 2048-byte sectors go to the image reader and set
 * m_iso, raw formats go through a temporary cue sheet and set m_cdio. The queries choose their
 * libcdio call by testing m_iso, so they need an Open that returned true. Messages from libcdio
 * wait in a thread-local string until CdioSays adds them to an error line.
 */
#include "CdioFileSystem.h"

#include "DiscText.h"
#include "Sectors.h"

#include <cdio/logging.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdlib.h>

namespace mivo::disc {

namespace {

thread_local std::string t_cdioMessage;

void QuietCdioLog(cdio_log_level_t level, const char message[])
{
    // Levels below a warning are dropped, and a later message replaces the earlier one.
    if (level >= CDIO_LOG_WARN && message)
        t_cdioMessage = message;
}

} // namespace

void InstallCdioLog()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(QuietCdioLog); });
}

// A failed Open may leave a handle or the folder behind; both are released here.
CdioFileSystem::~CdioFileSystem()
{
    if (m_iso)
        iso9660_close(m_iso);
    if (m_cdio)
        cdio_destroy(m_cdio);
    RemoveFolder();
}

void CdioFileSystem::RemoveFolder()
{
    if (!m_dir.empty()) {
        std::error_code ignored;
        // Deletes the disc.bin link itself, not the image it points at.
        std::filesystem::remove_all(m_dir, ignored);
        // With the name emptied, the destructor's call after a successful Open does nothing.
        m_dir.clear();
    }
}

bool CdioFileSystem::Open(const std::string& dataPath, SectorFormat format, std::string& error)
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
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!::mkdtemp(pattern.data())) {
        error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
        return false;
    }
    m_dir = pattern;
    std::error_code ec;
    // A relative link target would be resolved from the temporary folder, hence the absolute path.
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
        // The inner block closes the stream, so the text has left its buffer before libcdio opens
        // the sheet.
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

std::string CdioFileSystem::VolumeId() const
{
    iso9660_pvd_t pvd{};
    if (!(m_iso ? iso9660_ifs_read_pvd(m_iso, &pvd) : iso9660_fs_read_pvd(m_cdio, &pvd)))
        return {};
    char* id = iso9660_get_volume_id(&pvd);
    if (!id)
        return {};
    std::string s = id;
    // The string was allocated by libcdio and belongs to the caller, so it is copied first and
    // then freed.
    free(id);
    return s;
}

iso9660_stat_t* CdioFileSystem::Stat(const char* path) const
{
    return m_iso ? iso9660_ifs_stat(m_iso, path) : iso9660_fs_stat(m_cdio, path);
}

CdioList_t* CdioFileSystem::ReadDir(const char* path) const
{
    t_cdioMessage.clear();
    return m_iso ? iso9660_ifs_readdir(m_iso, path) : iso9660_fs_readdir(m_cdio, path);
}

std::string CdioFileSystem::CdioSays()
{
    return t_cdioMessage.empty() ? std::string() : " (" + Printable(TrimSpace(t_cdioMessage)) + ")";
}

StatList::~StatList()
{
    if (list)
        iso9660_filelist_free(list);
}

} // namespace mivo::disc
