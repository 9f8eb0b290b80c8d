// A name's parts are NM entries, each saying whether the name goes on; a CE entry says
// where the next area is. Continuation areas are bounded as the kernel's reader bounds
// them: each within one sector, at most 32 for one name.
#include "RockRidgeNames.h"

#include "Sectors.h"

#include <cstring>
#include <set>

namespace mivo::disc {

namespace {

constexpr size_t kMaxAreas = 32;
constexpr size_t kMaxNameBytes = 4096;
constexpr uint8_t kGoesOn = 1;
constexpr uint8_t kCurrent = 2;
constexpr uint8_t kParent = 4;

struct Area {
    uint32_t lsn;
    uint32_t offset;
    uint32_t length;
};

// What the system use areas read so far say of the name.
struct NameParts {
    std::string name; // joined as libcdio joins the parts
    bool any = false;
    bool goesOn = false;       // the last part says the name continues
    std::optional<Area> next;  // the CE entry of the last area read
};

// The little-endian half of a both-endian 32-bit field.
uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void AddPart(const uint8_t* e, size_t len, NameParts& parts)
{
    const uint8_t flags = e[4];
    parts.any = true;
    parts.goesOn = (flags & kGoesOn) != 0;
    if (flags & kParent) {
        parts.name += "..";
    } else if (flags & kCurrent) {
        parts.name += ".";
    } else if ((flags & ~kGoesOn) == 0) {
        // libcdio joins the parts with strncat: a part ends at a zero byte.
        const char* text = reinterpret_cast<const char*>(e + 5);
        parts.name.append(text, ::strnlen(text, len - 5));
    }
}

// Reads the entries of one system use area; false when one does not keep within it.
bool ReadArea(const uint8_t* p, size_t size, NameParts& parts)
{
    parts.next.reset();
    size_t at = 0;
    while (size - at > 3) {
        const uint8_t* e = p + at;
        const size_t len = e[2];
        if (len < 3)
            break; // where libcdio stops too
        if (len < 4 || len > size - at)
            return false;
        if (e[0] == 'N' && e[1] == 'M' && len >= 5)
            AddPart(e, len, parts);
        else if (e[0] == 'C' && e[1] == 'E' && len >= 28)
            parts.next = Area{Le32(e + 4), Le32(e + 12), Le32(e + 20)};
        at += len;
    }
    return true;
}

// Follows the continuation areas while the name is unfinished, or not begun.
bool FollowAreas(NameParts& parts, const AreaReader& read, std::string& why)
{
    std::set<std::pair<uint32_t, uint32_t>> seen;
    std::vector<uint8_t> bytes;
    for (size_t areas = 0; parts.next && (parts.goesOn || !parts.any); ++areas) {
        const Area area = *parts.next;
        if (areas == kMaxAreas) {
            why = "it goes on in more than " + std::to_string(kMaxAreas) + " continuation areas";
            return false;
        }
        if (!seen.insert({area.lsn, area.offset}).second) {
            why = "its continuation areas loop";
            return false;
        }
        if (area.offset > kUserBytes || area.length > kUserBytes - area.offset ||
            !read(area.lsn, area.offset, area.length, bytes)) {
            why = "its continuation area lies outside the image, or cannot be read";
            return false;
        }
        if (!ReadArea(bytes.data(), bytes.size(), parts)) {
            why = "a bad entry in its continuation area";
            return false;
        }
        if (parts.name.size() > kMaxNameBytes) {
            why = "it is longer than " + std::to_string(kMaxNameBytes) + " bytes";
            return false;
        }
    }
    return true;
}

} // namespace

bool LongNames::Read(std::span<const uint8_t> folder, const AreaReader& read, std::string& why)
{
    m_names.clear();
    // The walk libcdio lists a folder by: a zero byte ends the sector's records. The
    // records after the first of a file in several extents are listed with the first.
    bool inFileOfExtents = false;
    size_t at = 0;
    while (at < folder.size()) {
        const size_t length = folder[at];
        if (length == 0) {
            at = (at / kUserBytes + 1) * kUserBytes;
            continue;
        }
        const std::span<const uint8_t> record = folder.subspan(at, length);
        const bool listedWithTheFirst = inFileOfExtents;
        inFileOfExtents = (record[25] & 0x80) != 0;
        if (!listedWithTheFirst && !Record(record, read, why))
            return false;
        at += length;
    }
    return true;
}

bool LongNames::Record(std::span<const uint8_t> record, const AreaReader& read, std::string& why)
{
    const size_t nameLength = record[32];
    if (nameLength == 1 && record[33] <= 1)
        return true; // the folder itself, and its parent
    size_t su = 33 + nameLength;
    su += su & 1;
    NameParts parts;
    if (su < record.size())
        (void)ReadArea(record.data() + su, record.size() - su, parts); // its bounds are checked
    if (parts.any && !parts.goesOn)
        return true; // whole in its record
    // Without a part of it in the record, libcdio lists the ISO 9660 name.
    const char* isoName = reinterpret_cast<const char*>(record.data() + 33);
    const std::string listed = parts.any ? parts.name : std::string(isoName, ::strnlen(isoName, nameLength));
    if (!FollowAreas(parts, read, why))
        return false;
    if (!parts.any)
        return true;
    if (parts.goesOn) {
        why = "the name ends unfinished";
        return false;
    }
    m_names.emplace(std::make_pair(Le32(record.data() + 2), listed), parts.name);
    return true;
}

std::optional<std::string> LongNames::Take(uint32_t lsn, const std::string& listed)
{
    const std::pair<uint32_t, std::string> key(lsn, listed);
    const auto it = m_names.lower_bound(key); // the first of equal keys
    if (it == m_names.end() || it->first != key)
        return std::nullopt;
    std::string whole = std::move(it->second);
    m_names.erase(it);
    return whole;
}

} // namespace mivo::disc
