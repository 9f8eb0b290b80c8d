// Where the decoder's own messages go ("maker error", ...). The viewer shows a warning
// box, the converter prints a line.
#pragma once

#include "ResolutionLevel.h"

#include <string_view>

namespace mivo {

class DecodeReporter {
public:
    virtual ~DecodeReporter() = default;
    virtual void Report(std::string_view message) = 0;
    // Called by the decode driver before it decodes a level's residuals, so that a
    // reporter can tell which level its messages are about (4Base is built on the way
    // to 16Base).
    virtual void BeginLevel(ResolutionLevel) {}
};

} // namespace mivo
