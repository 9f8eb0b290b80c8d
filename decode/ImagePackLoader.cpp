// The loader: file length and signature checks, the starting level, the front part read.
#include "ImagePackLoader.h"

#include "GrowBuffer.h"
#include "PackLayout.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace mivo {

// Loads the front of a pack in order: length, signature, starting level, buffer, read, highest
// level. Each step returns its own LoadError at once, and the state stays untouched until the
// signature has passed. The file's length alone decides the starting level and how many bytes are
// read, while the descriptors in those bytes decide how far above kLevelBase the maximum goes. The
// two text functions turn the returned code into a short message or a plain cause.
int LoadImagePack(PackLoaderState& state, PackFile& file)
{
    const int64_t length = file.Length();
    if (length < 0)
        return kLoadShortRead;
    if (length < kBase16MinLength)
        return kLoadTooShort;

    // The move is relative, so it lands on kSignatureOffset only when the file stands at position
    // 0; from elsewhere it returns kLoadSeekFailed.
    if (file.Seek(kSignatureOffset, SeekFrom::Current) != kSignatureOffset)
        return kLoadSeekFailed;
    std::array<uint8_t, 8> sig{};
    if (file.Read(sig.data(), 8) != 8)
        return kLoadNoSignature;
    // The halves are compared separately to give separate codes: 4 for a wrong byte among the
    // first four, 5 for one among the last four.
    if (!std::equal(sig.begin(), sig.begin() + 4, kSignature.begin()))
        return kLoadBadSignatureStart;
    if (!std::equal(sig.begin() + 4, sig.end(), kSignature.begin() + 4))
        return kLoadBadSignatureEnd;

    ResolutionLevel level = kLevelBase16;
    int32_t readSize = kBase16MinLength;
    if (length >= kBaseMinLength) {
        level = kLevelBase;
        readSize = kBaseMinLength;
    } else if (length >= kBase4MinLength) {
        level = kLevelBase4;
        readSize = kBase4MinLength;
    }
    // From here on the state changes, so a later kLoadNoMemory or kLoadShortRead returns with the
    // new levels already set.
    state.m_nLevel = level;
    state.m_nMaxLevel = level;

    // Only what is read now; a residual region grows the buffer when its level is built.
    if (!GrowBuffer(state.m_pFileBuf, state.m_nFileBufSize, readSize))
        return kLoadNoMemory;
    state.m_nFileLength = length;
    assert(state.m_nFileBufSize >= readSize);

    if (file.Seek(0, SeekFrom::Start) != 0 || file.Read(state.m_pFileBuf.get(), readSize) != readSize)
        return kLoadShortRead;

    state.m_b4BaseDone = false;
    state.m_b16BaseDone = false;

    if (state.m_nMaxLevel == kLevelBase) {
        for (ResolutionLevel higher : {kLevel4Base, kLevel16Base}) {
            const LevelDescriptor d{state.m_pFileBuf.get() + DescriptorOffset(higher)};
            // A gap ends the climb: with 4Base absent, the maximum stays kLevelBase even if 16Base
            // has a descriptor.
            if (!d.Present())
                break;
            ++state.m_nMaxLevel;
        }
    }
    return kLoadOk;
}

std::string FormatFileInvalid(int code)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, "File Invalid %d", code);
    return text;
}

std::string DescribeLoadError(int code)
{
    switch (code) {
    case kLoadOk: return "no error";
    case kLoadTooShort: return "not an image pack: file too short";
    case kLoadSeekFailed: return "cannot move to the signature";
    case kLoadNoSignature: return "not an image pack: file ends before the signature";
    case kLoadBadSignatureStart: return "not an image pack: signature missing";
    case kLoadBadSignatureEnd: return "not an image pack: signature damaged";
    case kLoadShortRead: return "the stored pictures cannot be read";
    case kLoadNoMemory: return "not enough memory for the pack";
    // Code 6 has no enumerator and ends up here.
    default: return "unknown error";
    }
}

} // namespace mivo
