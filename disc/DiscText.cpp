/*
 * Cleans up strings taken from a disc or a cue sheet; each function changes and returns its own
 * copy.
 */
#include "DiscText.h"

#include <algorithm>
#include <cctype>

namespace mivo::disc {

std::string Printable(const std::string& text)
{
    std::string s = text.substr(0, 200);
    for (char& c : s) {
        // The cast keeps bytes from 0x80 up, negative where char is signed, from passing for
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return s;
}

std::string TrimSpace(std::string s)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace mivo::disc
