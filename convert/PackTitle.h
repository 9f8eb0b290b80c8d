// The name an output file takes after its pack.
#pragma once

#include <string>
#include <string_view>

namespace mivo {

// The file name without its folder and without an extension of ".pcd" (any letter
// case), "." or none; any other extension stays: "IMG0002.Pcd" gives "IMG0002",
// "scan.tmp" gives "scan.tmp", "a.b.pcd" gives "a.b", "frame." gives "frame". The
// folder ends at the last "/"; a backslash is part of the name.
std::string PackTitle(std::string_view packPath);

} // namespace mivo
