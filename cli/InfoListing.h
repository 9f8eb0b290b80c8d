// What --info prints of a pack's information block: lines under its levels, or one JSON
// object per pack.
#pragma once

#include "PackContents.h"
#include "PackInfo.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo::cli {

// "  scanned: 1994-06-15T12:34:56Z", ... for the fields present; none for a blank block.
std::vector<std::string> InfoLines(const PackInfo& info);

struct JsonPack {
    std::string path;      // as shown in lines: on disk, or IMAGE/INNER/PATH
    std::string discImage; // for a pack read from an image
    std::string innerPath;
    const PackContents* contents = nullptr; // null with error
    const PackInfo* info = nullptr;
    std::string error;
};

// One object, on one line, written as the manifest's records are: a name that is not
// UTF-8 goes under its key with "_bytes" appended, as the hex of its bytes.
std::string InfoJson(const JsonPack& pack);

// The fields present, under the keys of InfoJson, each value as text.
std::vector<std::pair<std::string, std::string>> InfoFieldTexts(const PackInfo& info);

} // namespace mivo::cli
