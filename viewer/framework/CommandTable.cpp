// Lookups in the command table.
#include "CommandTable.h"

namespace mivo {

void CCommandTable::SetCommands(CommandOwner owner, const std::vector<Command>& commands)
{
    // Takes the owner out of every id, then drops ids left without an owner. Find relies on this,
    // since it dereferences begin() of the inner map unchecked.
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        it->second.erase(owner);
        it = it->second.empty() ? m_commands.erase(it) : std::next(it);
    }
    for (const Command& command : commands)
        m_commands[command.id].insert_or_assign(owner, command);
}

const Command* CCommandTable::Find(CommandId id) const
{
    const auto it = m_commands.find(id);
    // The inner map is sorted by CommandOwner, so its first entry has precedence: View comes
    // before Document.
    return it == m_commands.end() ? nullptr : &it->second.begin()->second;
}

bool CCommandTable::IsHandled(CommandId id) const
{
    return Find(id) != nullptr;
}

bool CCommandTable::IsEnabled(CommandId id) const
{
    const Command* command = Find(id);
    // Only the first owner's test counts; a command disabled there does not fall through to the
    // next owner.
    return command && (!command->enabled || command->enabled());
}

bool CCommandTable::Run(CommandId id)
{
    if (!IsEnabled(id))
        return false;
    // A copy: the handler may replace the table's commands while it runs.
    const std::function<void()> handler = Find(id)->handler;
    if (handler)
        handler();
    return true;
}

} // namespace mivo
