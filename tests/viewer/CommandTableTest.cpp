// The command table: which owner has a command, what is greyed, what runs.
#include "CommandTable.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo {
namespace {

// Checks how a command table routes an id between owners, with handlers that append their owner's
// name to one shared log. The names are joined without a separator, so the final string shows
// which handlers ran and in what order. The handlers keep a pointer to the Calls object, which
// therefore has to stay in place and alive while the table can run them.
struct Calls {
    std::string log;
    // Without a second function the command gets an empty one, and the tests expect such a command
    // to run.
    Command Logging(CommandId id, const char* who, std::function<bool()> enabled = {})
    {
        return {id, [this, who] { log += who; }, std::move(enabled)};
    }
};

TEST(CommandTable, NothingHandlesAnUnknownId)
{
    CCommandTable table;
    Calls calls;
    table.SetCommands(CommandOwner::Frame, {calls.Logging(ID_VIEW_TOOLBAR, "frame")});
    EXPECT_FALSE(table.IsHandled(ID_FILE_PRINT));
    EXPECT_FALSE(table.IsEnabled(ID_FILE_PRINT));
    EXPECT_FALSE(table.Run(ID_FILE_PRINT));
    EXPECT_EQ(calls.log, "");
}

// View, document, frame, application, whatever the order they were added in.
TEST(CommandTable, TheFirstOwnerInTheRouteHasATwiceHandledId)
{
    CCommandTable table;
    Calls calls;
    table.SetCommands(CommandOwner::Application, {calls.Logging(ID_FILE_SAVE, "app")});
    table.SetCommands(CommandOwner::Frame, {calls.Logging(ID_FILE_SAVE, "frame")});
    EXPECT_TRUE(table.Run(ID_FILE_SAVE));
    table.SetCommands(CommandOwner::View, {calls.Logging(ID_FILE_SAVE, "view")});
    table.SetCommands(CommandOwner::Document, {calls.Logging(ID_FILE_SAVE, "doc")});
    EXPECT_TRUE(table.Run(ID_FILE_SAVE));
    // The first run finds only application and frame, the second finds the view as well.
    EXPECT_EQ(calls.log, "frameview");
}

// The owner that has the command decides alone, so a greyed command never falls
// through to a later owner.
TEST(CommandTable, AGreyedCommandRunsNothing)
{
    CCommandTable table;
    Calls calls;
    // Captured by reference, so flipping it changes the next answer without another SetCommands.
    bool enabled = false;
    table.SetCommands(CommandOwner::Document, {calls.Logging(ID_FILE_SAVE, "doc", [&] { return enabled; })});
    table.SetCommands(CommandOwner::Application, {calls.Logging(ID_FILE_SAVE, "app")});
    EXPECT_TRUE(table.IsHandled(ID_FILE_SAVE));
    EXPECT_FALSE(table.IsEnabled(ID_FILE_SAVE));
    EXPECT_FALSE(table.Run(ID_FILE_SAVE));
    enabled = true;
    EXPECT_TRUE(table.IsEnabled(ID_FILE_SAVE));
    EXPECT_TRUE(table.Run(ID_FILE_SAVE));
    EXPECT_EQ(calls.log, "doc");
}

TEST(CommandTable, NewCommandsOfAnOwnerReplaceItsOldOnes)
{
    CCommandTable table;
    Calls calls;
    table.SetCommands(CommandOwner::View, {calls.Logging(ID_CONV, "old"), calls.Logging(ID_EDIT_COPY, "old")});
    table.SetCommands(CommandOwner::Frame, {calls.Logging(ID_EDIT_COPY, "frame")});
    // The new list lacks ID_EDIT_COPY, so that id passes to the frame. Merging the lists would log
    // "old" for it.
    table.SetCommands(CommandOwner::View, {calls.Logging(ID_CONV, "new")});
    EXPECT_TRUE(table.Run(ID_CONV));
    EXPECT_TRUE(table.Run(ID_EDIT_COPY));
    table.SetCommands(CommandOwner::View, {});
    EXPECT_FALSE(table.IsHandled(ID_CONV));
    EXPECT_EQ(calls.log, "newframe");
}

} // namespace
} // namespace mivo
