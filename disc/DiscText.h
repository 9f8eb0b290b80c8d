// Text read from an image or a cue sheet, as the reader compares and shows it.
#pragma once

#include <string>

namespace mivo::disc {

// As an error line shows it: no control characters, not too long.
std::string Printable(const std::string& text);

std::string TrimSpace(std::string s);

// For comparisons that ignore letter case, as cue sheet keywords and names need.
std::string Upper(std::string s);

} // namespace mivo::disc
