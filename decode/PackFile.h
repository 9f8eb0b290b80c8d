// A small seekable, read-only file interface, so the loader runs on disk files and on
// in-memory files alike.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mivo {

enum class SeekFrom { Start, Current };

// The seek of a file that keeps its own position: from the start or from pos, never
// before the start; past the end is allowed, as for a disk file. Returns the new
// position, or -1 with pos unchanged.
inline int64_t SeekPosition(int64_t& pos, int64_t offset, SeekFrom from)
{
    const int64_t base = from == SeekFrom::Start ? 0 : pos;
    if (offset < -base || offset > INT64_MAX - base)
        return -1;
    pos = base + offset;
    return pos;
}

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

// What tells one file on disk from another: a file replaced under the same name, or
// rewritten in place, gives a different identity.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The reason given when a pack is opened again and is no longer the same file.
inline constexpr const char* kPackChangedText = "the pack has changed on disk";

// Empty for a file mode of a regular file; otherwise why such a file is refused
// ("not a regular file (a named pipe)", the system's words for a folder).
std::string NotRegularReason(unsigned mode);

// A regular file on disk, opened for reading. Pipes, devices, sockets and folders are
// refused at once, without waiting for a writer or reading from a device. Open returns
// null and sets errorText on failure.
class DiskPackFile final : public PackFile {
public:
    static std::unique_ptr<DiskPackFile> Open(const std::string& path, std::string* errorText = nullptr);
    // Opens the file again, but only when it is still the one `expected` describes;
    // otherwise null with errorText kPackChangedText.
    static std::unique_ptr<DiskPackFile> OpenSame(const std::string& path, const FileIdentity& expected,
                                                  std::string* errorText = nullptr);
    ~DiskPackFile() override;
    DiskPackFile(const DiskPackFile&) = delete;
    DiskPackFile& operator=(const DiskPackFile&) = delete;

    int64_t Length() override;
    int64_t Seek(int64_t offset, SeekFrom from) override;
    int64_t Read(uint8_t* dest, int64_t count) override;

    // The identity of the file as it was when opened.
    const FileIdentity& Identity() const { return m_identity; }

private:
    DiskPackFile(int fd, const FileIdentity& identity) : m_fd(fd), m_identity(identity) {}
    int m_fd;
    FileIdentity m_identity;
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
