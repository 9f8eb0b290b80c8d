// Test helpers: the metadata of a written file as the libraries read it (libexif for the
// EXIF blocks of PNG and JPEG, libtiff for TIFF's directories, libxml2 for the XMP), and
// as ExifTool shows it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivo::test {

// Fields by "IFD0:Name" or "Exif:Name" (libexif's tag names): text without its NUL,
// numbers in decimal, rationals as a decimal with two places, UNDEFINED as its bytes.
using ExifFields = std::map<std::string, std::string>;

struct FileMetadata {
    bool read = false;
    bool hasExif = false;
    ExifFields exif;
    std::string xmp;  // the packet as stored
    double jfifDensity = 0; // JPEG: JFIF's dots per inch; 0 for an aspect ratio
    int64_t pngPixelsPerMetre = -1; // PNG: pHYs in metres; -1 without
};

// PNG: eXIf and the iTXt of keyword XML:com.adobe.xmp, counted only before the image
// data, as libpng reads them. JPEG: APP1 markers. TIFF: IFD0 and its EXIF directory.
FileMetadata ReadPngMetadata(const std::string& path);
FileMetadata ReadJpegMetadata(const std::string& path);
FileMetadata ReadTiffMetadata(const std::string& path);

// Every entry of IFD0 and of the EXIF directory of a block that starts "Exif\0\0", as
// libexif loads it, with nothing added of its own.
ExifFields ReadExifBlock(const std::vector<uint8_t>& block);

// The properties of the packet's rdf:Description by "prefix:Name", the prefix being
// the usual one for each standard namespace URI ("pcd" for ours); nullopt when libxml2
// finds the packet not well-formed.
std::optional<std::map<std::string, std::string>> ParseXmp(const std::string& packet);

// ExifTool's reading of a file (exiftool -j -G1 -n), by "Group:Tag", values as ExifTool's
// JSON has them (strings unquoted); nullopt when exiftool is not installed.
std::optional<std::map<std::string, std::string>> ExifToolReading(const std::string& path);

} // namespace mivo::test
