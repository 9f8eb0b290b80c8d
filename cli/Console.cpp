// Lines and the progress line. The progress line is rubbed out before any other line is
// printed and drawn again after it, so that the two never mix on the terminal.
#include "Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mivo::cli {

namespace {

constexpr int kDefaultColumns = 80;

// Shared by the whole process and atomic, so it can be set and read without a console's lock.
std::atomic<int> g_stdoutError{0};
// Back to the first column, then erase to the end of the line; the cursor stays at the start for
// whatever is printed next.
constexpr const char* kClearLine = "\r\033[K";

// Minutes are not carried into hours, and fractions are dropped: 3725 seconds give 62:05.
std::string Clock(std::chrono::steady_clock::duration d)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

int TerminalColumns()
{
    // Asked anew at each drawing, so a resized terminal is followed.
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return kDefaultColumns;
}

// Names of packs and folders may hold any byte but '/': a control character among them
// shows as '?', so that a line stays one line and cannot move the cursor.
std::string OneLine(std::string text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the letters
    // of UTF-8 names would turn into '?'.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void NoteStdoutError(int error)
{
    int none = 0;
    // Stores the error only while the value is still 0, so later failures do not replace the
    // first.
    g_stdoutError.compare_exchange_strong(none, error);
}

int StdoutError()
{
    return g_stdoutError.load();
}

Console::Console(bool quiet, bool showProgress)
    : m_quiet(quiet), m_showProgress(showProgress && !quiet && ::isatty(STDERR_FILENO) == 1)
{
}

void Console::Print(std::FILE* stream, const std::string& line)
{
    // Held over clearing, writing and redrawing, so no other worker's output gets in between.
    std::lock_guard lock(m_mutex);
    ClearProgress();
    // Cleared so that an older error is not taken for this write's. The flush below makes a
    // failure of buffered output show here, while errno still belongs to it.
    errno = 0;
    if ((std::fputs(OneLine(line).c_str(), stream) < 0 || std::fputc('\n', stream) < 0 || std::fflush(stream) != 0) &&
        stream == stdout)
        NoteStdoutError(errno);
    DrawProgress();
}

void Console::Result(const std::string& line)
{
    if (!m_quiet)
        Print(stdout, line);
}

void Console::Notice(const std::string& line)
{
    if (!m_quiet)
        Print(stderr, line);
}

void Console::Error(const std::string& line)
{
    Print(stderr, line);
}

void Console::Listing(const std::string& line)
{
    Print(stdout, line);
}

void Console::SetTotal(int total)
{
    std::lock_guard lock(m_mutex);
    m_total = total;
    m_counting = true;
    m_start = std::chrono::steady_clock::now();
}

void Console::Started(const std::string& pack)
{
    std::lock_guard lock(m_mutex);
    // With several workers, the line names the pack started last.
    m_current = OneLine(BaseName(pack));
    DrawProgress();
}

void Console::Finished()
{
    std::lock_guard lock(m_mutex);
    ++m_done;
    DrawProgress();
}

void Console::EndProgress()
{
    std::lock_guard lock(m_mutex);
    ClearProgress();
    // Later calls of DrawProgress return at once, while lines can still be printed.
    m_showProgress = false;
}

// The caller must hold m_mutex, here and in DrawProgress; neither locks it, and locking it twice
// would deadlock.
void Console::ClearProgress()
{
    if (m_progressShown) {
        std::fputs(kClearLine, stderr);
        m_progressShown = false;
    }
}

void Console::DrawProgress()
{
    if (!m_showProgress || !m_counting)
        return;
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    std::string left = "--:--";
    // Assumes the remaining packs take the average time so far: 3 of 12 done in 60 s leaves 60 * 9
    // / 3 = 180 s, shown as 3:00. With none done there is no average, and the division would be by
    // zero.
    if (m_done > 0)
        left = Clock(elapsed * (m_total - m_done) / m_done);
    std::string text = std::to_string(m_done) + "/" + std::to_string(m_total) + "  " + m_current + "  " +
                       Clock(elapsed) + " elapsed, " + left + " left";
    // One column is left free so that the text does not wrap; kClearLine erases a single row and
    // would leave the rest of a wrapped line behind.
    const auto columns = static_cast<size_t>(TerminalColumns() - 1);
    if (text.size() > columns)
        text.resize(columns);
    std::fputs(kClearLine, stderr);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

} // namespace mivo::cli
