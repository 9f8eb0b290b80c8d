// libcdio 2.1 trusts the lengths inside directory records: a name, a Rock Ridge entry or
// one of its parts that claims more bytes than its record holds is read past the end of
// the folder's buffer. So before libcdio reads a folder, its records are checked to keep
// within their bounds (only lengths are checked; libcdio does the reading).
#pragma once

#include <cstdint>
#include <span>

namespace mivo::disc {

// True when every record of the folder's bytes, and every system use entry in it, keeps
// within its bounds.
bool RecordsKeepInBounds(std::span<const uint8_t> folder);

} // namespace mivo::disc
