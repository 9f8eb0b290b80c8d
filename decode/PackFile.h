// A small seekable, read-only file interface, so the loader runs on disk files and on
// in-memory files alike.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mivo {

enum class SeekFrom { Start, Current };

class PackFile {
public:
    virtual ~PackFile() = default;
    // Length in bytes, or -1 when it cannot be told.
    virtual int64_t Length() = 0;
    // Returns the new position, or -1 when the move failed.
    virtual int64_t Seek(int64_t offset, SeekFrom from) = 0;
    // Reads up to count bytes; returns how many arrived, or -1 on a read error.
    virtual int64_t Read(uint8_t* dest, int64_t count) = 0;
};

// Reads from bytes that the caller keeps alive.
class MemoryPackFile final : public PackFile {
public:
    explicit MemoryPackFile(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    int64_t Length() override;
    int64_t Seek(int64_t offset, SeekFrom from) override;
    int64_t Read(uint8_t* dest, int64_t count) override;

private:
    std::span<const uint8_t> m_bytes;
    int64_t m_pos = 0;
};

// A file on disk, opened for reading. Open returns null and sets errorText on failure.
class DiskPackFile final : public PackFile {
public:
    static std::unique_ptr<DiskPackFile> Open(const std::string& path, std::string* errorText = nullptr);
    ~DiskPackFile() override;
    DiskPackFile(const DiskPackFile&) = delete;
    DiskPackFile& operator=(const DiskPackFile&) = delete;

    int64_t Length() override;
    int64_t Seek(int64_t offset, SeekFrom from) override;
    int64_t Read(uint8_t* dest, int64_t count) override;

private:
    explicit DiskPackFile(int fd) : m_fd(fd) {}
    int m_fd;
};

// Forwards to a file that someone else owns (for instance one that stays open for a
// whole conversion).
class BorrowedPackFile final : public PackFile {
public:
    explicit BorrowedPackFile(PackFile& file) : m_file(file) {}
    int64_t Length() override { return m_file.Length(); }
    int64_t Seek(int64_t offset, SeekFrom from) override { return m_file.Seek(offset, from); }
    int64_t Read(uint8_t* dest, int64_t count) override { return m_file.Read(dest, count); }

private:
    PackFile& m_file;
};

} // namespace mivo
