// Level names and the level a pack converts at.
#include "LevelRequest.h"

#include "PackLayout.h"
#include "TextCase.h"

#include <string>

namespace mivo {

// Turns what a user typed into a request, then settles it against a pack. NeededFileLength works
// from the request alone, before loading; ChooseLevel needs the pack's highest level, so it comes
// after.
std::optional<LevelRequest> ParseLevelRequest(std::string_view text)
{
    if (EqualsIgnoringCase(text, "max"))
        return LevelRequest{LevelRequest::Kind::Max, 0};
    if (EqualsIgnoringCase(text, "stored"))
        return LevelRequest{LevelRequest::Kind::Stored, 0};
    // The number must match exactly, so "05" or " 5" is refused; only names ignore case.
    for (ResolutionLevel level = kLevelBase16; level <= kHighestSelectableLevel; ++level)
        if (text == std::to_string(level) || EqualsIgnoringCase(text, LevelName(level)))
            return LevelRequest{LevelRequest::Kind::Level, level};
    return std::nullopt;
}

ResolutionLevel ChooseLevel(const LevelRequest& request, ResolutionLevel maxLevel)
{
    switch (request.kind) {
    case LevelRequest::Kind::Max: return maxLevel;
    case LevelRequest::Kind::Stored: return std::min(maxLevel, kLevelBase);
    // Asking for 5 of a pack that stops at 4 gives 4, not a failure.
    case LevelRequest::Kind::Level: return std::min(maxLevel, request.level);
    }
    return maxLevel;
}

int64_t NeededFileLength(const LevelRequest& request)
{
    // Max and Stored depend on what the pack offers, unknown until it is loaded.
    if (request.kind != LevelRequest::Kind::Level)
        return -1;
    switch (request.level) {
    case kLevelBase16: return kBase16MinLength;
    case kLevelBase4: return kBase4MinLength;
    default: return -1;
    }
}

} // namespace mivo
