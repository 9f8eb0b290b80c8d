// The one table of the viewer's commands: for each id the handler, the test that says
// whether it is enabled now, and the owner that handles it. Menus, toolbar and keys all
// run their commands through it.
#pragma once

#include "CommandIds.h"

#include <functional>
#include <map>
#include <vector>

namespace mivo {

// In the order in which a command is looked for: should two owners handle one id, the
// first of them has it.
enum class CommandOwner { View, Document, Frame, Application };

struct Command {
    CommandId id;
    std::function<void()> handler;
    std::function<bool()> enabled = {}; // none: always enabled
};

class CCommandTable {
public:
    // The commands of owner, in place of any it had before.
    void SetCommands(CommandOwner owner, const std::vector<Command>& commands);

    bool IsHandled(CommandId id) const;
    // Handled, and enabled by its owner's test. Anything else shows greyed.
    bool IsEnabled(CommandId id) const;
    // Runs the handler when the command is enabled; false when nothing ran.
    bool Run(CommandId id);

private:
    const Command* Find(CommandId id) const;

    std::map<CommandId, std::map<CommandOwner, Command>> m_commands;
};

} // namespace mivo
