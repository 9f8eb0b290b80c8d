// Codes and texts of the batch run's failures.
#include "ConversionMessages.h"

#include "FileError.h"
#include "ImagePackLoader.h"
#include "PackConverter.h"

#include <QFile>

namespace mivo {

// A failure without a code of its own gets kLoadShortRead, so ConvertFiles has a nonzero code to
// show and to test with IsFileErrorCode.
int BatchErrorCode(const ConvertResult& result)
{
    return result.code != 0 ? result.code : kLoadShortRead;
}

QString FileErrorWord(int code)
{
    switch (code) {
    case kFileNotFound: return QStringLiteral("fileNotFound");
    case kBadPath: return QStringLiteral("badPath");
    case kDiskFull: return QStringLiteral("diskFull");
    case kHardIO: return QStringLiteral("hardIO");
    case kAccessDenied: return QStringLiteral("accessDenied");
    default: return QStringLiteral("otherFileError");
    }
}

QString FileErrorMessage(int code, const ConvertResult& result)
{
    // The path is bytes in the file system's encoding and the cause is text in the locale's, so
    // each has its own decoding.
    const QString file =
        QFile::decodeName(QByteArray(result.failedFile.data(), static_cast<qsizetype>(result.failedFile.size())));
    const QString cause = QString::fromLocal8Bit(result.systemCause);
    return FileErrorWord(code) + u'\n' + file + QStringLiteral(": ") + cause;
}

} // namespace mivo
