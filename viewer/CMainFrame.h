// The main window: menus, accelerator keys, toolbar, three-pane status bar, dropped
// files, and the routing of every command to whatever handles it.
#pragma once

#include "CommandTable.h"

#include <QMainWindow>

#include <map>
#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace mivo {

class CMivoDoc;
class CMivoView;
class CRecentFileList;
class CStatusBar;

class CMainFrame final : public QMainWindow {
    Q_OBJECT

public:
    // recentFiles: what the File menu lists; read again each time the menu opens.
    explicit CMainFrame(const CRecentFileList* recentFiles);
    ~CMainFrame() override;

    // Builds status bar, toolbar, menus and keys; -1 when a part cannot be made.
    int OnCreate();

    void SetActiveView(CMivoView* view);
    CMivoView* GetActiveView() const { return m_pActiveView; }
    CMivoDoc* GetActiveDocument() const;

    // Every command of the window, with its handler and owner. The frame's own are the
    // toolbar and status bar switches and the context help.
    CCommandTable& GetCommandTable() { return m_commands; }
    // Enables what has an enabled handler, greys the rest, sets the check marks.
    void UpdateCommandUI();
    void OnUpdateFrameTitle();

    QAction* FindAction(CommandId id) const;
    CStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    QToolBar* GetToolBar() const { return m_wndToolBar; }

signals:
    // Files dropped on the window from the file manager, in the order it lists them.
    void FilesDropped(const QStringList& paths);

protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool CreateStatusBar();
    bool CreateToolBar();
    void CreateMenus();
    void CreateAccelerators();
    QAction* CommandAction(CommandId id, const QString& text);
    void OnCommand(CommandId id);
    void OnBarCheck(QWidget* bar);
    void UpdateRecentFileMenu();

    CCommandTable m_commands;
    const CRecentFileList* m_pRecentFileList;
    CStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    CMivoView* m_pActiveView = nullptr;
    std::map<CommandId, QAction*> m_actions;
    QMenu* m_recentMenu = nullptr;          // the popup that holds the recent files
    std::vector<QAction*> m_recentActions;  // entries after the first one
};

} // namespace mivo
