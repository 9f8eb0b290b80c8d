// Where things lie in an image pack file, and the checked reads of its descriptors.
#pragma once

#include "ResolutionLevel.h"

#include <array>
#include <cassert>
#include <cstdint>

namespace mivo {

inline constexpr int32_t kSectorSize = 2048;

inline constexpr int32_t kSignatureOffset = 2048;
inline constexpr std::array<uint8_t, 8> kSignature = {0x50, 0x43, 0x44, 0x5F, 0x49, 0x50, 0x49, 0x00};

inline constexpr int32_t kDescriptorBase = 0xC00;
inline constexpr int32_t kDescriptorSize = 512;
inline constexpr int32_t kPresenceBytes = 16;
inline constexpr int32_t kOrientationByte = 2;

inline constexpr int32_t kBase16PlanesOffset = 0x2000;
inline constexpr int32_t kBase4PlanesOffset = 0xB800;
inline constexpr int32_t kBasePlanesOffset = 0x30000;
inline constexpr int32_t k4BaseRegionOffset = 0xC0000;

// The smallest file length that admits each stored level: the end of its planes.
inline constexpr int32_t kBase16MinLength = 0xB000;
inline constexpr int32_t kBase4MinLength = 0x2F800;
inline constexpr int32_t kBaseMinLength = 0xC0000;

static_assert(kBase16PlanesOffset + 192 * 128 * 3 / 2 == kBase16MinLength);
static_assert(kBase4PlanesOffset + 384 * 256 * 3 / 2 == kBase4MinLength);
static_assert(kBasePlanesOffset + 768 * 512 * 3 / 2 == kBaseMinLength);

constexpr int32_t DescriptorOffset(ResolutionLevel level)
{
    return kDescriptorBase + kDescriptorSize * level;
}
static_assert(DescriptorOffset(5) + kDescriptorSize <= kBase16PlanesOffset);

// Offset of a stored level's planes inside the pack; -1 for levels 4 and up.
constexpr int32_t StoredPlanesOffset(ResolutionLevel level)
{
    switch (level) {
    case 1: return kBase16PlanesOffset;
    case 2: return kBase4PlanesOffset;
    case 3: return kBasePlanesOffset;
    default: return -1;
    }
}

// Every descriptor lies inside the 45,056 bytes any successful load has read,
// so reading one from a loaded pack buffer needs no further check.
struct LevelDescriptor {
    const uint8_t* bytes; // kDescriptorSize bytes

    uint8_t Orientation() const { return bytes[kOrientationByte] & 3; }
    bool Present() const
    {
        for (int32_t i = 0; i < kPresenceBytes; ++i)
            if (bytes[i] != 0)
                return true;
        return false;
    }
    // Sector numbers are big-endian 16-bit, unsigned; returned as byte offsets.
    int32_t SectorAt(int32_t byte) const
    {
        assert(byte >= 0 && byte + 1 < kDescriptorSize);
        return (bytes[byte] * 256 + bytes[byte + 1]) * kSectorSize;
    }
};

// Where the residual data of level 4 or 5 lies in the pack, in bytes: [start, end).
// Taken from the descriptor as it stands; nothing says it lies inside the file.
struct RegionBounds {
    int32_t start;
    int32_t end;
};

// The descriptor bytes that hold the sector numbers: 4Base keeps only its end, for it
// always starts at k4BaseRegionOffset.
inline constexpr int32_t kRegionStartSectorByte = 3;
inline constexpr int32_t kRegionEndSectorByte = 5;
inline constexpr int32_t k4BaseEndSectorByte = 3;

inline RegionBounds ResidualRegionBounds(const LevelDescriptor& d, ResolutionLevel level)
{
    if (level == kLevel4Base)
        return {k4BaseRegionOffset, d.SectorAt(k4BaseEndSectorByte)};
    return {d.SectorAt(kRegionStartSectorByte), d.SectorAt(kRegionEndSectorByte)};
}

} // namespace mivo
