// The decoder's large buffers (the pack, the planes, the bitmap) are announced here
// right after they are allocated and before they are first written, so that a program
// can advise its system about them, such as to back them with huge pages. The decoder
// itself only calls what was installed; by default nothing is.
#pragma once

#include <cstddef>

namespace mivo {

using FreshBufferAdvice = void (*)(void* data, size_t size);

// Installed once at start-up, before any decoding; null removes it.
void InstallFreshBufferAdvice(FreshBufferAdvice advice);
void AdviseFreshBuffer(void* data, size_t size);

} // namespace mivo
