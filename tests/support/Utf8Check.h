// Whether a text is what every text the decoder hands out must be: well-formed UTF-8
// (shortest forms, no surrogates) without C0 or C1 control characters.
#pragma once

#include "Utf8.h"

#include <cstddef>
#include <string_view>

namespace mivo::test {

inline bool IsCleanUtf8(std::string_view s)
{
    for (size_t at = 0; at < s.size();) {
        if (Utf8SequenceLength(s, at) == 0)
            return false;
        const char32_t c = NextUtf8Character(s, at);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return false;
    }
    return true;
}

} // namespace mivo::test
