// Where the decoder announces its fresh large buffers: one hook, installed at start-up.
#include "FreshBuffers.h"

#include <atomic>

namespace mivo {

namespace {
std::atomic<FreshBufferAdvice> g_advice{nullptr};
} // namespace

void InstallFreshBufferAdvice(FreshBufferAdvice advice)
{
    g_advice.store(advice, std::memory_order_release);
}

void AdviseFreshBuffer(void* data, size_t size)
{
    if (const FreshBufferAdvice advice = g_advice.load(std::memory_order_acquire))
        advice(data, size);
}

} // namespace mivo
