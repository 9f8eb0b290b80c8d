// Menus, keys, bars, drops and command routing of the main window.
#include "CMainFrame.h"

#include "CMivoDoc.h"
#include "CMivoView.h"
#include "CStatusBar.h"
#include "MivoResources.h"
#include "NativePath.h"
#include "RecentFileList.h"

#include <array>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QToolBar>


namespace mivo {

namespace {

// Turns the resource tables into a status bar, toolbar, menus and shortcut keys, and sends what
// the user triggers there to the command table. Toolbar and menus share one action per command id,
// kept in m_actions, so one pass of UpdateCommandUI sets enabled states and check marks in both.
// The constructor only registers the frame's own commands; OnCreate builds the parts, in an order
// that matters. Recent-file entries are rebuilt whenever their popup opens, and dropped files
// leave as a signal.
constexpr int kPromptPane = 0;
constexpr int kWindowScreenFraction = 4; // the window starts at three quarters of the screen
// Both ends of the id range are included, hence the + 1.
constexpr int kRecentFileCount = ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1;

} // namespace

CMainFrame::CMainFrame(const CRecentFileList* recentFiles) : m_pRecentFileList(recentFiles)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(QIcon(QString::fromLatin1(res::kAppIcon)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        // Multiplies first, then divides: 1920 x 1040 available gives 5760 x 3120, then 1440 x
        // 780.
        resize(available * (kWindowScreenFraction - 1) / kWindowScreenFraction);
    }
    // The handlers read the bar pointers when they run, so it does not matter that both are still
    // null here.
    const std::vector<Command> own = {
        {ID_VIEW_TOOLBAR, [this] { OnBarCheck(m_wndToolBar); }},
        {ID_VIEW_STATUS_BAR, [this] { OnBarCheck(m_wndStatusBar); }},
        // Kept enabled and unchecked; there is no help to show.
        {ID_CONTEXT_HELP, [] {}},
    };
    m_commands.SetCommands(CommandOwner::Frame, own);
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate()
{
    // The toolbar comes before the menus because both set the text of the shared actions: the
    // later call wins, so a command in both ends up with its menu text. The recent-file update
    // further down needs the action that CreateMenus makes.
    if (!CreateStatusBar() || !CreateToolBar())
        return -1;
    CreateMenus();
    CreateAccelerators();
    UpdateRecentFileMenu();
    UpdateCommandUI();
    return 0;
}

bool CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new CStatusBar(this);
    if (!m_wndStatusBar->SetIndicators(res::StatusIndicators()))
        return false;
    m_wndStatusBar->setAccessibleName(QStringLiteral("Status bar"));
    const std::array paneNames = {QStringLiteral("Message"), QStringLiteral("Level and size"),
                                  QStringLiteral("Level name")};
    for (int i = 0; i < static_cast<int>(paneNames.size()); ++i)
        m_wndStatusBar->SetPaneName(i, paneNames[static_cast<size_t>(i)]);
    setStatusBar(m_wndStatusBar);
    return true;
}

bool CMainFrame::CreateToolBar()
{
    const QPixmap strip(QString::fromLatin1(res::kToolbarImage));
    if (strip.isNull())
        return false;
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QString::number(AFX_IDW_TOOLBAR));
    m_wndToolBar->setAccessibleName(QStringLiteral("Toolbar"));
    m_wndToolBar->setIconSize({res::kToolbarImageWidth, res::kToolbarImageHeight});
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    int image = 0;
    for (const CommandId id : res::ToolbarButtons()) {
        if (id == ID_SEPARATOR) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* action = CommandAction(id, res::CommandTooltip(id));
        // Separators have no picture in the strip, so image counts buttons only: in button,
        // separator, button, the second button takes the cell starting at one image width.
        action->setIcon(QIcon(
            strip.copy(image * res::kToolbarImageWidth, 0, res::kToolbarImageWidth, res::kToolbarImageHeight)));
        action->setIconVisibleInMenu(false);
        action->setToolTip(res::CommandTooltip(id));
        m_wndToolBar->addAction(action);
        ++image;
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    // Keeps the toolbar's check mark right when it is shown or hidden by something other than its
    // command.
    connect(m_wndToolBar, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
    return true;
}

void CMainFrame::CreateMenus()
{
    QMenu* popup = nullptr;
    for (const res::MenuEntry& entry : res::MainMenu()) {
        switch (entry.kind) {
        case res::MenuKind::Popup:
            popup = menuBar()->addMenu(QString::fromLatin1(entry.text));
            connect(popup, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
            break;
        // Commands after this point go straight onto the menu bar until the next popup starts.
        case res::MenuKind::EndPopup:
            popup = nullptr;
            break;
        case res::MenuKind::Separator:
            if (popup)
                popup->addSeparator();
            break;
        case res::MenuKind::Command: {
            QAction* action = CommandAction(entry.id, QString::fromLatin1(entry.text));
            if (popup)
                popup->addAction(action);
            else
                menuBar()->addAction(action);
            // The popup holding the first recent-file id is remembered, since the further entries
            // are inserted there later.
            if (entry.id == ID_FILE_MRU_FILE1 && popup) {
                m_recentMenu = popup;
                connect(popup, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFileMenu);
            }
            break;
        }
        }
    }
}

void CMainFrame::CreateAccelerators()
{
    for (const res::Accelerator& accel : res::Accelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(accel.keys), this);
        const CommandId id = accel.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] {
            // A shortcut does not go through the QAction, so the enabled state has to be asked for
            // at each key press.
            if (m_commands.IsEnabled(id))
                OnCommand(id);
        });
    }
}

QAction* CMainFrame::CommandAction(CommandId id, const QString& text)
{
    // A reference into the map: a new id gets a null slot that is filled in place, and later calls
    // for the same id return the existing action.
    QAction*& action = m_actions[id];
    if (!action) {
        action = new QAction(this);
        action->setStatusTip(res::CommandPrompt(id));
        action->setIconVisibleInMenu(false);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    if (!text.isEmpty())
        action->setText(text);
    return action;
}

QAction* CMainFrame::FindAction(CommandId id) const
{
    // Uses find rather than operator[], which would leave a null action in the map for
    // UpdateCommandUI to dereference.
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::SetActiveView(CMivoView* view)
{
    m_pActiveView = view;
    // The main window takes ownership of the view, and setting another one deletes the previous
    // central widget.
    setCentralWidget(view);
}

CMivoDoc* CMainFrame::GetActiveDocument() const
{
    return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CMainFrame::OnCommand(CommandId id)
{
    m_commands.Run(id);
    // A command may change what is possible next, so the states are refreshed after each one.
    UpdateCommandUI();
}

void CMainFrame::OnBarCheck(QWidget* bar)
{
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // whole window is not shown.
    if (bar)
        bar->setVisible(bar->isHidden());
}

void CMainFrame::UpdateCommandUI()
{
    for (const auto& [id, action] : m_actions) {
        if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) {
            const QWidget* bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(m_wndToolBar) : m_wndStatusBar;
            action->setCheckable(true);
            action->setChecked(bar && !bar->isHidden());
        }
        action->setEnabled(m_commands.IsEnabled(id));
    }
}

void CMainFrame::OnUpdateFrameTitle()
{
    const CMivoDoc* doc = GetActiveDocument();
    const QString title = doc ? doc->GetTitle() : QString();
    setWindowTitle(title + QStringLiteral(" - ") + res::GetDocString(res::DocStringIndex::WindowTitle));
}

void CMainFrame::UpdateRecentFileMenu()
{
    // The first entry stays in the menu for good and marks where the others go; before the menus
    // exist there is nothing to update.
    QAction* first = FindAction(ID_FILE_MRU_FILE1);
    if (!first || !m_recentMenu)
        return;
    for (size_t i = 0; i < m_recentActions.size(); ++i) {
        // m_recentActions[0] is the second file, hence the + 1. The map entry must go before the
        // action is deleted, or UpdateCommandUI would follow a dangling pointer.
        m_actions.erase(ID_FILE_MRU_FILE1 + 1 + static_cast<int>(i));
        m_recentMenu->removeAction(m_recentActions[i]);
        delete m_recentActions[i];
    }
    m_recentActions.clear();

    const CRecentFileList* list = m_pRecentFileList;
    const int count = list ? std::min(static_cast<int>(list->Entries().size()), kRecentFileCount) : 0;
    auto menuText = [list](int index) {
        QString name = list->GetDisplayName(index);
        // A single & would mark a mnemonic, so R&D at index 0 becomes "&1 R&&D". The number is
        // filled in before the name, so a %1 within a file name is not taken for a placeholder.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
    };
    if (count == 0) {
        first->setText(QStringLiteral("Recent File"));
    } else {
        first->setText(menuText(0));
        const QList<QAction*> items = m_recentMenu->actions();
        const qsizetype at = items.indexOf(first);
        // Each further entry is inserted before this same item, which keeps the list's order;
        // null, when the first entry is the last item, appends instead.
        QAction* before = at + 1 < items.size() ? items[at + 1] : nullptr;
        for (int i = 1; i < count; ++i) {
            QAction* action = CommandAction(ID_FILE_MRU_FILE1 + i, menuText(i));
            m_recentMenu->insertAction(before, action);
            m_recentActions.push_back(action);
        }
    }
    // Newly made actions start enabled, so they need their state from the command table before the
    // popup appears.
    UpdateCommandUI();
}

bool CMainFrame::event(QEvent* event)
{
    // Menu and toolbar prompts go to pane 0 and leave the other panes alone.
    if (event->type() == QEvent::StatusTip) {
        if (m_wndStatusBar)
            m_wndStatusBar->SetPaneText(kPromptPane, static_cast<QStatusTipEvent*>(event)->tip());
        // Ends the handling here; QMainWindow would otherwise show the tip as a temporary message
        // on the status bar.
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts URLs of every kind; dropEvent then leaves out those that are not local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // From the URL's own bytes, not its text, so that names that are not UTF-8 stay
        // as they are on disk.
        if (url.isLocalFile() && url.host().isEmpty())
            paths.append(PathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
        else if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    // The list is empty when none of the URLs was a local file, so receivers must expect that.
    emit FilesDropped(paths);
}

} // namespace mivo
