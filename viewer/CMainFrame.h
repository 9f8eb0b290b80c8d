// The main window: menus, accelerator keys, toolbar, three-pane status bar, dropped
// files, and the routing of every command to whatever handles it.
#pragma once

#include "CmdTarget.h"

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

class CMainFrame final : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    // application: the last target of the command route. recentFiles: what the File
    // menu lists; read again each time the menu opens.
    CMainFrame(const CCmdTarget& application, const CRecentFileList* recentFiles);
    ~CMainFrame() override;

    // Builds status bar, toolbar, menus and keys; -1 when a part cannot be made.
    int OnCreate();

    void SetActiveView(CMivoView* view);
    CMivoView* GetActiveView() const { return m_pActiveView; }
    CMivoDoc* GetActiveDocument() const;

    // View, then document, then frame, then application. False when none handles id.
    bool RouteCommand(CommandId id);
    bool IsCommandRouted(CommandId id) const;
    // Enables what has a handler, disables the rest, sets the check marks.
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

    const CCmdTarget& m_app;
    const CRecentFileList* m_pRecentFileList;
    CStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    CMivoView* m_pActiveView = nullptr;
    std::map<CommandId, QAction*> m_actions;
    QMenu* m_recentMenu = nullptr;          // the popup that holds the recent files
    std::vector<QAction*> m_recentActions;  // entries after the first one
};

} // namespace mivo
