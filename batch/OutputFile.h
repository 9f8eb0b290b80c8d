// An output file written under a temporary name in its destination folder and renamed
// into place when complete, so that a failed write leaves no partial file and leaves an
// older file of that name as it was.
#pragma once

#include "FileError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mivo {

class OutputFile {
public:
    // Creates the temporary file next to path; null, with error set, when it cannot.
    static std::unique_ptr<OutputFile> Create(const std::string& path, FileError& error);
    // Without Commit, removes the temporary file.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Buffered. After the first failure every call fails and the error is kept.
    bool Write(const uint8_t* data, int64_t size);
    // For writers that go back and forth (TIFF). whence as for lseek; -1 on failure.
    int64_t Seek(int64_t offset, int whence);
    int64_t Read(uint8_t* data, int64_t size);
    int64_t Size();

    bool Failed() const { return m_errno >= 0; }
    // Flushes, closes and renames the file into place; on failure removes it.
    [[nodiscard]] bool Commit(FileError& error);

    const std::string& Path() const { return m_path; }

private:
    OutputFile(int fd, std::string path, std::string tempPath);
    bool Flush();
    bool WriteAll(const uint8_t* data, size_t count);
    void Fail(int errnoValue);

    int m_fd;
    std::string m_path;
    std::string m_tempPath;
    std::vector<uint8_t> m_buffer;
    int m_errno = -1; // -1: no failure; 0: a short write without errno
};

} // namespace mivo
