// The thin platform layer under the document: message box, save-file dialog and wait
// cursor, replaceable so that the document's logic runs and is tested without a window.
#pragma once

#include <QString>

namespace mivo {

enum class MessageIcon { Information, Warning };

struct SaveFileRequest {
    QString defaultExtension; // without the dot
    QString initialName;
    QString filter; // "Name (*.ext)"
};

class Platform {
public:
    virtual ~Platform() = default;
    // Modal; the caption is always the application name.
    virtual void MessageBox(const QString& text, MessageIcon icon) = 0;
    // The chosen path, or an empty string when the user cancels. Asks before an
    // existing file is overwritten.
    virtual QString AskSaveFileName(const SaveFileRequest& request) = 0;
    // The file to open, or an empty string when the user cancels. filter: "Name (*.ext)".
    virtual QString AskOpenFileName(const QString& filter) = 0;
    // 1 shows the wait cursor, -1 restores the one before; calls nest.
    virtual void DoWaitCursor(int nCode) = 0;
};

// The platform in use. Until one is set, a headless one prints messages to standard
// error, cancels every save and shows no cursor.
Platform& CurrentPlatform();
// Returns the platform before; null puts the headless one back.
Platform* SetPlatform(Platform* platform);

// Every message of the viewer goes through here.
void ShowMessage(const QString& text, MessageIcon icon);

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor() { CurrentPlatform().DoWaitCursor(1); }
    ~CWaitCursor() { CurrentPlatform().DoWaitCursor(-1); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace mivo
