// An output file written under a temporary name in its destination folder and renamed
// into place when complete, so that a failed write leaves no partial file and leaves an
// older file of that name as it was. Or, for a caller that stores the bytes itself, an
// output kept in memory.
#pragma once

#include "FileError.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// Sees every byte of an output file once, in file order, as the file is written, so that
// a checksum needs no second read of the file.
class OutputObserver {
public:
    virtual ~OutputObserver() = default;
    virtual void Bytes(const uint8_t* data, size_t size) = 0;
    // What was seen no longer holds: the writer went back over bytes it had written (a
    // TIFF's header is filled in last). The whole file follows again, from its first byte,
    // read back at the commit while it is still in the page cache.
    virtual void Restart() = 0;
};

using OutputObserverMaker = std::shared_ptr<OutputObserver> (*)();

// Every OutputFile created from now on, on any thread, gets an observer from maker (null:
// none, as by default). For a whole run: set before its first file is made.
void ObserveOutputFiles(OutputObserverMaker maker);

// What Commit does when a file of the output's name is already there.
enum class ExistingOutput {
    Replace, // replace it whole, keeping its permission bits
    Keep,    // leave it and fail; the check and the rename are one step
};

class OutputFile {
public:
    // Creates the temporary file next to path; null, with error set, when it cannot.
    static std::unique_ptr<OutputFile> Create(const std::string& path, FileError& error,
                                              ExistingOutput existing = ExistingOutput::Replace);
    // An output that only collects the bytes, for Bytes(). Sequential writers only: Seek
    // and Read fail (ESPIPE), and Commit is not for it.
    static std::unique_ptr<OutputFile> InMemory();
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
    // Flushes, syncs, closes and renames the file into place, then syncs the folder; on
    // failure removes it.
    [[nodiscard]] bool Commit(FileError& error);
    // For a file that is only a cache (a thumbnail): Commit neither syncs it nor its
    // folder, which on a busy disk costs more than writing it.
    void SkipSync() { m_sync = false; }
    // For a run of many files into one folder: Commit syncs the file but leaves the
    // folder to the caller, who calls SyncOutputFolder once when the run ends.
    void SkipFolderSync() { m_syncFolder = false; }
    // After a failed Commit with ExistingOutput::Keep: a file of the name was there.
    bool NameTaken() const { return m_nameTaken; }

    // What an output in memory holds.
    const std::vector<uint8_t>& Bytes() const { return m_buffer; }
    // The error of the first failure, if any.
    FileError Error() const;

    const std::string& Path() const { return m_path; }
    const std::string& TempPath() const { return m_tempPath; }
    // The file's observer, if one was made for it; after a successful Commit it has seen
    // the file whole.
    const std::shared_ptr<OutputObserver>& Observer() const { return m_observer; }

private:
    OutputFile(int fd, std::string path, std::string tempPath, ExistingOutput existing);
    bool Flush();
    bool WriteAll(const uint8_t* data, size_t count);
    void Fail(int errnoValue);
    bool MoveIntoPlace();
    void Observe(const uint8_t* data, size_t count);
    void CatchUpObserver();

    int m_fd;
    std::string m_path;
    std::string m_tempPath;
    ExistingOutput m_existing;
    bool m_nameTaken = false;
    bool m_sync = true;
    bool m_syncFolder = true;
    bool m_inMemory = false;
    size_t m_unsubmitted = 0; // written since the writeback was last started
    std::vector<uint8_t> m_buffer;
    int m_errno = -1; // -1: no failure; 0: a short write without errno
    std::shared_ptr<OutputObserver> m_observer;
    int64_t m_position = 0; // the file offset of the next write
    int64_t m_observed = 0; // bytes the observer has seen, from the start
    bool m_observerBehind = false; // a write out of file order: read back at the commit
};

// Makes the files renamed into folder durable.
void SyncOutputFolder(const std::string& folder);

// Whether name (no folder) is one of the temporary names OutputFile makes:
// ".NAME.mivo-PID-N.part", where NAME is an output name or was cut to fit the name
// limit. Only the marker and this exact shape count, whatever NAME holds.
bool IsOutputTemporaryName(std::string_view name);

// Removes from folder the temporaries of OutputFile that are older than minAge and whose
// process is gone: what an interrupted run left behind. Returns how many it removed.
int RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds minAge);

} // namespace mivo
