// The base of everything that handles numbered commands: a message map from id to handler.
#pragma once

#include "CommandIds.h"

#include <functional>
#include <unordered_map>

namespace mivo {

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the handler of id; false when this target has none.
    bool OnCmdMsg(CommandId id) const;
    // Whether this target handles id, and if so whether it is enabled right now.
    bool HasCommand(CommandId id) const { return m_messageMap.contains(id); }
    bool IsCommandEnabled(CommandId id) const;

protected:
    using Handler = std::function<void()>;
    using EnabledTest = std::function<bool()>;
    // One message-map entry; without a test the command is always enabled.
    void MapCommand(CommandId id, Handler handler, EnabledTest enabled = {});

private:
    struct Entry {
        Handler handler;
        EnabledTest enabled;
    };
    std::unordered_map<CommandId, Entry> m_messageMap;
};

} // namespace mivo
