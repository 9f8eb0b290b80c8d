// The decode driver.
#include "DecodeDriver.h"

#include "DibImage.h"
#include "GrowBuffer.h"
#include "HuffmanResiduals.h"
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
    case DecodeStatus::DoublingSizesMismatch:
        return "internal error: the planes to double do not fit the size of the level";
    case DecodeStatus::ConversionSizesMismatch:
        return "internal error: the planes or the bitmap do not fit the size of the picture";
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

LevelDescriptor DescriptorOf(const PictureState& state, ResolutionLevel level)
{
    return {state.m_pFileBuf.get() + DescriptorOffset(level)};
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

    const RegionBounds region = ResidualRegionBounds(DescriptorOf(state, level), level);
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
    if (!InterpolatePlanes(source, LevelPlanesSize(level - 1), planes.get(), planesSize, size.width, size.height))
        return DecodeStatus::DoublingSizesMismatch;
    reporter.BeginLevel(level);
    AddHuffmanResiduals(state.m_pFileBuf.get() + region.start, region.end - region.start, planes.get(), planesSize,
                        size.width, size.height, reporter);
    done = true;
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus DecodeLevel(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter)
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

    const uint8_t orientation = DescriptorOf(state, level).Orientation();
    const auto [width, height] = LevelDisplayedSize(level, orientation);
    const int32_t stride = DibStride(width);
    const auto dibSize = static_cast<int32_t>(DibSize(width, height));

    GrowBuffer(state.m_pDib, state.m_nDibBufSize, dibSize);
    if (!ConvertYccToDib(planes, LevelPlanesSize(level), orientation, width, height, state.m_pDib.get(),
                         state.m_nDibBufSize, kDibPixelOffset, stride)) {
        // The buffer may have been grown for the new picture, so the old one is gone too.
        state.m_pDib.reset();
        state.m_nDibSize = 0;
        state.m_nWidth = 0;
        state.m_nHeight = 0;
        return DecodeStatus::ConversionSizesMismatch;
    }
    state.m_nOrientation = orientation;
    state.m_nWidth = width;
    state.m_nHeight = height;
    state.m_nDibSize = dibSize;
    return DecodeStatus::Ok;
}

} // namespace mivo
