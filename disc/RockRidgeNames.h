// libcdio 2.1 reads a Rock Ridge name only as far as its directory record holds it: the
// rest of a long name goes on in a continuation area (a SUSP CE entry), which libcdio
// does not follow. The whole names are read here, from the folder's own bytes and from
// the continuation areas, which the caller reads within the image's bounds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mivo::disc {

// Reads length bytes at offset in sector lsn (offset + length within the sector); false
// when the sector lies outside the image or cannot be read.
using AreaReader = std::function<bool(uint32_t lsn, uint32_t offset, uint32_t length, std::vector<uint8_t>& out)>;

class LongNames {
public:
    // Reads whole every name of the folder's records that goes on past its record. The
    // records have been checked to keep within their bounds. Returns false with why set
    // when a name cannot be read whole.
    bool Read(std::span<const uint8_t> folder, const AreaReader& read, std::string& why);

    // The whole name of the entry libcdio lists at lsn as `listed`, or nothing when that
    // name is whole as it stands. Each is handed out once, in the order of the records.
    std::optional<std::string> Take(uint32_t lsn, const std::string& listed);

    // True when every name read was handed out.
    bool AllTaken() const { return m_names.empty(); }

private:
    bool Record(std::span<const uint8_t> record, const AreaReader& read, std::string& why);

    // By where libcdio lists the entry and what it lists as its name; equal keys keep
    // the records' order.
    std::multimap<std::pair<uint32_t, std::string>, std::string> m_names;
};

} // namespace mivo::disc
