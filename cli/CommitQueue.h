// Packs whose files are written but not yet committed. A few threads sync and rename
// each file and report the pack, while the workers go on decoding the next ones; a
// worker waits when too many files are pending, so that open files stay few.
#pragma once

#include "PackConverter.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mivo::cli {

class CommitQueue {
public:
    // Gets each pushed result in turn, its file still to commit (CommitOutput).
    using Finish = std::function<void(size_t job, ConvertResult& result)>;

    // One thread keeps the order of the pushes.
    CommitQueue(size_t threads, size_t capacity, Finish finish);
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    void Push(size_t job, ConvertResult result);
    // Returns once every pushed result is finished.
    void Drain();

private:
    void Run();

    Finish m_finish;
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_pushed;
    std::condition_variable m_taken;
    std::deque<std::pair<size_t, ConvertResult>> m_pending;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};

} // namespace mivo::cli
