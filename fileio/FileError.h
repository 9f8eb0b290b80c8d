// File errors of a conversion, as the batch codes 11 to 16 and a cause in plain words.
#pragma once

#include <string>

namespace mivo {

enum FileErrorCode : int {
    kFileNotFound = 11,
    kBadPath = 12,
    kDiskFull = 13,
    kHardIO = 14,
    kAccessDenied = 15,
    kOtherFileError = 16,
};

struct FileError {
    int code = 0; // 0: no error
    std::string cause;

    // "cause (File Invalid code)"
    std::string Describe() const;
};

enum class FileAccess { Reading, Creating };

// errnoValue 0 stands for a write that stored fewer bytes than asked.
FileError MakeFileError(int errnoValue, FileAccess access);

} // namespace mivo
