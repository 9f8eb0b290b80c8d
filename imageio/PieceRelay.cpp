// The relay's threads: a counter of pieces taken, a flag per slot for a piece made, and
// the one thread at a time that hands pieces on.
#include "PieceRelay.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mivo {

namespace {

class Relay {
public:
    explicit Relay(const RelayWork& work) : m_work(work), m_made(static_cast<size_t>(work.slots), false) {}

    bool Run(const char*& why)
    {
        {
            std::vector<std::jthread> helpers;
            const int32_t threads = std::min(m_work.threads, m_work.pieces);
            for (int32_t t = 1; t < threads; ++t) {
                try {
                    helpers.emplace_back([this, t] {
                        if (!m_work.start || m_work.start(t))
                            Work(t);
                    });
                } catch (const std::system_error&) {
                    break; // fewer threads then
                }
            }
            Work(0);
        }
        why = m_why;
        return !m_failed && m_delivered == m_work.pieces;
    }

private:
    void Work(int32_t worker)
    {
        std::unique_lock lock(m_mutex);
        int32_t piece = 0;
        while (Take(lock, piece)) {
            lock.unlock();
            const char* why = nullptr;
            const bool made = m_work.make(piece, worker, why);
            lock.lock();
            if (!made) {
                Fail(why);
                return;
            }
            m_made[Slot(piece)] = true;
            if (!m_delivering)
                DeliverReady(lock, worker);
        }
    }

    size_t Slot(int32_t piece) const { return static_cast<size_t>(piece % m_work.slots); }

    void Fail(const char* why)
    {
        if (!m_failed)
            m_why = why;
        m_failed = true;
        m_slotFreed.notify_all();
    }

    // Waits for a free slot; false when there is nothing more to take.
    bool Take(std::unique_lock<std::mutex>& lock, int32_t& piece)
    {
        m_slotFreed.wait(lock, [&] {
            return m_failed || m_next >= m_work.pieces || m_next < m_delivered + m_work.slots;
        });
        if (m_failed || m_next >= m_work.pieces)
            return false;
        piece = m_next++;
        return true;
    }

    // Hands on the pieces that are next in order; the lock is let go while one is.
    void DeliverReady(std::unique_lock<std::mutex>& lock, int32_t worker)
    {
        m_delivering = true;
        while (!m_failed && m_delivered < m_work.pieces && m_made[Slot(m_delivered)]) {
            const int32_t piece = m_delivered;
            lock.unlock();
            const char* why = nullptr;
            const bool sent = m_work.deliver(piece, worker, why);
            lock.lock();
            m_made[Slot(piece)] = false;
            if (!sent) {
                Fail(why);
                break;
            }
            ++m_delivered;
            m_slotFreed.notify_all();
        }
        m_delivering = false;
    }

    const RelayWork& m_work;
    std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    std::vector<bool> m_made; // per slot, under m_mutex
    int32_t m_next = 0;       // the next piece to take
    int32_t m_delivered = 0;
    bool m_delivering = false;
    bool m_failed = false;
    const char* m_why = nullptr;
};

} // namespace

bool RunRelay(const RelayWork& work, const char*& why)
{
    why = nullptr;
    if (work.pieces <= 0)
        return true;
    if (work.threads < 1 || work.slots < 1 || !work.make || !work.deliver)
        return false;
    Relay relay(work);
    return relay.Run(why);
}

} // namespace mivo
