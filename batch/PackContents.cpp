// Reading the descriptors of a loaded pack.
#include "PackContents.h"

#include "PackLayout.h"

namespace mivo {

// Turns the descriptors of a loaded pack into a plain list, one entry per level up to the highest
// the pack holds. They come from the buffer that loading left in the state, so the state must be
// loaded first; of the file itself only the length is used. Region bounds that make no sense are
// flagged, not rejected, so a damaged pack can still be described.
PackContents ReadPackContents(const PackLoaderState& state, int64_t fileLength)
{
    PackContents contents;
    contents.fileLength = fileLength;
    for (ResolutionLevel level = kLevelBase16; level <= state.m_nMaxLevel; ++level) {
        const LevelDescriptor d{state.m_pFileBuf.get() + DescriptorOffset(level)};
        LevelContents c;
        c.level = level;
        c.orientation = d.Orientation();
        const LevelSize displayed = LevelDisplayedSize(level, c.orientation);
        c.width = displayed.width;
        c.height = displayed.height;
        if (level >= kLevel4Base) {
            const auto [start, end] = ResidualRegionBounds(d, level);
            c.hasRegion = true;
            c.region.firstSector = start / kSectorSize;
            c.region.endSector = end / kSectorSize;
            // An empty region, with end equal to start, counts as out of order too.
            c.region.outOfOrder = end <= start;
            c.region.pastEnd = end > fileLength;
        }
        contents.levels.push_back(c);
    }
    return contents;
}

std::string_view OrientationMeaning(uint8_t orientation)
{
    switch (orientation & 3) {
    case 0: return "as stored";
    case 1: return "turned 90 degrees anticlockwise";
    case 2: return "turned 180 degrees";
    default: return "turned 90 degrees clockwise";
    }
}

} // namespace mivo
