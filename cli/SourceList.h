// The sources of --from: a shelf of thousands of disc images is handed over in a file or
// a pipe instead of the command line, which has a length limit.
#pragma once

#include <string>
#include <vector>

namespace mivo::cli {

// Appends the sources listed in file ("-": standard input), one a line, or each ended by
// a NUL with nullSeparated (as find -print0 writes). An entry is taken as the same
// argument on the command line would be, an empty one too; the last one's end may be
// missing. False, with error set, when the list cannot be read.
bool ReadSourceList(const std::string& file, bool nullSeparated, std::vector<std::string>& sources,
                    std::string& error);

} // namespace mivo::cli
