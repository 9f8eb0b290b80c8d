// The image pack loader.
#include "ImagePackLoader.h"

#include "GrowBuffer.h"
#include "PackLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace mivo {

int LoadImagePack(PackLoaderState& state, PackFile& file)
{
    const int64_t length = file.Length();
    if (length < 0)
        return kLoadShortRead;
    if (length < kBase16MinLength)
        return kLoadTooShort;
    if (length > std::numeric_limits<int32_t>::max())
        return kLoadTooLong;
    const auto len = static_cast<int32_t>(length);

    if (file.Seek(kSignatureOffset, SeekFrom::Current) != kSignatureOffset)
        return kLoadSeekFailed;
    std::array<uint8_t, 8> sig{};
    if (file.Read(sig.data(), 8) != 8)
        return kLoadNoSignature;
    if (!std::equal(sig.begin(), sig.begin() + 4, kSignature.begin()))
        return kLoadBadSignatureStart;
    if (!std::equal(sig.begin() + 4, sig.end(), kSignature.begin() + 4))
        return kLoadBadSignatureEnd;

    ResolutionLevel level = kLevelBase16;
    int32_t readSize = kBase16MinLength;
    if (len >= kBaseMinLength) {
        level = kLevelBase;
        readSize = kBaseMinLength;
    } else if (len >= kBase4MinLength) {
        level = kLevelBase4;
        readSize = kBase4MinLength;
    }
    state.m_nLevel = level;
    state.m_nMaxLevel = level;

    // Sized to the whole file so that residual regions can later be read to their own
    // offsets and the buffer keeps mirroring the file.
    GrowBuffer(state.m_pFileBuf, state.m_nFileBufSize, len);

    if (file.Seek(0, SeekFrom::Start) != 0 || file.Read(state.m_pFileBuf.get(), readSize) != readSize)
        return kLoadShortRead;

    state.m_b4BaseDone = false;
    state.m_b16BaseDone = false;

    if (state.m_nMaxLevel == kLevelBase) {
        for (ResolutionLevel higher : {kLevel4Base, kLevel16Base}) {
            const LevelDescriptor d{state.m_pFileBuf.get() + DescriptorOffset(higher)};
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
    case kLoadTooLong: return "file too long for an image pack (over 2 GiB)";
    default: return "unknown error";
    }
}

} // namespace mivo
