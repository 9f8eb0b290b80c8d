// Output titles, level requests and format names.
#include "CaseNames.h"
#include "ImageFormat.h"
#include "LevelRequest.h"
#include "PackTitle.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

// Checks the rules that name and size an output: a path becomes a title, a level text becomes a
// request, a request and a pack's highest level become the level to convert, and format names map
// to formats and extensions. Titles, level texts and level choices run as tables whose rows pair
// an input with its expected result. PrintTo shows the input when a row fails, and the last
// argument of each instantiation turns the row into a test name. The tests share no state, so
// their order does not matter.
struct TitleCase {
    const char* path;
    const char* title;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TitleCase; otherwise a failure prints the struct's raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << "'" << c.path << "'";
}

class Title : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Title, FollowsTheBatchRule)
{
    EXPECT_EQ(PackTitle(GetParam().path), GetParam().title);
}

// A closing .pcd in any case goes, and so does a bare closing dot, but scan.tmp and x.pcdx stay
// whole. Only '/' ends a directory; a backslash is an ordinary character, so disc/sub\x.pcdx gives
// sub\x.pcdx. An empty title is a valid result, as for dir/.pcd.
INSTANTIATE_TEST_SUITE_P(
    Names, Title,
    ::testing::Values(TitleCase{"IMG0002.Pcd", "IMG0002"}, TitleCase{"IMG0001.PCD", "IMG0001"},
                      TitleCase{"scan.tmp", "scan.tmp"}, TitleCase{"a.b.pcd", "a.b"}, TitleCase{"frame.", "frame"},
                      TitleCase{"noext", "noext"}, TitleCase{"/photos.1996/IMG0001.pcd", "IMG0001"},
                      TitleCase{"/photos.1996/noext", "noext"},
                      TitleCase{"D:\\photos.1996\\IMG0001.PCD", "D:\\photos.1996\\IMG0001"},
                      TitleCase{"disc/sub\\x.pcdx", "sub\\x.pcdx"}, TitleCase{"back\\slash.pcd", "back\\slash"},
                      TitleCase{"dir/.pcd", ""}, TitleCase{"dir/", ""}),
    test::NamedBy([](const TitleCase& c) { return c.path; }));

struct LevelCase {
    const char* text;
    LevelRequest::Kind kind;
    // Compared only when kind is Level; the Max and Stored rows carry 0 as a filler.
    ResolutionLevel level;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "'" << c.text << "'";
}

class LevelText : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelText, ParsesNumbersNamesAndWords)
{
    const std::optional<LevelRequest> r = ParseLevelRequest(GetParam().text);
    // Has to be an ASSERT, since the lines below read through the optional and must not run when
    // it is empty.
    ASSERT_TRUE(r.has_value()) << GetParam().text;
    EXPECT_EQ(r->kind, GetParam().kind);
    if (r->kind == LevelRequest::Kind::Level) {
        EXPECT_EQ(r->level, GetParam().level);
    }
}

using K = LevelRequest::Kind;
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelText,
    ::testing::Values(LevelCase{"1", K::Level, 1}, LevelCase{"base/16", K::Level, 1}, LevelCase{"BASE/16", K::Level, 1},
                      LevelCase{"2", K::Level, 2}, LevelCase{"Base/4", K::Level, 2}, LevelCase{"3", K::Level, 3},
                      LevelCase{"base", K::Level, 3}, LevelCase{"4", K::Level, 4}, LevelCase{"4BASE", K::Level, 4},
                      LevelCase{"5", K::Level, 5}, LevelCase{"16base", K::Level, 5}, LevelCase{"max", K::Max, 0},
                      LevelCase{"MAX", K::Max, 0}, LevelCase{"Stored", K::Stored, 0}),
    test::NamedBy([](const LevelCase& c) { return test::Words("Text", c.text); }));

TEST(LevelText, RefusesWhatIsNoLevel)
{
    // The whole text must match: spaces are not trimmed, "maximum" does not pass as "max", and
    // "01" and "+3" are refused although a plain number parser would take them.
    for (const char* text : {"", "0", "6", "64base", "base/8", " base", "base ", "01", "+3", "maximum", "4 base"})
        EXPECT_FALSE(ParseLevelRequest(text).has_value()) << "'" << text << "'";
}

struct ChoiceCase {
    LevelRequest request;
    ResolutionLevel maxLevel;
    ResolutionLevel chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << "kind " << static_cast<int>(c.request.kind) << " level " << c.request.level << " of " << c.maxLevel;
}

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, NeverGoesAboveWhatThePackOffers)
{
    EXPECT_EQ(ChooseLevel(GetParam().request, GetParam().maxLevel), GetParam().chosen);
}

// The request is capped by the pack: level 5 of 3 gives 3. Stored means level 3 at most, so it
// gives 3 of 5 but 2 of 2.
INSTANTIATE_TEST_SUITE_P(
    Levels, Choice,
    ::testing::Values(ChoiceCase{{K::Max, 0}, 5, 5}, ChoiceCase{{K::Max, 0}, 2, 2}, ChoiceCase{{K::Stored, 0}, 5, 3},
                      ChoiceCase{{K::Stored, 0}, 4, 3}, ChoiceCase{{K::Stored, 0}, 2, 2},
                      ChoiceCase{{K::Level, 4}, 5, 4}, ChoiceCase{{K::Level, 5}, 3, 3},
                      ChoiceCase{{K::Level, 2}, 1, 1}, ChoiceCase{{K::Level, 1}, 5, 1}),
    test::NamedBy([](const ChoiceCase& c) {
        // Test names must be unique within a suite. Max and Stored rows both hold level 0 and both
        // occur with a highest level of 5, so the kind has to be part of the name.
        if (c.request.kind == K::Level)
            return test::Words("Level", c.request.level, "Of", c.maxLevel);
        return test::Words(c.request.kind == K::Max ? "Max" : "Stored", "Of", c.maxLevel);
    }));

TEST(Format, NamesAndExtensions)
{
    EXPECT_EQ(ParseImageFormat("PNG"), ImageFormat::Png);
    EXPECT_EQ(ParseImageFormat("bmp"), ImageFormat::Bmp);
    // Two spellings lead to one format, but the extension is fixed: "Tiff" still ends up as .tif
    // and "JPEG" as .jpg.
    EXPECT_EQ(ParseImageFormat("tif"), ImageFormat::Tiff);
    EXPECT_EQ(ParseImageFormat("Tiff"), ImageFormat::Tiff);
    EXPECT_EQ(ParseImageFormat("jpg"), ImageFormat::Jpeg);
    EXPECT_EQ(ParseImageFormat("JPEG"), ImageFormat::Jpeg);
    EXPECT_FALSE(ParseImageFormat("gif").has_value());
    EXPECT_FALSE(ParseImageFormat("").has_value());
    EXPECT_EQ(FormatExtension(ImageFormat::Png), ".png");
    EXPECT_EQ(FormatExtension(ImageFormat::Bmp), ".bmp");
    EXPECT_EQ(FormatExtension(ImageFormat::Tiff), ".tif");
    EXPECT_EQ(FormatExtension(ImageFormat::Jpeg), ".jpg");
}

} // namespace
} // namespace mivo
