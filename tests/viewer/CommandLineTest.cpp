// The command line's requests and the display check, without a window.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using mivo::ClassifyTail;
using mivo::TailRequest;

// Runs two functions of the viewer's start-up against tables of named rows. Both functions take
// their surroundings as callbacks, so each row supplies the answer to "does this file exist" or
// the values of the environment variables, and neither the disk nor the real environment affects a
// result. The name in a row becomes the last part of the test's name.
struct TailCase {
    const char* name;
    QStringList args;
    bool fileExists; // a file of the one argument's name exists
    TailRequest expected;
};

class CommandLineTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandLineTail, IsAPathUnlessExactlyARequest)
{
    const TailCase& c = GetParam();
    // The callback ignores the name it is given, so the row's flag answers for whatever path is
    // asked about.
    EXPECT_EQ(ClassifyTail(c.args, [&](const QString&) { return c.fileExists; }), c.expected);
}

// An existing file wins over a request: "--help" alone is Help, but Open once a file of that name
// exists.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandLineTail,
    testing::Values(TailCase{"Help", {"--help"}, false, TailRequest::Help},
                    TailCase{"Version", {"--version"}, false, TailRequest::Version},
                    TailCase{"HelpFileExists", {"--help"}, true, TailRequest::Open},
                    TailCase{"VersionFileExists", {"--version"}, true, TailRequest::Open},
                    TailCase{"HelpAmongWords", {"--help", "me.pcd"}, false, TailRequest::Open},
                    TailCase{"HelpAfterWord", {"my", "--help"}, false, TailRequest::Open},
                    TailCase{"ShortH", {"-h"}, false, TailRequest::Open},
                    TailCase{"HelpWithValue", {"--help=all"}, false, TailRequest::Open},
                    TailCase{"Empty", {}, false, TailRequest::Open},
                    TailCase{"Path", {"IMG0001.PCD"}, false, TailRequest::Open}),
    [](const testing::TestParamInfo<TailCase>& p) { return p.param.name; });

struct DisplayCase {
    const char* name;
    std::map<std::string, QString> environment;
    bool windowPossible;
};

class DisplayCheck : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheck, RefusesOnlyWhereX11HasNoDisplay)
{
    const DisplayCase& c = GetParam();
    // An unset variable reads as a null string, while the EmptyDisplay row hands over an empty
    // one. Both rows expect a refusal.
    const auto getenv = [&](const char* name) {
        const auto it = c.environment.find(name);
        return it == c.environment.end() ? QString() : it->second;
    };
    // The value is the refusal's text; no value means that a window is possible.
    const std::optional<QString> missing = mivo::MissingDisplay(getenv);
    EXPECT_EQ(!missing.has_value(), c.windowPossible);
    if (missing) {
        EXPECT_FALSE(missing->contains(QLatin1Char('\n'))) << "one line";
        EXPECT_TRUE(missing->contains(QLatin1String("mivo-convert")));
        EXPECT_TRUE(missing->contains(QLatin1String("desktop session")));
    }
}

// Asking for offscreen or wayland passes with no display variable set, while asking for xcb does
// not.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayCheck,
    testing::Values(DisplayCase{"Nothing", {}, false},
                    DisplayCase{"X11", {{"DISPLAY", ":0"}}, true},
                    DisplayCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                    DisplayCase{"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}}, false},
                    DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
                    DisplayCase{"WaylandAsked", {{"QT_QPA_PLATFORM", "wayland"}}, true},
                    DisplayCase{"EmptyDisplay", {{"DISPLAY", ""}}, false}),
    [](const testing::TestParamInfo<DisplayCase>& p) { return p.param.name; });

} // namespace
