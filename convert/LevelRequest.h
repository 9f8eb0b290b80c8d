// The level a conversion asks for, and the level a given pack converts at.
#pragma once

#include "ResolutionLevel.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivo {

struct LevelRequest {
    enum class Kind {
        Level,  // a level 1..5
        Max,    // the highest level the pack offers
        Stored, // the best of the three stored levels, as the dialog converts
    };
    Kind kind = Kind::Max;
    ResolutionLevel level = 0; // for Kind::Level
};

// "1".."5", a level name ("base/16", "Base/4", "BASE", "4base", "16Base"; any letter
// case), "max" or "stored".
[[nodiscard]] std::optional<LevelRequest> ParseLevelRequest(std::string_view text);

// The level a pack whose highest level is maxLevel converts at.
ResolutionLevel ChooseLevel(const LevelRequest& request, ResolutionLevel maxLevel);

// How much of the file the loader needs to see for the request: the end of the asked
// level's stored planes for levels 1 and 2, or -1 for all of it.
int64_t NeededFileLength(const LevelRequest& request);

} // namespace mivo
