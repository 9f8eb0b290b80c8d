// Letter case of ASCII names: the case-blind comparison, and the spellings that tell
// whether a file system folds letter case. Bytes other than ASCII letters stay as they
// are, whatever the locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace mivo {

constexpr bool IsAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool IsAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

constexpr char LowerAscii(char c)
{
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperAscii(char c)
{
    return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The text with its letters lowered; also the key under which names that
// EqualsIgnoringCase finds equal meet, on a destination that folds letter case.
inline std::string AsciiLowercase(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    return lowered;
}

// The name with the case of each letter swapped ("Img0001" gives "iMG0001"): the other
// spelling of a name under which a folding file system finds the same file.
inline std::string SwappedCase(std::string_view name)
{
    std::string swapped(name);
    std::transform(swapped.begin(), swapped.end(), swapped.begin(),
                   [](char c) { return IsAsciiLower(c) ? UpperAscii(c) : LowerAscii(c); });
    return swapped;
}

inline bool HasAsciiLetter(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return IsAsciiUpper(c) || IsAsciiLower(c); });
}

} // namespace mivo
