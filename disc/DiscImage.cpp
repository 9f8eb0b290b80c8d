// Disc images. The sector format is told from the image's own sync pattern, header and
// volume descriptor; libcdio then reads the ISO 9660 file system, and the files' data is
// read with pread at the sectors libcdio's listing gives.
#include "DiscImage.h"

#include "CdioFileSystem.h"
#include "CueSheet.h"
#include "DiscPackFile.h"
#include "DiscText.h"
#include "FolderLister.h"
#include "Sectors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo {

namespace {

using namespace disc;

constexpr int64_t kPvdSector = 16;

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

    // Every file is opened as packs are: whatever a cue sheet names could be a pipe.
    OpenRefusal refusal;
    Fd fd(OpenRegularFile(dataPath, refusal));
    if (fd.get() < 0) {
        if (isCue)
            error = "cannot open the bin the cue sheet names (" + Printable(dataPath) + "): " + refusal.reason;
        else
            error = (refusal.notRegular ? "not a disc image: " : "cannot open: ") + refusal.reason;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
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

    CdioFileSystem fileSystem;
    // libcdio opens files by name: give it the file we have open, wherever its name now points.
    std::string procPath = "/proc/self/fd/" + std::to_string(fd.get());
    if (::access(procPath.c_str(), R_OK) != 0)
        procPath = dataPath;
    if (!fileSystem.Open(procPath, format, error))
        return nullptr;
    image->m_volumeId = fileSystem.VolumeId();
    iso9660_stat_t* root = fileSystem.Stat("/");
    if (!root) {
        error = "damaged file system: no root folder" + CdioFileSystem::CdioSays();
        return nullptr;
    }
    const uint32_t rootLsn = static_cast<uint32_t>(root->lsn);
    const uint32_t rootBytes = root->size;
    iso9660_stat_free(root);

    FolderLister lister(fileSystem, fd.get(), layout, image->m_sectorCount, image->m_files);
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
