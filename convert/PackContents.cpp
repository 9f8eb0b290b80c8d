// Reading the descriptors of a loaded pack.
#include "PackContents.h"

#include "PackLayout.h"

#include <cassert>
#include <memory>

namespace mivo {

// Describes a loaded pack level by level. ReadPackContents makes one entry per level, in ascending
// order, from the descriptors alone; MeasureLevels then decodes each of those entries and leaves
// in it either luma statistics or the problem that prevented them.
PackContents ReadPackContents(const PackLoaderState& state, int64_t fileLength)
{
    // Every descriptor lies in the front that any successful load has read.
    assert(state.m_pFileBuf && state.m_nFileBufSize >= DescriptorOffset(kLevel16Base) + kDescriptorSize);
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
            // An empty region (end equal to start) counts as out of order, while one ending
            // exactly at the file's length is not past the end.
            c.region.outOfOrder = end <= start;
            c.region.pastEnd = end > fileLength;
        }
        contents.levels.push_back(c);
    }
    return contents;
}

namespace {

// Keeps the first message only: one damaged level needs one line.
class FirstMessage final : public DecodeReporter {
public:
    void Report(std::string_view message) override
    {
        if (text.empty())
            text = message;
    }
    std::string text;
};

} // namespace

void MeasureLevels(PictureState& state, PackFile& file, PackContents& contents)
{
    // The opener only lends out the caller's file, which must therefore outlive the loop.
    const PackOpener reopen = [&file]() -> std::unique_ptr<PackFile> { return std::make_unique<BorrowedPackFile>(file); };
    for (LevelContents& c : contents.levels) {
        // BuildLevelPlanes takes the level from the state, so this is set before each call and
        // stays at the last level afterwards.
        state.m_nLevel = c.level;
        // A new reporter for each level keeps one level's message from being blamed on the next.
        FirstMessage reporter;
        LevelPlanes planes;
        const DecodeStatus status = BuildLevelPlanes(state, reopen, reporter, planes);
        if (status != DecodeStatus::Ok) {
            c.problem = DescribeDecodeStatus(status);
            continue;
        }
        // Damaged residuals can come with an Ok status, so the message has to be checked as well.
        if (!reporter.text.empty()) {
            c.problem = "damaged residual data (" + reporter.text + ")";
            continue;
        }
        c.luma = MeasureLuma(planes.planes, planes.size, planes.storedWidth, planes.storedHeight);
        c.measured = true;
    }
}

std::string_view OrientationMeaning(uint8_t orientation)
{
    // Only the low two bits count: 5 reads as 1.
    switch (orientation & 3) {
    case 0: return "as stored";
    case 1: return "turned 90 degrees anticlockwise";
    case 2: return "turned 180 degrees";
    default: return "turned 90 degrees clockwise";
    }
}

} // namespace mivo
