/*
 * Finds the file and sector format of a cue sheet's first track, which must be a data track
 * starting at the beginning of its file. ReadCueSheet loads the whole text, cuts it up with
 * NextLine and hands each line to a CueReader, which keeps the state and answers whether to go on,
 * stop or fail. Complete must pass before the name and format are used; BinPath then turns the
 * name into a path. On failure error is set, and binPath and format stay as they were.
 */
#include "CueSheet.h"

#include "DiscText.h"
#include "Sectors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo::disc {

namespace {

// 65536 bytes; a file of exactly that size still passes.
constexpr int64_t kMaxCueBytes = 64 << 10;

bool ReadCueText(const std::string& cuePath, std::string& text, std::string& error)
{
    {
        OpenRefusal refusal;
        Fd fd(OpenRegularFile(cuePath, refusal));
        // The size comes from the open descriptor, so the limit is checked on the same file that
        // is then read.
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            error = "cannot open the cue sheet: " + (fd.get() < 0 ? refusal.reason : std::strerror(errno));
            return false;
        }
        if (st.st_size > kMaxCueBytes) {
            error = "not a cue sheet";
            return false;
        }
        text.resize(static_cast<size_t>(st.st_size));
        if (!ReadAt(fd.get(), reinterpret_cast<uint8_t*>(text.data()), st.st_size, 0)) {
            error = "cannot read the cue sheet";
            return false;
        }
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3); // a UTF-8 byte order mark
    // Text has no zero bytes, so one means the file holds binary data.
    if (text.find('\0') != std::string::npos) {
        error = "not a cue sheet";
        return false;
    }
    return true;
}

// One line of a cue sheet: its keyword in capitals, and the rest of it.
struct CueLine {
    std::string keyword;
    std::string rest;
    std::string where; // "cue sheet line N: ", for errors
};

// The next line that is not blank, from at on; false at the end of the text.
bool NextLine(const std::string& text, size_t& at, size_t& lineNo, CueLine& out)
{
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimSpace(text.substr(at, end - at));
        // Without a final newline, end is the text's size and at lands one past it, which the loop
        // test takes as the end.
        at = end + 1;
        // Blank lines are counted too, so the number in an error is the line's place in the file.
        ++lineNo;
        if (line.empty())
            continue;
        // "TRACK 01 AUDIO" gives keyword TRACK and rest "01 AUDIO". A lone word gives npos here,
        // so it becomes the whole keyword and rest is empty.
        const size_t space = line.find_first_of(" \t");
        out.keyword = Upper(line.substr(0, space));
        out.rest = space == std::string::npos ? std::string() : TrimSpace(line.substr(space));
        out.where = "cue sheet line " + std::to_string(lineNo) + ": ";
        return true;
    }
    return false;
}

// Keywords that are accepted but not used. The comparison is exact, so the keyword must already be
// in capitals; one that is neither here nor handled by CueReader fails the whole sheet.
bool IsPassedOver(const std::string& keyword)
{
    for (const char* other : {"REM", "CATALOG", "CDTEXTFILE", "TITLE", "PERFORMER", "SONGWRITER", "FLAGS", "ISRC",
                              "PREGAP", "POSTGAP"}) {
        if (keyword == other)
            return true;
    }
    return false;
}

// Stop ends the reading without an error; Fail ends it with error set.
enum class Step { Next, Stop, Fail };

// What the lines up to the first track's end have said.
class CueReader {
public:
    Step Line(const CueLine& line, std::string& error)
    {
        if (line.keyword == "FILE")
            return File(line, error);
        if (line.keyword == "TRACK")
            return Track(line, error);
        if (line.keyword == "INDEX")
            return Index(line, error);
        if (IsPassedOver(line.keyword))
            return Step::Next;
        error = line.where + "not a cue sheet keyword: " + Printable(line.keyword.substr(0, 20));
        return Step::Fail;
    }

    // Also runs after a Stop, so a sheet whose second FILE comes before the first track's INDEX 01
    // is refused here.
    bool Complete(std::string& error) const
    {
        if (!m_haveTrack || !m_haveIndex1) {
            error = "the cue sheet has no data track";
            return false;
        }
        return true;
    }

    const std::string& FileName() const { return m_file; }
    SectorFormat Format() const { return m_format; }

private:
    // Until a track is seen, a later FILE replaces the earlier one. Quotes let a name hold spaces:
    // "my disc.bin" BINARY gives the name my disc.bin and the type BINARY, while an unquoted name
    // ends at its first blank.
    Step File(const CueLine& line, std::string& error)
    {
        if (m_haveTrack)
            return Step::Stop; // later files hold later tracks
        const std::string& rest = line.rest;
        std::string name;
        std::string type;
        if (!rest.empty() && rest[0] == '"') {
            const size_t close = rest.find('"', 1);
            if (close == std::string::npos) {
                error = line.where + "FILE name lacks its closing quote";
                return Step::Fail;
            }
            name = rest.substr(1, close - 1);
            type = TrimSpace(rest.substr(close + 1));
        } else {
            const size_t gap = rest.find_first_of(" \t");
            name = rest.substr(0, gap);
            type = gap == std::string::npos ? std::string() : TrimSpace(rest.substr(gap));
        }
        if (name.empty()) {
            error = line.where + "FILE names no file";
            return Step::Fail;
        }
        if (Upper(type) != "BINARY") {
            error = line.where + "the data file must be BINARY";
            return Step::Fail;
        }
        m_file = name;
        return Step::Next;
    }

    // Takes the format from the first track. Later tracks just clear m_inFirstTrack, so their mode
    // is not checked and their INDEX lines are skipped.
    Step Track(const CueLine& line, std::string& error)
    {
        if (m_haveTrack) {
            m_inFirstTrack = false;
            return Step::Next;
        }
        // File refuses empty names, so an empty m_file means that no FILE line has come yet.
        if (m_file.empty()) {
            error = line.where + "TRACK before any FILE";
            return Step::Fail;
        }
        const std::string& rest = line.rest;
        // For "01 MODE1/2352" the blank is at 2 and the mode is MODE1/2352. With no blank, min
        // turns npos into the size, where substr gives an empty string instead of throwing.
        const std::string mode = Upper(TrimSpace(rest.substr(std::min(rest.size(), rest.find_first_of(" \t")))));
        bool known = false;
        // A new sector format must be added to this list before cue sheets can name it.
        for (SectorFormat f : {SectorFormat::Cooked2048, SectorFormat::RawMode1, SectorFormat::RawMode2Form1}) {
            if (mode == LayoutOf(f).cueMode) {
                m_format = f;
                known = true;
            }
        }
        if (!known) {
            error = line.where + "the first track is not a data track (" + (mode.empty() ? "no mode" : Printable(mode)) +
                    ")";
            return Step::Fail;
        }
        m_haveTrack = true;
        m_inFirstTrack = true;
        return Step::Next;
    }

    Step Index(const CueLine& line, std::string& error)
    {
        if (!m_inFirstTrack)
            return Step::Next;
        const size_t gap = line.rest.find_first_of(" \t");
        const std::string number = line.rest.substr(0, gap);
        const std::string time = gap == std::string::npos ? std::string() : TrimSpace(line.rest.substr(gap));
        // INDEX 00, a pregap before the first track, is not stored in the file.
        if (number == "01" || number == "1") {
            // Compared as text: 00:02:00 is refused, and so is 0:00:00.
            if (time != "00:00:00") {
                error = line.where + "the data track must start at 00:00:00 in its file";
                return Step::Fail;
            }
            m_haveIndex1 = true;
        }
        return Step::Next;
    }

    std::string m_file;
    // Meaningful once m_haveTrack is set; until then it is just the default.
    SectorFormat m_format = SectorFormat::Cooked2048;
    // True from the first TRACK line to the second.
    bool m_inFirstTrack = false;
    bool m_haveTrack = false;
    bool m_haveIndex1 = false;
};

// The bin the cue sheet names, beside the cue sheet unless the name is absolute.
std::string BinPath(const std::string& cuePath, const std::string& file)
{
    std::filesystem::path bin(file);
    if (bin.is_relative())
        bin = std::filesystem::path(cuePath).parent_path() / bin;
    // Cue sheets written on systems that ignore letter case often name the bin in another
    // case than it has: take the one file of the folder that matches but for case.
    std::error_code ec;
    if (std::filesystem::exists(bin, ec))
        return bin.string();
    const std::string wanted = Upper(bin.filename().string());
    std::string match;
    int matches = 0;
    // A bare cue name with a bare bin name leaves no folder part, so the working folder is listed.
    const std::filesystem::path folder = bin.has_parent_path() ? bin.parent_path() : std::filesystem::path(".");
    // Errors go to ec and end the loop; a plain ++ would throw instead.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (Upper(it->path().filename().string()) == wanted) {
            match = it->path().string();
            ++matches;
        }
    }
    // Two candidates, such as Disc.bin and DISC.BIN, are ambiguous. Then, as with none, the path
    // is returned as the sheet wrote it, though it was not found.
    return matches == 1 ? match : bin.string();
}

} // namespace

bool EndsWithCue(const std::string& path)
{
    // The size test comes first because the subtraction would wrap around for a path shorter than
    // four characters.
    return path.size() >= 4 && Upper(path.substr(path.size() - 4)) == ".CUE";
}

bool ReadCueSheet(const std::string& cuePath, std::string& binPath, SectorFormat& format, std::string& error)
{
    std::string text;
    if (!ReadCueText(cuePath, text, error))
        return false;
    CueReader reader;
    CueLine line;
    size_t at = 0;
    size_t lineNo = 0;
    while (NextLine(text, at, lineNo, line)) {
        const Step step = reader.Line(line, error);
        if (step == Step::Fail)
            return false;
        if (step == Step::Stop)
            break;
    }
    // Running out of lines is no error in itself: an empty sheet never enters the loop and is
    // refused here.
    if (!reader.Complete(error))
        return false;
    binPath = BinPath(cuePath, reader.FileName());
    format = reader.Format();
    return true;
}

} // namespace mivo::disc
