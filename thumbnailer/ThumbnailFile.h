// Writing the finished thumbnail into the path the desktop gives.
#pragma once

#include "FileError.h"

#include <cstdint>
#include <span>
#include <string>

namespace mivo {

// Writes bytes into the file at path itself, creating it when it is not there: some
// desktops hold that file open and read the thumbnail through their own descriptor, so it
// must not be replaced by another file. Refuses anything but a regular file (a symbolic
// link too). On failure no part of bytes is left behind: a file it created is removed,
// a file that was there is left empty.
[[nodiscard]] bool WriteIntoFile(const std::string& path, std::span<const uint8_t> bytes, FileError& error);

} // namespace mivo
