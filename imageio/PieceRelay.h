// Pieces of one picture made on several threads and handed on in their order: each
// thread takes the next piece and makes it into a slot, and whichever thread finds the
// next pieces in order ready hands them on, one at a time. A slot is reused once its
// piece is handed on, so no thread runs ahead by more pieces than there are slots.
#pragma once

#include <cstdint>
#include <functional>

namespace mivo {

// A step that fails may say why (a static text), or leave why null.
using RelayStep = std::function<bool(int32_t piece, int32_t worker, const char*& why)>;

struct RelayWork {
    int32_t pieces = 0;
    int32_t threads = 1; // the calling thread (worker 0) and threads - 1 helpers
    int32_t slots = 1;   // piece i is made into slot i % slots
    // On each helper's own thread before its first piece; false: it takes none, and the
    // others do its share.
    std::function<bool(int32_t worker)> start;
    RelayStep make;
    // In the pieces' order, never two at once, on any of the threads.
    RelayStep deliver;
};

// True when every piece was made and handed on. Otherwise the first step that failed
// stopped the others, and why is what it said.
[[nodiscard]] bool RunRelay(const RelayWork& work, const char*& why);

} // namespace mivo
