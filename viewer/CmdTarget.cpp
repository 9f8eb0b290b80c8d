// Message map lookups.
#include "CmdTarget.h"

#include <utility>

namespace mivo {

// Looks commands up in one map from id to handler and optional test. A disabled command still
// counts as handled: OnCmdMsg returns true without running it.
bool CCmdTarget::OnCmdMsg(CommandId id) const
{
    const auto it = m_messageMap.find(id);
    if (it == m_messageMap.end())
        return false;
    if (!it->second.enabled || it->second.enabled())
        it->second.handler();
    return true;
}

bool CCmdTarget::IsCommandEnabled(CommandId id) const
{
    const auto it = m_messageMap.find(id);
    return it != m_messageMap.end() && (!it->second.enabled || it->second.enabled());
}

void CCmdTarget::MapCommand(CommandId id, Handler handler, EnabledTest enabled)
{
    // Mapping an id again replaces its earlier entry.
    m_messageMap[id] = Entry{std::move(handler), std::move(enabled)};
}

} // namespace mivo
