// Readable names for parameterised test cases that stay the same in every build: without
// them a case is known by its index, and ctest's name by a byte dump of the parameter.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <concepts>
#include <string>
#include <string_view>

namespace mivo::test {

// Letters and digits stay; every other run of characters becomes one underscore, and
// none is left at either end ("base/4" gives "base_4", "-o out" gives "o_out").
inline std::string NameFrom(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
            if (gap && !name.empty())
                name += '_';
            name += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// Numbers and texts joined by blanks, for NameFrom: Words("Level", 3) gives "Level 3".
template <typename... Parts>
std::string Words(const Parts&... parts)
{
    std::string text;
    auto add = [&text](const auto& part) {
        if (!text.empty())
            text += ' ';
        if constexpr (std::integral<std::decay_t<decltype(part)>>)
            text += std::to_string(static_cast<long long>(part));
        else
            text += std::string_view(part);
    };
    (add(parts), ...);
    return text;
}

// Names a case after its `name` field.
struct CaseName {
    template <typename T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        return NameFrom(info.param.name);
    }
};

// Names a case by what `describe` makes of its parameter.
template <typename Describe>
auto NamedBy(Describe describe)
{
    return [describe](const auto& info) { return NameFrom(describe(info.param)); };
}

} // namespace mivo::test
