// What the batch run tells the user about a pack it could not convert.
#pragma once

#include <QString>

namespace mivo {

struct ConvertResult;

// The "File Invalid" code of a failed conversion: the loader's 1..8 or a file error's
// 11..16; a picture that could not be built counts as unreadable (7).
int BatchErrorCode(const ConvertResult& result);

// Codes 11..16 stop the run.
inline bool IsFileErrorCode(int code)
{
    return code >= 11;
}

// "fileNotFound", "badPath", "diskFull", "hardIO", "accessDenied" or "otherFileError".
QString FileErrorWord(int code);

// The word, then a line with the file and the system's explanation.
QString FileErrorMessage(int code, const ConvertResult& result);

} // namespace mivo
