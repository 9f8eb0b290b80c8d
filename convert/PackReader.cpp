// Opening and loading a pack.
#include "PackReader.h"

#include "FileError.h"

#include <algorithm>
#include <cerrno>

namespace mivo {

namespace {

// The first bytes of a file, shown to the loader as if they were all of it, so that it
// picks its level and read size from them.
class FrontOfFile final : public PackFile {
public:
    FrontOfFile(PackFile& file, int64_t length) : m_file(file), m_length(length) {}
    int64_t Length() override
    {
        const int64_t real = m_file.Length();
        return real < 0 ? real : std::min(real, m_length);
    }
    int64_t Seek(int64_t offset, SeekFrom from) override { return m_file.Seek(offset, from); }
    int64_t Read(uint8_t* dest, int64_t count) override { return m_file.Read(dest, count); }

private:
    PackFile& m_file;
    int64_t m_length;
};

// Keeps the system's error of the first read or move that fails, so that a disc that
// cannot be read is told from a pack that is too short.
class ErrorKeepingFile final : public PackFile {
public:
    explicit ErrorKeepingFile(PackFile& file) : m_file(file) {}
    int64_t Length() override { return m_file.Length(); }
    int64_t Seek(int64_t offset, SeekFrom from) override { return Keep(m_file.Seek(offset, from)); }
    int64_t Read(uint8_t* dest, int64_t count) override { return Keep(m_file.Read(dest, count)); }
    int Errno() const { return m_errno; }

private:
    int64_t Keep(int64_t result)
    {
        if (result < 0 && m_errno == 0)
            m_errno = errno;
        return result;
    }
    PackFile& m_file;
    int m_errno = 0;
};

} // namespace

std::unique_ptr<PackFile> OpenPack(const std::string& path, PackLoaderState& state, int64_t neededLength,
                                   std::string& error)
{
    PackOpenError detail;
    std::unique_ptr<PackFile> file = OpenPack(path, state, neededLength, detail);
    if (!file)
        error = std::move(detail.text);
    return file;
}

std::unique_ptr<PackFile> OpenPack(const std::string& path, PackLoaderState& state, int64_t neededLength,
                                   PackOpenError& error)
{
    std::string openError;
    errno = 0;
    std::unique_ptr<DiskPackFile> file = DiskPackFile::Open(path, &openError);
    if (!file) {
        // errno stays 0 when the path names a folder: that is not a pack either.
        FileError fileError = MakeFileError(errno, FileAccess::Reading);
        if (errno == 0)
            fileError.code = kOtherFileError;
        fileError.cause = "cannot open: " + openError;
        error.code = fileError.code;
        error.text = fileError.Describe();
        error.systemCause = openError;
        return nullptr;
    }
    if (!LoadOpenPack(*file, state, neededLength, error))
        return nullptr;
    return file;
}

bool LoadOpenPack(PackFile& file, PackLoaderState& state, int64_t neededLength, PackOpenError& error)
{
    ErrorKeepingFile checked(file);
    int code = kLoadOk;
    errno = 0;
    if (neededLength >= 0) {
        FrontOfFile front(checked, neededLength);
        code = LoadImagePack(state, front);
    } else {
        code = LoadImagePack(state, checked);
    }
    if (code != kLoadOk && checked.Errno() != 0) {
        // The file is there but the system cannot read it (a scratched disc, say).
        FileError fileError = MakeFileError(checked.Errno(), FileAccess::Reading);
        error.code = fileError.code;
        error.systemCause = fileError.cause;
        fileError.cause = "cannot read: " + fileError.cause;
        error.text = fileError.Describe();
        return false;
    }
    if (code != kLoadOk) {
        error.code = code;
        error.text = DescribeLoadError(code) + " (" + FormatFileInvalid(code) + ")";
        return false;
    }
    return true;
}

} // namespace mivo
