// What an output file says about where its picture came from: the pack's information
// fields, cleaned, and the blocks that carry them (EXIF, XMP).
#pragma once

#include "FileError.h"
#include "OutputFile.h"
#include "ResolutionLevel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

enum class ColourTag;

// Two bytes read as major.minor.
struct VersionNumber {
    int major = 0;
    int minor = 0;
};

// Every string is valid UTF-8, trimmed; an empty one is absent, as is an unset number.
struct ImageMetadata {
    // The pack's own fields.
    std::optional<int64_t> scanTime;         // seconds since 1970, UTC
    std::optional<int64_t> modificationTime; // the same
    std::optional<int> medium;               // the medium code, 0..255
    std::string film;                        // the product type
    std::string scannerMake;
    std::string scannerModel;
    std::string firmwareVersion;
    std::string firmwareDate;
    std::string serialNumber;
    std::optional<double> pixelSize; // the scanner's, in micrometres (12.00)
    std::string workstation;
    std::string photofinisher;
    std::optional<VersionNumber> sceneBalanceRevision; // major.minor
    std::optional<int> sceneBalanceCommand; // 0..3, see SceneBalanceName
    std::optional<VersionNumber> specificationVersion;
    std::optional<VersionNumber> authoringRelease;

    // Of this output. They go along with the fields above and are not metadata alone,
    // so that a pack without any writes files without any.
    std::string sourcePack;     // the pack's name
    std::string sourceDisc;     // the disc image it was read from
    std::string sourceDiscPath; // its path inside that image
    std::string software;       // "Mivo VERSION", see SoftwareName
    ResolutionLevel level = 0;  // the level written, which scales the pixel size

    // True when none of the pack's own fields is present.
    bool Blank() const;
};

// "Mivo" and this build's version.
std::string SoftwareName();

// "colour negative" ... "synthetic image"; empty for a code without a meaning.
std::string_view MediumName(int code);
// "neutral and colour balance on" ... "colour balance only"; empty for other codes.
std::string_view SceneBalanceName(int code);
// Film scanners (1) for film, reflection print scanners (2) for prints, as EXIF's
// FileSource has them; nullopt for a synthetic image or an unknown code.
std::optional<int> FileSourceFor(int medium);

// Pixels per inch as an exact fraction: 25400 / the pixel size at 16Base, halved for each
// level below. nullopt without a pixel size or a level.
struct Resolution {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
    double PerInch() const { return static_cast<double>(numerator) / denominator; }
};
std::optional<Resolution> LevelResolution(const ImageMetadata& metadata);

// "1994:06:15 12:34:56", as EXIF writes times; "1994-06-15T12:34:56Z", as XMP does.
// Empty outside the years 1970..9999.
std::string ExifTime(int64_t secondsSince1970);
std::string XmpTime(int64_t secondsSince1970);

// What an EXIF ASCII field may hold: printable ASCII, with '?' for each other character.
std::string ExifAscii(std::string_view utf8);
// Text and attribute content for XML 1.0: the five specials as entities, malformed UTF-8
// and the characters XML forbids or that are controls as U+FFFD.
std::string XmlText(std::string_view utf8);

// The XMP packet: inside its xpacket wrapper for a file, bare (an x:xmpmeta element)
// for a sidecar. Empty for blank metadata.
std::string XmpPacket(const ImageMetadata& metadata, bool wrapped = true);

// A JPEG's EXIF also says how its picture is compressed: its size and components.
struct JpegExif {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The EXIF block as a JPEG's APP1 holds it: "Exif\0\0" and the TIFF structure (a PNG's
// eXIf holds the structure alone). ColorSpace follows the tag. Empty for blank metadata
// or when libexif fails.
std::vector<uint8_t> ExifBlock(const ImageMetadata& metadata, ColourTag tag, const JpegExif* jpeg = nullptr);
inline constexpr size_t kExifHeaderSize = 6;

// The packet, bare, into out, committed; for blank metadata nothing is written and out
// is left uncommitted (its temporary goes with it).
[[nodiscard]] bool WriteXmpSidecar(OutputFile& out, const ImageMetadata& metadata, FileError& error);

// The metadata when there is any to write, else null.
inline const ImageMetadata* PresentMetadata(const ImageMetadata* metadata)
{
    return metadata && !metadata->Blank() ? metadata : nullptr;
}

} // namespace mivo
