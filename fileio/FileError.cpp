// errno to batch file error codes.
#include "FileError.h"

#include "ImagePackLoader.h"

#include <cerrno>
#include <cstring>

namespace mivo {

std::string FileError::Describe() const
{
    return cause + " (" + FormatFileInvalid(code) + ")";
}

FileError MakeFileError(int errnoValue, FileAccess access)
{
    FileError error;
    error.cause = errnoValue == 0 ? "the disk is full" : std::strerror(errnoValue);
    switch (errnoValue) {
    case 0:
    case ENOSPC:
    case EDQUOT:
    case EFBIG: error.code = kDiskFull; break;
    // A file being created needs only its folder, so a missing entry is a missing folder.
    case ENOENT: error.code = access == FileAccess::Reading ? kFileNotFound : kBadPath; break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: error.code = kBadPath; break;
    case EIO: error.code = kHardIO; break;
    case EACCES:
    case EPERM:
    case EROFS: error.code = kAccessDenied; break;
    default: error.code = kOtherFileError; break;
    }
    return error;
}

} // namespace mivo
