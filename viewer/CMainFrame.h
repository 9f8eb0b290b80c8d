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

class CMivoApp;
class CMivoDoc;
class CMivoView;
class CStatusBar;

class CMainFrame final : public QMainWindow, public CCmdTarget {
public:
    explicit CMainFrame(CMivoApp& app);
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
    void UpdateRecentFileMenu();

    QAction* FindAction(CommandId id) const;
    CStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    QToolBar* GetToolBar() const { return m_wndToolBar; }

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

    CMivoApp& m_app;
    CStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    CMivoView* m_pActiveView = nullptr;
    std::map<CommandId, QAction*> m_actions;
    QMenu* m_recentMenu = nullptr;          // the popup that holds the recent files
    std::vector<QAction*> m_recentActions;  // entries after the first one
};

} // namespace mivo
