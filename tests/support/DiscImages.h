// Disc images for tests: ISO 9660 images made by xorriso from a folder, raw 2352-byte
// CD-ROM XA sectors wrapped around 2048-byte ones, and cue sheets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace mivo::testdisc {

inline constexpr int kUserBytes = 2048;
inline constexpr int kRawBytes = 2352;

// Runs xorriso (mkisofs emulation, no Rock Ridge or Joliet unless asked) on the folder.
// Returns false with error set when the tool fails or is missing.
bool MakeIso(const std::filesystem::path& folder, const std::filesystem::path& image, std::string& error,
             bool rockRidge = false);

enum class RawMode { Mode1, Mode2Form1 };

// Wraps whole 2048-byte sectors into raw sectors: sync pattern, header with the MSF
// address (LSN + 150 frames of lead-in) and mode, the XA subheader for Mode 2, the data,
// EDC and ECC.
std::vector<uint8_t> WrapSectors(std::span<const uint8_t> cooked, RawMode mode = RawMode::Mode2Form1);

// The EDC over the given bytes (CRC-32 of the CD-ROM standard, as stored little-endian).
uint32_t SectorEdc(std::span<const uint8_t> bytes);

// True when the raw sector's P and Q parity match its contents.
bool SectorEccMatches(std::span<const uint8_t, kRawBytes> sector);

// A one-track cue sheet naming bin (as written: relative names are read beside the cue).
std::string CueSheet(const std::string& bin, RawMode mode = RawMode::Mode2Form1);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

} // namespace mivo::testdisc
