// Builds the picture of any level 1 to 5 of a loaded pack: reads residual regions on
// demand, doubles, adds residuals, converts. The document and the converter both use it.
#pragma once

#include "DecodeReporter.h"
#include "ImagePackLoader.h"
#include "PackFile.h"

#include <functional>
#include <memory>
#include <string>

namespace mivo {

// The loader state plus what a decoded picture needs: the cached planes of the higher
// levels and the current DibImage. All buffers only grow and are never zeroed.
struct PictureState : PackLoaderState {
    std::unique_ptr<uint8_t[]> m_p4BasePlanes;  // LevelPlanesSize(4) once allocated
    std::unique_ptr<uint8_t[]> m_p16BasePlanes; // LevelPlanesSize(5) once allocated
    std::unique_ptr<uint8_t[]> m_pDib;
    int32_t m_nDibBufSize = 0;
    int32_t m_nDibSize = 0;
    int32_t m_nWidth = 0; // after orientation
    int32_t m_nHeight = 0;
    uint8_t m_nOrientation = 0;

    void FreeAll();
};

enum class [[nodiscard]] DecodeStatus {
    Ok,
    BadLevel,          // outside 1..m_nMaxLevel, or nothing loaded
    ReopenFailed,      // the pack could not be opened again for its residual region
    RegionOutOfOrder,  // the residual region ends before it starts
    RegionPastEnd,     // the residual region lies past the end of the file
    RegionReadFailed,  // fewer bytes of the region arrived than the file holds
    OutOfMemory,       // a buffer for the level could not be allocated
    // A stage refused sizes that do not fit together: a mistake of ours, not of the pack.
    DoublingSizesMismatch,
    ConversionSizesMismatch, // the picture is dropped: m_pDib is null afterwards
};

std::string DescribeDecodeStatus(DecodeStatus status);

// Opens the pack again to read a residual region from it; null when it cannot.
using PackOpener = std::function<std::unique_ptr<PackFile>()>;

// The planes of one level as built, and the picture size they give.
struct LevelPlanes {
    const uint8_t* planes = nullptr; // owned by the state
    int32_t size = 0;
    uint8_t orientation = 0;
    int32_t storedWidth = 0;
    int32_t storedHeight = 0;
    int32_t width = 0; // after orientation
    int32_t height = 0;
};

// Builds the planes of state.m_nLevel as DecodeLevel does, without converting them; the
// bitmap fields stay as they are.
[[nodiscard]] DecodeStatus BuildLevelPlanes(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter,
                              LevelPlanes& out);

// Builds the DibImage of state.m_nLevel. Levels 4 and 5 read their residual region
// through `reopen` the first time they are built for a pack and keep their planes;
// level 5 builds level 4 first when needed. On a status other than Ok the previous
// picture stays and its fields are unchanged; only region bytes in the pack buffer, and
// the level 4 planes built on the way to level 5, may have changed. Huffman problems
// are reported through `reporter` and still give Ok, with the planes as they stand, and
// that level is not decoded again for this pack. ConversionSizesMismatch is the one
// exception to the rule above: it leaves no picture.
[[nodiscard]] DecodeStatus DecodeLevel(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter);

} // namespace mivo
