// The manifest is input like any other: a line that is no record, or a path that would
// lead out of the destination, is a problem of its own and is never opened. Each path is
// opened one component at a time from the destination, no link followed, so that neither
// "..", nor a link put in the archive, can make the check read anything else.
#include "Verify.h"

#include "ConvertRun.h"
#include "Interrupt.h"
#include "JsonObject.h"
#include "PackSources.h"
#include "Sha256.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mivo::cli {

namespace {

using Json = nlohmann::json;

constexpr size_t kReadChunk = 1 << 20;
constexpr size_t kDigestLength = 64;

// A file the manifest lists; a later record of the same path replaces an earlier one (a
// run with --overwrite converted it again).
struct Listed {
    size_t line = 0;
    std::string path;
    std::string sha256;
    int64_t bytes = -1; // -1: not given
};

struct Tallies {
    size_t fine = 0;
    size_t changed = 0;
    size_t missing = 0;
    size_t unreadable = 0; // not read: a link, not a file, or a read error
    size_t badLines = 0;

    size_t Problems() const { return changed + missing + unreadable + badLines; }
};

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name under key, or its bytes in hex under key_bytes; nothing when neither holds one.
std::optional<std::string> NameAt(const Json& object, const std::string& key)
{
    const auto text = object.find(key);
    if (text != object.end())
        return text->is_string() ? std::optional(text->get<std::string>()) : std::nullopt;
    const auto hex = object.find(key + "_bytes");
    std::string bytes;
    if (hex != object.end() && hex->is_string() && FromHex(hex->get_ref<const std::string&>(), bytes))
        return bytes;
    return std::nullopt;
}

bool IsDigest(const std::string& text)
{
    return text.size() == kDigestLength &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string Lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Empty when the line needs no check (the run, the summary, a pack not converted) or
// gives a file to check; else what is wrong with it.
std::string ReadRecord(const std::string& line, std::optional<Listed>& listed)
{
    const Json record = Json::parse(line, nullptr, false);
    if (record.is_discarded())
        return "not JSON";
    const auto kind = record.is_object() ? record.find("record") : record.end();
    if (kind == record.end() || !kind->is_string())
        return "not a record of a manifest";
    const std::string& what = kind->get_ref<const std::string&>();
    if (what == "run" || what == "summary")
        return {};
    if (what != "pack")
        return "a record of an unknown kind";
    const auto result = record.find("result");
    if (result == record.end() || !result->is_string())
        return "a pack record without a result";
    if (*result != "converted")
        return {};
    const auto file = record.find("file");
    const std::optional<std::string> path =
        file != record.end() && file->is_object() ? NameAt(*file, "path") : std::nullopt;
    if (!path)
        return "a converted pack without a file path";
    const auto digest = file->find("sha256");
    if (digest == file->end() || !digest->is_string() || !IsDigest(*digest))
        return "a converted pack without a SHA-256";
    if (!IsPlainRelativePath(*path) || path->find('\0') != std::string::npos)
        return "the path " + *path + " would lead out of the destination; not read";
    const auto bytes = file->find("bytes");
    listed = Listed{0, *path, Lowercase(*digest),
                    bytes != file->end() && bytes->is_number_integer() ? bytes->get<int64_t>() : -1};
    return {};
}

enum class Found { File, Missing, Unreadable };

// Opens path under root one component at a time, following no link. On failure says why
// in problem.
int OpenBeneath(int root, const std::string& path, Found& found, std::string& problem)
{
    int dir = root;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string part = path.substr(start, last ? std::string::npos : slash - start);
        const int flags = last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                               : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int fd = ::openat(dir, part.c_str(), flags);
        const int cause = errno;
        struct stat st {};
        const bool isLink = fd < 0 && ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (dir != root)
            ::close(dir);
        if (fd < 0) {
            found = cause == ENOENT || (cause == ENOTDIR && !isLink) ? Found::Missing : Found::Unreadable;
            if (isLink)
                problem = path.substr(0, last ? path.size() : slash) + " is a link; not followed";
            else if (found == Found::Unreadable)
                problem = std::string("cannot be read: ") + std::strerror(cause);
            return -1;
        }
        if (last) {
            found = Found::File;
            return fd;
        }
        dir = fd;
        start = slash + 1;
    }
}

// The SHA-256 of what is left to read from fd; empty, with problem set, on a read error.
std::string Digest(int fd, std::vector<uint8_t>& buffer, std::string& problem)
{
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = std::string("cannot be read: ") + std::strerror(errno);
            return {};
        }
        if (n == 0)
            return hash.HexDigest();
        hash.Update(buffer.data(), static_cast<size_t>(n));
    }
}

class Verifier {
public:
    Verifier(const Options& options, Console& console, int root)
        : m_options(options), m_console(console), m_root(root), m_buffer(kReadChunk)
    {
    }

    void Line(size_t number, const std::string& line)
    {
        std::optional<Listed> listed;
        const std::string wrong = ReadRecord(line, listed);
        if (!wrong.empty()) {
            m_console.Listing(m_options.verify + ":" + std::to_string(number) + ": " + wrong);
            ++m_tallies.badLines;
            return;
        }
        if (!listed)
            return;
        listed->line = number;
        const auto [at, fresh] = m_index.emplace(listed->path, m_listed.size());
        if (fresh)
            m_listed.push_back(std::move(*listed));
        else
            m_listed[at->second] = std::move(*listed);
    }

    // Checks the files in the order the manifest first lists them; false when interrupted.
    bool CheckFiles()
    {
        for (const Listed& file : m_listed) {
            if (InterruptSignal() != 0)
                return false;
            Check(file);
        }
        return true;
    }

    const Tallies& Counts() const { return m_tallies; }

private:
    void Check(const Listed& file)
    {
        const std::string shown = Join(m_options.outputDir, file.path);
        Found found = Found::File;
        std::string problem;
        const int fd = OpenBeneath(m_root, file.path, found, problem);
        if (fd < 0) {
            Problem(found == Found::Missing ? m_tallies.missing : m_tallies.unreadable, shown,
                    problem.empty() ? "missing" : problem);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            Problem(m_tallies.unreadable, shown, "not a regular file; not read");
            return;
        }
        if (file.bytes >= 0 && st.st_size != file.bytes) {
            ::close(fd);
            Problem(m_tallies.changed, shown,
                    "changed (" + std::to_string(st.st_size) + " bytes, the manifest says " +
                        std::to_string(file.bytes) + ")");
            return;
        }
        const std::string digest = Digest(fd, m_buffer, problem);
        ::close(fd);
        if (digest.empty())
            Problem(m_tallies.unreadable, shown, problem);
        else if (digest != file.sha256)
            Problem(m_tallies.changed, shown, "changed (SHA-256 differs)");
        else
            ++m_tallies.fine;
    }

    void Problem(size_t& count, const std::string& shown, const std::string& what)
    {
        ++count;
        m_console.Listing(shown + ": " + what);
    }

    const Options& m_options;
    Console& m_console;
    int m_root;
    std::vector<uint8_t> m_buffer;
    std::vector<Listed> m_listed;
    std::map<std::string, size_t> m_index; // path -> its place in m_listed
    Tallies m_tallies;
};

// Hands each line of fd to verifier, numbered from 1; false, with cause set, on a read error.
bool ReadLines(int fd, Verifier& verifier, int& cause)
{
    std::vector<char> chunk(kReadChunk);
    std::string line;
    size_t number = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            cause = errno;
            return false;
        }
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[static_cast<size_t>(i)] != '\n') {
                line += chunk[static_cast<size_t>(i)];
                continue;
            }
            verifier.Line(++number, line);
            line.clear();
        }
    }
    if (!line.empty())
        verifier.Line(++number, line); // a last line without its end
    return true;
}

} // namespace

int RunVerify(const Options& options, Console& console)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string folder = options.outputDir.empty() ? "." : options.outputDir;
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        console.Error("mivo-convert: cannot open the folder " + folder + ": " + std::strerror(errno));
        return kExitUsage;
    }
    const int manifest = ::open(options.verify.c_str(), O_RDONLY | O_CLOEXEC);
    int cause = errno;
    Verifier verifier(options, console, root);
    const bool read = manifest >= 0 && ReadLines(manifest, verifier, cause);
    if (manifest >= 0)
        ::close(manifest);
    if (!read) {
        ::close(root);
        console.Error("mivo-convert: cannot read the manifest " + options.verify + ": " + std::strerror(cause));
        return kExitUsage;
    }
    const bool whole = verifier.CheckFiles();
    ::close(root);
    const Tallies& t = verifier.Counts();
    char text[200];
    std::snprintf(text, sizeof text, "%zu fine, %zu changed, %zu missing, %zu not read, %zu bad lines in %.1f s%s",
                  t.fine, t.changed, t.missing, t.unreadable, t.badLines,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  whole ? "" : " (interrupted)");
    console.Notice(text);
    if (!whole)
        return 128 + InterruptSignal();
    return t.Problems() > 0 ? kExitSomeFailed : kExitAllDone;
}

} // namespace mivo::cli
