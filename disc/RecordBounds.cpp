// The walk is libcdio's: a zero byte where a record would start is skipped; and, as the
// standard has it, the rest of the sector too. Both walks are checked.
#include "RecordBounds.h"

#include "Sectors.h"

#include <cdio/iso9660.h>

namespace mivo::disc {

namespace {

// The parts of an entry that libcdio reads must lie inside it.
bool EntryFits(const uint8_t* e, size_t len)
{
    const auto is = [e](const char* sig) { return e[0] == sig[0] && e[1] == sig[1]; };
    if (is("NM") || is("RR"))
        return len >= 5;
    if (is("SP"))
        return len >= 7;
    if (is("PX"))
        return len >= 36;
    if (is("PN"))
        return len >= 20;
    if (is("CE"))
        return len >= 28;
    if (is("CL") || is("PL"))
        return len >= 12;
    if (is("ER"))
        return len >= 8 && 8u + e[4] + e[5] + e[6] <= len;
    if (is("TF")) {
        if (len < 5)
            return false;
        const size_t stamp = (e[4] & 0x80) ? 17 : 7;
        size_t count = 0;
        for (int bit = 0; bit < 7; ++bit)
            count += (e[4] >> bit) & 1;
        return 5 + count * stamp <= len;
    }
    if (is("SL")) {
        if (len < 5)
            return false;
        size_t at = 5;
        while (len - at > 1) {
            at += 2 + e[at + 1];
            if (at > len)
                return false;
        }
        return true;
    }
    return true;
}

bool RecordFits(std::span<const uint8_t> dir, size_t at, size_t length)
{
    constexpr size_t kFixed = sizeof(iso9660_dir_t); // 33: the name's length is its last byte
    if (length < kFixed + 1 || at + length > dir.size())
        return false;
    const size_t nameLength = dir[at + kFixed - 1];
    size_t su = kFixed + nameLength;
    if (su > length)
        return false;
    if (su & 1)
        ++su;
    const uint8_t* e = dir.data() + at + su;
    int64_t left = static_cast<int64_t>(length) - static_cast<int64_t>(su);
    while (left > 3) {
        const size_t len = e[2];
        if (len < 3)
            break; // where libcdio stops too
        if (len < 4 || static_cast<int64_t>(len) > left || !EntryFits(e, len))
            return false;
        e += len;
        left -= static_cast<int64_t>(len);
    }
    return true;
}

bool Walk(std::span<const uint8_t> dir, bool zeroEndsSector)
{
    const size_t size = dir.size();
    size_t at = 0;
    while (at < size) {
        const size_t length = dir[at];
        if (length == 0) {
            at = zeroEndsSector ? (at / kUserBytes + 1) * kUserBytes : at + 1;
            continue;
        }
        if (!RecordFits(dir, at, length))
            return false;
        at += length;
    }
    return true;
}

} // namespace

bool RecordsKeepInBounds(std::span<const uint8_t> folder)
{
    return Walk(folder, false) && Walk(folder, true);
}

} // namespace mivo::disc
