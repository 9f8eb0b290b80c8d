// Read with read(2) whole, then split: the list may come from a pipe of any length.
#include "SourceList.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mivo::cli {

namespace {

// Reads the whole list into memory in chunks, then cuts it at the chosen end mark. Nothing is
// added to sources unless the read succeeded to its end.
constexpr size_t kChunk = 1 << 16;

bool ReadAll(int fd, std::string& text, int& error)
{
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal can interrupt a read that waits on a pipe; nothing is lost, so it is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0)
            return true;
        text.append(chunk, static_cast<size_t>(n));
    }
}

} // namespace

bool ReadSourceList(const std::string& file, bool nullSeparated, std::vector<std::string>& sources,
                    std::string& error)
{
    const bool standardInput = file == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Kept before close can change errno; ReadAll overwrites it if reading fails.
    int cause = fd < 0 ? errno : 0;
    std::string text;
    const bool read = fd >= 0 && ReadAll(fd, text, cause);
    // Standard input was not opened here, so it stays open.
    if (fd >= 0 && !standardInput)
        ::close(fd);
    if (!read) {
        error = "cannot read the source list " + (standardInput ? std::string("on standard input") : file) + ": " +
                std::strerror(cause);
        return false;
    }
    const char end = nullSeparated ? '\0' : '\n';
    // "a\n\nb\n" gives "a", "" and "b": the loop stops at the end of the text, so the final mark
    // adds no empty entry.
    for (size_t start = 0; start < text.size();) {
        const size_t stop = text.find(end, start);
        sources.push_back(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        start = stop == std::string::npos ? text.size() : stop + 1;
    }
    return true;
}

} // namespace mivo::cli
