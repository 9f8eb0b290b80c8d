// A CD-ROM image read in place: an ISO 9660 image of 2048-byte sectors, raw 2352-byte
// sectors (Mode 1, or CD-ROM XA Mode 2 Form 1), or a cue sheet with its bin.
// libcdio reads the file system; the files' bytes are then read straight from the image.
#pragma once

#include "PackFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mivo {

struct DiscFile {
    std::string path; // relative, '/'-separated, as on the disc, without the ";1" version
    uint64_t size = 0;
    uint32_t firstSector = 0; // logical sector of the file's data
};

// How the image stores each 2048-byte sector.
enum class SectorFormat { Cooked2048, RawMode1, RawMode2Form1 };

class DiscImage {
public:
    // path ends in .cue: the cue sheet's first track (a data track) names the bin. Anything
    // else is taken as an image file whose sector format is told from its contents. Returns
    // null with error set to one line saying what is wrong (without the path).
    static std::unique_ptr<DiscImage> Open(const std::string& path, std::string& error);
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    // Every regular file on the disc, sorted by path.
    const std::vector<DiscFile>& Files() const { return m_files; }
    SectorFormat Format() const { return m_format; }
    const std::string& VolumeId() const { return m_volumeId; }

    // Reads one of Files() from the image. The returned file may be used on any thread,
    // alongside others, and must not outlive the image.
    std::unique_ptr<PackFile> OpenFile(const DiscFile& file) const;

private:
    DiscImage() = default;

    int m_fd = -1;
    SectorFormat m_format = SectorFormat::Cooked2048;
    int64_t m_sectorCount = 0;
    std::string m_volumeId;
    std::vector<DiscFile> m_files;
};

const char* DescribeSectorFormat(SectorFormat format);

} // namespace mivo
