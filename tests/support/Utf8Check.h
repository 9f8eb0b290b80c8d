// Whether a text is what every text the decoder hands out must be: well-formed UTF-8
// (shortest forms, no surrogates) without C0 or C1 control characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mivo::test {

inline bool IsCleanUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || s.size() - i <= static_cast<size_t>(more))
            return false;
        uint32_t cp = more == 0 ? b : b & (0x3Fu >> more);
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0x20 ||
            (cp >= 0x7F && cp < 0xA0))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

} // namespace mivo::test
