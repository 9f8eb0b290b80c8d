// The decode driver.
#include "DecodeDriver.h"

#include "DibImage.h"
#include "GrowBuffer.h"
#include "PackLayout.h"
#include "PlaneDoubling.h"
#include "YccToDib.h"

#include <algorithm>

namespace mivo {

void PictureState::FreeAll()
{
    m_pFileBuf.reset();
    m_p4BasePlanes.reset();
    m_p16BasePlanes.reset();
    m_pDib.reset();
}

std::string DescribeDecodeStatus(DecodeStatus status)
{
    switch (status) {
    case DecodeStatus::Ok: return "no error";
    case DecodeStatus::BadLevel: return "the pack does not offer that level";
    case DecodeStatus::ReopenFailed: return "the pack cannot be opened again to read its residual data";
    case DecodeStatus::RegionOutOfOrder: return "the residual region of the level ends before it starts";
    case DecodeStatus::RegionPastEnd: return "the residual region of the level lies past the end of the file";
    case DecodeStatus::RegionReadFailed: return "the residual region of the level cannot be read";
    }
    return "unknown error";
}

namespace {

// Reads [start, end) of the pack into the pack buffer at the same offset.
DecodeStatus ReadRegion(PictureState& state, int32_t start, int32_t end, const PackOpener& reopen)
{
    if (end <= start)
        return DecodeStatus::RegionOutOfOrder;
    if (end > state.m_nFileBufSize)
        return DecodeStatus::RegionPastEnd;
    std::unique_ptr<PackFile> file = reopen ? reopen() : nullptr;
    if (!file)
        return DecodeStatus::ReopenFailed;
    const int64_t length = file->Length();
    if (length >= 0 && end > length)
        return DecodeStatus::RegionPastEnd;
    if (file->Seek(start, SeekFrom::Start) != start)
        return DecodeStatus::RegionReadFailed;
    if (file->Read(state.m_pFileBuf.get() + start, end - start) != end - start)
        return DecodeStatus::RegionReadFailed;
    return DecodeStatus::Ok;
}

struct Region {
    int32_t start;
    int32_t end;
};

Region ResidualRegion(const PictureState& state, ResolutionLevel level)
{
    const LevelDescriptor d{state.m_pFileBuf.get() + DescriptorOffset(level)};
    if (level == kLevel4Base)
        return {k4BaseRegionOffset, d.SectorAt(3)};
    return {d.SectorAt(3), d.SectorAt(5)};
}

// Makes the planes of level 4 or 5 current, building them once per pack.
DecodeStatus BuildHigherLevel(PictureState& state, ResolutionLevel level, const PackOpener& reopen,
                              DecodeReporter& reporter)
{
    bool& done = level == kLevel4Base ? state.m_b4BaseDone : state.m_b16BaseDone;
    std::unique_ptr<uint8_t[]>& planes = level == kLevel4Base ? state.m_p4BasePlanes : state.m_p16BasePlanes;
    if (done && planes)
        return DecodeStatus::Ok;
    if (level == kLevel16Base && !(state.m_b4BaseDone && state.m_p4BasePlanes)) {
        const DecodeStatus lower = BuildHigherLevel(state, kLevel4Base, reopen, reporter);
        if (lower != DecodeStatus::Ok)
            return lower;
    }

    const Region region = ResidualRegion(state, level);
    if (!done) {
        const DecodeStatus read = ReadRegion(state, region.start, region.end, reopen);
        if (read != DecodeStatus::Ok)
            return read;
    }

    const LevelSize size = LevelStoredSize(level);
    const int32_t planesSize = LevelPlanesSize(level);
    if (!planes)
        planes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(planesSize));
    const uint8_t* source = level == kLevel4Base ? state.m_pFileBuf.get() + kBasePlanesOffset
                                                 : state.m_p4BasePlanes.get();
    InterpolatePlanes(source, LevelPlanesSize(level - 1), planes.get(), planesSize, size.width, size.height);
    reporter.BeginLevel(level);
    AddHuffmanResiduals(state.m_pFileBuf.get() + region.start, region.end - region.start, planes.get(), planesSize,
                        size.width, size.height, reporter);
    done = true;
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus BuildLevelPlanes(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter,
                              LevelPlanes& out)
{
    const ResolutionLevel level = state.m_nLevel;
    if (!state.m_pFileBuf || level < 1 || level > state.m_nMaxLevel || level > kHighestSelectableLevel)
        return DecodeStatus::BadLevel;

    const uint8_t* planes = nullptr;
    if (level <= kLevelBase) {
        planes = state.m_pFileBuf.get() + StoredPlanesOffset(level);
    } else {
        const DecodeStatus built = BuildHigherLevel(state, level, reopen, reporter);
        if (built != DecodeStatus::Ok)
            return built;
        planes = level == kLevel4Base ? state.m_p4BasePlanes.get() : state.m_p16BasePlanes.get();
    }

    const uint8_t orientation = LevelDescriptor{state.m_pFileBuf.get() + DescriptorOffset(level)}.Orientation();
    const LevelSize stored = LevelStoredSize(level);
    const bool turned = (orientation & 1) != 0;
    out.planes = planes;
    out.size = LevelPlanesSize(level);
    out.orientation = orientation;
    out.storedWidth = stored.width;
    out.storedHeight = stored.height;
    out.width = turned ? stored.height : stored.width;
    out.height = turned ? stored.width : stored.height;
    return DecodeStatus::Ok;
}

DecodeStatus DecodeLevel(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter)
{
    LevelPlanes level;
    const DecodeStatus built = BuildLevelPlanes(state, reopen, reporter, level);
    if (built != DecodeStatus::Ok)
        return built;

    const int32_t stride = DibStride(level.width);
    const auto dibSize = static_cast<int32_t>(DibSize(level.width, level.height));
    GrowBuffer(state.m_pDib, state.m_nDibBufSize, dibSize);
    ConvertYccToDib(level.planes, level.size, level.orientation, level.width, level.height, state.m_pDib.get(),
                    state.m_nDibBufSize, kDibPixelOffset, stride);
    state.m_nOrientation = level.orientation;
    state.m_nWidth = level.width;
    state.m_nHeight = level.height;
    state.m_nDibSize = dibSize;
    return DecodeStatus::Ok;
}

} // namespace mivo
