// A bounded queue with its own threads.
#include "CommitQueue.h"

#include <algorithm>

namespace mivo::cli {

// A capacity of 0 becomes 1, since Push could otherwise never go on.
CommitQueue::CommitQueue(size_t threads, size_t capacity, Finish finish)
    : m_finish(std::move(finish)), m_capacity(std::max<size_t>(capacity, 1))
{
    for (size_t t = 0; t < std::max<size_t>(threads, 1); ++t)
        m_threads.emplace_back(&CommitQueue::Run, this);
}

CommitQueue::~CommitQueue()
{
    Drain();
}

void CommitQueue::Push(size_t job, ConvertResult result)
{
    std::unique_lock lock(m_mutex);
    m_taken.wait(lock, [this] { return m_pending.size() < m_capacity; });
    m_pending.emplace_back(job, std::move(result));
    m_pushed.notify_one();
}

void CommitQueue::Drain()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so that no thread can miss it between testing the condition and
        // going to sleep.
        m_closed = true;
    }
    m_pushed.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void CommitQueue::Run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_pushed.wait(lock, [this] { return !m_pending.empty() || m_closed; });
        // Once closed, threads still empty the queue before they leave.
        if (m_pending.empty())
            return;
        auto [job, result] = std::move(m_pending.front());
        m_pending.pop_front();
        // Finishing runs unlocked, so calls overlap. Results being finished no longer count
        // against the capacity.
        lock.unlock();
        m_taken.notify_one();
        m_finish(job, result);
    }
}

} // namespace mivo::cli
