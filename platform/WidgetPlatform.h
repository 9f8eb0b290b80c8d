// The platform layer on Qt widgets: message boxes, file dialogs and the wait cursor.
#pragma once

#include "Platform.h"

namespace mivo {

class CWidgetPlatform final : public Platform {
public:
    void MessageBox(const QString& text, MessageIcon icon) override;
    QString AskSaveFileName(const SaveFileRequest& request) override;
    QString AskOpenFileName(const QString& filter) override;
    void DoWaitCursor(int nCode) override;
};

} // namespace mivo
