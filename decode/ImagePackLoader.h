// Validates an image pack, picks its starting and highest level, and reads its front part.
#pragma once

#include "PackFile.h"
#include "ResolutionLevel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mivo {

// Loader error codes; the owner shows them as "File Invalid %d".
enum LoadError : int {
    kLoadOk = 0,
    kLoadTooShort = 1,
    kLoadSeekFailed = 2,
    kLoadNoSignature = 3,
    kLoadBadSignatureStart = 4,
    kLoadBadSignatureEnd = 5,
    kLoadShortRead = 7,
    // Our own: no memory for the pack buffer.
    kLoadNoMemory = 8,
};

// The state the loader reads and writes. The document and every conversion worker
// each own one.
struct PackLoaderState {
    // Byte i mirrors byte i of the file, for the bytes that are needed: the stored
    // levels from the load on, a residual region while its level is first built. It
    // grows only as far as those bytes need (the descriptors address at most 65,535
    // sectors), never to the file length, so a huge or sparse file costs no more than a
    // normal one.
    std::unique_ptr<uint8_t[]> m_pFileBuf;
    int32_t m_nFileBufSize = 0; // capacity of m_pFileBuf
    int64_t m_nFileLength = 0;  // length of the loaded file
    ResolutionLevel m_nLevel = 0;
    ResolutionLevel m_nMaxLevel = 0;
    bool m_b4BaseDone = false;
    bool m_b16BaseDone = false;
};

// Runs on a file positioned at its start; returns a LoadError code.
[[nodiscard]] int LoadImagePack(PackLoaderState& state, PackFile& file);

// "File Invalid %d" with the code.
std::string FormatFileInvalid(int code);

// The cause of a loader code in plain words ("not an image pack: signature missing").
std::string DescribeLoadError(int code);

} // namespace mivo
