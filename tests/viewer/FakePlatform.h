// A platform for tests: records messages, answers file dialogs from a queue, and
// tracks the wait cursor.
#pragma once

#include "Platform.h"

#include <QStringList>

#include <vector>

namespace mivo::test {

// Records what the code under test asks of the platform and returns at once, without showing
// anything. A test fills the answer queues beforehand; each dialog takes the front entry, and an
// empty queue answers with an empty name, as if cancelled. The records are public and only add up,
// so a test compares them before and after a step.
class FakePlatform final : public Platform {
public:
    struct Message {
        QString text;
        MessageIcon icon;
    };

    void MessageBox(const QString& text, MessageIcon icon) override { messages.push_back({text, icon}); }
    QString AskSaveFileName(const SaveFileRequest& request) override
    {
        ++saveAsked;
        lastSaveRequest = request;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    QString AskOpenFileName(const QString& filter) override
    {
        ++openAsked;
        lastOpenFilter = filter;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    void DoWaitCursor(int nCode) override
    {
        ++waitCalls;
        // Any code of 0 or less lowers the depth.
        waitDepth += nCode > 0 ? 1 : -1;
    }

    std::vector<Message> messages;
    QStringList saveAnswers;
    QStringList openAnswers;
    SaveFileRequest lastSaveRequest;
    QString lastOpenFilter;
    int saveAsked = 0;
    int openAsked = 0;
    int waitCalls = 0;
    int waitDepth = 0;
};

} // namespace mivo::test
