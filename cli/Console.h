// Output lines from any worker, and the progress line on a terminal. Each line is
// printed whole, control characters in it shown as '?'.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace mivo::cli {

// The first error of a write to stdout, so that it can be named at the end (0: none).
void NoteStdoutError(int error);
int StdoutError();

class Console {
public:
    // showProgress: keep a progress line on stderr (only when stderr is a terminal).
    Console(bool quiet, bool showProgress);

    void Result(const std::string& line); // stdout, unless quiet
    void Notice(const std::string& line); // stderr, unless quiet
    void Error(const std::string& line);  // stderr, always
    void Listing(const std::string& line); // stdout, always: what --info prints

    // The progress line is shown from here until EndProgress: only while packs convert.
    void SetTotal(int total);
    void Started(const std::string& pack);
    void Finished();
    void EndProgress(); // clears the progress line for good

private:
    void Print(std::FILE* stream, const std::string& line);
    void ClearProgress();
    void DrawProgress();

    std::mutex m_mutex;
    bool m_quiet;
    bool m_showProgress;
    bool m_counting = false; // SetTotal was called
    bool m_progressShown = false;
    int m_total = 0;
    int m_done = 0;
    std::string m_current;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace mivo::cli
