// Builds a level's picture from the pack: residual region, doubling, residuals, conversion.
#include "DecodeDriver.h"

#include "DibImage.h"
#include "FreshBuffers.h"
#include "GrowBuffer.h"
#include "HuffmanResiduals.h"
#include "PackLayout.h"
#include "PlaneDoubling.h"
#include "YccToDib.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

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
    case DecodeStatus::OutOfMemory: return "not enough memory for the level";
    case DecodeStatus::DoublingSizesMismatch:
        return "internal error: the planes to double do not fit the size of the level";
    case DecodeStatus::ConversionSizesMismatch:
        return "internal error: the planes or the bitmap do not fit the size of the picture";
    }
    return "unknown error";
}

namespace {

// Reads [start, end) of the pack into the pack buffer at the same offset, growing the
// buffer that far (and no further) first.
DecodeStatus ReadRegion(PictureState& state, int32_t start, int32_t end, const PackOpener& reopen)
{
    if (end <= start)
        return DecodeStatus::RegionOutOfOrder;
    if (end > state.m_nFileLength)
        return DecodeStatus::RegionPastEnd;
    std::unique_ptr<PackFile> file = reopen ? reopen() : nullptr;
    if (!file)
        return DecodeStatus::ReopenFailed;
    const int64_t length = file->Length();
    if (length >= 0 && end > length)
        return DecodeStatus::RegionPastEnd;
    if (!GrowBuffer(state.m_pFileBuf, state.m_nFileBufSize, end, state.m_nFileBufSize))
        return DecodeStatus::OutOfMemory;
    assert(state.m_nFileBufSize >= end);
    if (file->Seek(start, SeekFrom::Start) != start)
        return DecodeStatus::RegionReadFailed;
    if (file->Read(state.m_pFileBuf.get() + start, end - start) != end - start)
        return DecodeStatus::RegionReadFailed;
    return DecodeStatus::Ok;
}

// A level is built once per pack, so its region's bytes are spent once its residuals
// are added. Dropping them, the stored levels kept, means that a pack whose descriptors
// claim a region of 128 MiB never holds it while the picture is converted, nor while
// the next region is read.
void ReleaseRegion(PictureState& state)
{
    if (state.m_nFileBufSize <= kBaseMinLength)
        return;
    std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[kBaseMinLength]);
    if (!stored)
        return; // keeping the larger buffer is no fault
    std::memcpy(stored.get(), state.m_pFileBuf.get(), kBaseMinLength);
    state.m_pFileBuf = std::move(stored);
    state.m_nFileBufSize = kBaseMinLength;
}

LevelDescriptor DescriptorOf(const PictureState& state, ResolutionLevel level)
{
    assert(state.m_pFileBuf && state.m_nFileBufSize >= DescriptorOffset(level) + kDescriptorSize);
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
    // Read even when the level was built before and only its planes are gone: the
    // region's bytes were dropped once spent.
    const DecodeStatus read = ReadRegion(state, region.start, region.end, reopen);
    if (read != DecodeStatus::Ok)
        return read;

    const LevelSize size = LevelStoredSize(level);
    const int32_t planesSize = LevelPlanesSize(level);
    if (!planes) {
        planes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(planesSize));
        AdviseFreshBuffer(planes.get(), static_cast<size_t>(planesSize));
    }
    // 4Base doubles the Base planes in the pack buffer, which every load of a pack that
    // offers 4Base has filled; 16Base doubles the 4Base planes built above.
    assert(level == kLevel16Base || state.m_nFileBufSize >= kBasePlanesOffset + LevelPlanesSize(kLevelBase));
    assert(level == kLevel4Base || state.m_p4BasePlanes);
    assert(region.end <= state.m_nFileBufSize);
    const uint8_t* source = level == kLevel4Base ? state.m_pFileBuf.get() + kBasePlanesOffset
                                                 : state.m_p4BasePlanes.get();
    if (!InterpolatePlanes(source, LevelPlanesSize(level - 1), planes.get(), planesSize, size.width, size.height))
        return DecodeStatus::DoublingSizesMismatch;
    reporter.BeginLevel(level);
    AddHuffmanResiduals(state.m_pFileBuf.get() + region.start, region.end - region.start, planes.get(), planesSize,
                        size.width, size.height, reporter);
    done = true;
    ReleaseRegion(state);
    return DecodeStatus::Ok;
}

DecodeStatus BuildPlanesOrThrow(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter,
                                LevelPlanes& out)
{
    const ResolutionLevel level = state.m_nLevel;
    if (!state.m_pFileBuf || level < 1 || level > state.m_nMaxLevel || level > kHighestSelectableLevel)
        return DecodeStatus::BadLevel;

    const uint8_t* planes = nullptr;
    if (level <= kLevelBase) {
        // The load read the front of the pack up to the end of its highest stored level.
        assert(state.m_nFileBufSize >= StoredPlanesOffset(level) + LevelPlanesSize(level));
        planes = state.m_pFileBuf.get() + StoredPlanesOffset(level);
    } else {
        const DecodeStatus built = BuildHigherLevel(state, level, reopen, reporter);
        if (built != DecodeStatus::Ok)
            return built;
        planes = level == kLevel4Base ? state.m_p4BasePlanes.get() : state.m_p16BasePlanes.get();
    }

    const uint8_t orientation = DescriptorOf(state, level).Orientation();
    const LevelSize stored = LevelStoredSize(level);
    const auto [width, height] = LevelDisplayedSize(level, orientation);
    out.planes = planes;
    out.size = LevelPlanesSize(level);
    out.orientation = orientation;
    out.storedWidth = stored.width;
    out.storedHeight = stored.height;
    out.width = width;
    out.height = height;
    return DecodeStatus::Ok;
}

DecodeStatus DecodeLevelOrThrow(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter)
{
    LevelPlanes level;
    const DecodeStatus built = BuildPlanesOrThrow(state, reopen, reporter, level);
    if (built != DecodeStatus::Ok)
        return built;
    const int32_t width = level.width;
    const int32_t height = level.height;
    const int32_t stride = DibStride(width);
    const auto dibSize = static_cast<int32_t>(DibSize(width, height));

    // The new bitmap buffer is allocated before the old one goes, so that a failure
    // leaves the previous picture.
    if (!GrowBuffer(state.m_pDib, state.m_nDibBufSize, dibSize))
        return DecodeStatus::OutOfMemory;
    if (!ConvertYccToDib(level.planes, level.size, level.orientation, width, height, state.m_pDib.get(),
                         state.m_nDibBufSize, kDibPixelOffset, stride)) {
        // The buffer may have been grown for the new picture, so the old one is gone too.
        state.m_pDib.reset();
        state.m_nDibSize = 0;
        state.m_nWidth = 0;
        state.m_nHeight = 0;
        return DecodeStatus::ConversionSizesMismatch;
    }
    state.m_nOrientation = level.orientation;
    state.m_nWidth = width;
    state.m_nHeight = height;
    state.m_nDibSize = dibSize;
    return DecodeStatus::Ok;
}

} // namespace

DecodeStatus DecodeLevel(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter)
{
    // The planes and the decoder's lookup tables are allocated as usual; running out of
    // memory there is a status for this pack like any other.
    try {
        return DecodeLevelOrThrow(state, reopen, reporter);
    } catch (const std::bad_alloc&) {
        return DecodeStatus::OutOfMemory;
    }
}

DecodeStatus BuildLevelPlanes(PictureState& state, const PackOpener& reopen, DecodeReporter& reporter,
                              LevelPlanes& out)
{
    try {
        return BuildPlanesOrThrow(state, reopen, reporter, out);
    } catch (const std::bad_alloc&) {
        return DecodeStatus::OutOfMemory;
    }
}

} // namespace mivo
