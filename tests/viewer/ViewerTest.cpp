// The viewer with its window, on the offscreen platform: start-up, status texts,
// clicks, commands and keys, recent files, drops, the About box, and the blit.
#include "CMainFrame.h"
#include "CMivoApp.h"
#include "CMivoDoc.h"
#include "CMivoView.h"
#include "CStatusBar.h"
#include "CommandIds.h"
#include "DibBlit.h"
#include "FakePlatform.h"
#include "WidgetPlatform.h"
#include "PackFiles.h"
#include "ProfileFile.h"
#include "RecentFileList.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace mivo;

namespace {

// The controls of a window that a screen reader can't tell apart: those it would name
// with nothing.
QStringList Unnamed(const QWidget* window)
{
    // Hidden controls are skipped, so the window must be on screen when this is called; for a
    // window not yet shown the list would be empty and prove nothing.
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                             qobject_cast<QToolBar*>(w) || qobject_cast<QStatusBar*>(w) ||
                             qobject_cast<QAbstractScrollArea*>(w);
        if (!control || !w->isVisible())
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        // A control without an accessible interface counts as unnamed too. Class and object name
        // go into the list, so a failed comparison with the empty list tells which control it was.
        if (!face || face->text(QAccessible::Name).isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return unnamed;
}

// Counts the paint events of the widget it is installed on. It returns false to let the event go
// on to the widget, which still paints as usual.
class PaintCounter final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

// Qt Test runs the private slots in turn: initTestCase once, then each test once per row of its
// _data slot, with init before and cleanup after every run. The packs in m_dir are shared by all
// tests, while the app and the platform's records are fresh for each row.
class ViewerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmpty();
    void commandLineTail_data();
    void commandLineTail();
    void statusTexts_data();
    void statusTexts();
    void clicksAtTheLimits_data();
    void clicksAtTheLimits();
    void doubleClickStepsOnce_data();
    void doubleClickStepsOnce();
    void scrollsOverTheWholePicture();
    void scrollRangeFollowsEveryLevelChange();
    void newDocumentClearsTheView();
    void commands_data();
    void commands();
    void contextHelpStaysEnabledAndDoesNothing();
    void keys_data();
    void keys();
    void barsShowAndHideWithCheckMarks();
    void openDialogOpensThePack();
    void recentFilesAcrossRestart();
    void recentFilePlaceholderWhenTheListIsEmpty();
    void droppedPacksLeaveTheLastOpen();
    void aboutBox_data();
    void aboutBox();
    void everyControlHasAName();
    void blit_data();
    void blit();
    void messageBoxes_data();
    void messageBoxes();

private:
    // False if InitInstance refuses the arguments or the window does not appear in time. Frame,
    // View, Doc and Pane may be used only after it has succeeded.
    bool Start(const QStringList& args);
    CMainFrame* Frame() const { return m_app->GetMainWnd(); }
    CMivoView* View() const { return Frame()->GetActiveView(); }
    CMivoDoc* Doc() const { return m_app->GetDocument(); }
    QString Pane(int index) const { return Frame()->GetStatusBar()->GetPaneText(index); }
    // repaint paints before it returns, unlike update, so whatever the view does while painting is
    // done by the next check.
    void Paint() const { View()->viewport()->repaint(); }
    QString PackPath(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QStringList RecentFileMenu() const;

    QTemporaryDir m_dir;
    // Declared before m_app, which is given its address, so that the app is destroyed first.
    test::FakePlatform m_platform;
    std::unique_ptr<CMivoApp> m_app;
};

// Writes the packs that the tests open. The first argument of PhotoPack is the highest level, the
// second the orientation: landscape has levels 1 to 5, base 1 to 3, and portrait 1 and 2 on its
// side.
void ViewerTest::initTestCase()
{
    // Must come before the first use of DefaultProfilePath, since init deletes the file found
    // there.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QVERIFY(test::WriteFile(PackPath("landscape.pcd"), test::PhotoPack(5).bytes));
    QVERIFY(test::WriteFile(PackPath("portrait.pcd"), test::PhotoPack(2, 1).bytes));
    QVERIFY(test::WriteFile(PackPath("base.pcd"), test::PhotoPack(3).bytes));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("with blanks")));
    QVERIFY(test::WriteFile(PackPath("with blanks/my pack.pcd"), test::PhotoPack(3).bytes));
    // The long folder name makes the paths longer than the 30 characters a menu entry may show, so
    // the recent-file tests also cover the shortening.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("a-rather-long-folder-name")));
    // Five packs, one more than the recent-file list keeps.
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("a-rather-long-folder-name/recent%1.pcd").arg(i);
        QVERIFY(test::WriteFile(m_dir.filePath(name), test::PhotoPack(1, 0, static_cast<uint32_t>(i)).bytes));
    }
}

void ViewerTest::init()
{
    // Assigned in place, which clears the messages, counts and answers of the run before. No app
    // is using the platform now, as cleanup has already destroyed it.
    m_platform = test::FakePlatform();
    // Every test starts with no profile; test mode keeps it out of the user's folder.
    QFile::remove(DefaultProfilePath());
}

void ViewerTest::cleanup()
{
    // Runs after a failed check as well, so no window is left over for the next test.
    m_app.reset();
}

bool ViewerTest::Start(const QStringList& args)
{
    // The new app is made before the assignment destroys an old one. A test that restarts the
    // viewer therefore resets m_app first, as recentFilesAcrossRestart does.
    m_app = std::make_unique<CMivoApp>(&m_platform);
    // On failure the app stays in m_app, so commandLineTail can still ask it for its missing main
    // window.
    if (!m_app->InitInstance(args))
        return false;
    return QTest::qWaitForWindowExposed(Frame());
}

// Opens the File menu as the user would and reads the paths of its numbered entries;
// the placeholder counts as none.
QStringList ViewerTest::RecentFileMenu() const
{
    // The File menu is taken by position; startsEmpty checks that it comes first.
    QMenu* file = Frame()->menuBar()->actions().constFirst()->menu();
    // popup returns at once, where exec would wait for a choice, and it announces the opening
    // first, so the entries read below are those of the menu as it is shown.
    file->popup(Frame()->mapToGlobal(QPoint(0, 0)));
    QStringList paths;
    for (const QAction* action : file->actions()) {
        const QString text = action->text();
        if (text.size() > 3 && text.startsWith(QLatin1Char('&')) && text[1].isDigit() && text[2] == QLatin1Char(' ') &&
            action->isEnabled()) {
            // An entry reads "&1 ", then the path: the digit after the ampersand gives the place
            // in the list, so "&1" is index 0.
            const int index = text[1].digitValue() - 1;
            // value gives an empty string for an index past the end, so a stray entry shows up as
            // a mismatch below instead of stopping the test.
            const QString path = m_app->GetRecentFileList()->Entries().value(index);
            // The full path is returned only if the entry shows its shortened form. Otherwise the
            // entry's own text is returned behind a question mark, which equals no expected path
            // and appears in the failure report.
            paths << (text.mid(3) == AbbreviatePath(path, 30) ? path : QStringLiteral("?") + text);
        }
    }
    // An open popup would take the mouse and key input that the test sends next.
    file->hide();
    return paths;
}

void ViewerTest::startsEmpty()
{
    QVERIFY(Start({}));
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("mivo - MIVO"));
    QVERIFY(!Doc()->HasPicture());
    Paint();
    QCOMPARE(Frame()->GetStatusBar()->GetCount(), 3);
    QCOMPARE(Pane(1), QString());
    QCOMPARE(Pane(2), QString());
    // The size of a view without a picture; newDocumentClearsTheView expects it again after New.
    QCOMPARE(View()->GetTotalSize(), QSize(100, 100));
    QVERIFY(Frame()->acceptDrops());
    QVERIFY(m_platform.messages.empty());

    QStringList bar;
    for (QAction* action : Frame()->menuBar()->actions())
        bar << action->text();
    QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "&Help", "&Conv"}));
    // Conv sits on the menu bar as a plain command, with no menu under it.
    QVERIFY(Frame()->FindAction(ID_CONV)->menu() == nullptr);
}

void ViewerTest::commandLineTail_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("caption");
    // The path ".../with blanks/my pack.pcd" reaches the program as a shell would split it, in
    // three arguments; this is the first of them.
    const QString dir = m_dir.filePath(QStringLiteral("with"));
    QTest::newRow("blanks, no quotes") << QStringList{dir, "blanks/my", "pack.pcd"} << true
                                       << QStringLiteral("my pack.pcd - MIVO");
    // Here the quote marks are part of the arguments themselves, so they become part of the file
    // name and the open must fail.
    QTest::newRow("quoted") << QStringList{'"' + dir, "blanks/my", "pack.pcd\""} << false << QString();
}

void ViewerTest::commandLineTail()
{
    QFETCH(QStringList, args);
    QFETCH(bool, opens);
    QFETCH(QString, caption);
    // For the quoted row a false result is the expected one, so Start is compared with the column
    // and not just verified.
    QCOMPARE(Start(args), opens);
    if (!opens) {
        // A pack that can't be opened at start-up ends the start: one message and no main window.
        QVERIFY(m_app->GetMainWnd() == nullptr);
        QCOMPARE(m_platform.messages.size(), 1u);
        QVERIFY(m_platform.messages[0].text.startsWith(QStringLiteral("Cannot open ")));
        return;
    }
    QCOMPARE(Frame()->windowTitle(), caption);
    QVERIFY(Doc()->HasPicture());
    QCOMPARE(Doc()->GetPathName(), m_dir.filePath(QStringLiteral("with blanks/my pack.pcd")));
}

void ViewerTest::statusTexts_data()
{
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("frameText");
    QTest::addColumn<QString>("levelName");
    QTest::addColumn<QSize>("size");
    // The blank at the end of the frame text belongs to it. This pack has five levels and still
    // opens at level 3, Base.
    QTest::newRow("landscape Base of 5") << "landscape.pcd" << "Frame 3 / 5 Size 768 x 512 " << "Base" << QSize(768, 512);
    // With two levels the pack opens at its highest. Level 2 is 384 x 256 as stored, and the
    // orientation turns it to 256 x 384.
    QTest::newRow("portrait Base/4") << "portrait.pcd" << "Frame 2 / 2 Size 256 x 384 " << "Base/4" << QSize(256, 384);
}

void ViewerTest::statusTexts()
{
    QFETCH(QString, pack);
    QFETCH(QString, frameText);
    QFETCH(QString, levelName);
    QFETCH(QSize, size);
    QVERIFY(Start({m_dir.filePath(pack)}));
    Paint();
    QCOMPARE(Pane(1), frameText);
    QCOMPARE(Pane(2), levelName);
    QCOMPARE(View()->GetTotalSize(), size);
    QCOMPARE(Frame()->windowTitle(), pack + QStringLiteral(" - MIVO"));
}

void ViewerTest::clicksAtTheLimits_data()
{
    QTest::addColumn<QString>("pack");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("steps"); // clicks that change the level before the limit
    QTest::addColumn<int>("limit");
    // Left goes up a level and right goes down. The steps column is the distance from the opening
    // level to the limit: 3 to 3 is 0, 3 to 5 is 2, and for portrait 2 to 1 is 1.
    QTest::newRow("left at the highest level") << "base.pcd" << int(Qt::LeftButton) << 0 << 3;
    QTest::newRow("left up to the highest level") << "landscape.pcd" << int(Qt::LeftButton) << 2 << 5;
    QTest::newRow("right down to level 1") << "portrait.pcd" << int(Qt::RightButton) << 1 << 1;
}

void ViewerTest::clicksAtTheLimits()
{
    QFETCH(QString, pack);
    QFETCH(int, button);
    QFETCH(int, steps);
    QFETCH(int, limit);
    QVERIFY(Start({m_dir.filePath(pack)}));
    // A local made after Start, so it is gone, and with it the filter, before cleanup destroys the
    // viewport.
    PaintCounter paints;
    View()->viewport()->installEventFilter(&paints);
    QWidget* viewport = View()->viewport();
    for (int i = 0; i < steps; ++i) {
        const int before = paints.count;
        QTest::mouseClick(viewport, Qt::MouseButton(button), {}, QPoint(20, 20));
        // Waits for the paint of this click. Qt may merge pending paints into one, so clicking on
        // without waiting could leave a step with no paint of its own to count.
        QTRY_VERIFY(paints.count > before);
    }
    QCOMPARE(Doc()->GetLevel(), limit);
    const QString text = Pane(1);
    // Lets any paint still pending arrive now; it would otherwise be counted against the click at
    // the limit.
    QCoreApplication::processEvents();
    const int before = paints.count;
    QTest::mouseClick(viewport, Qt::MouseButton(button), {}, QPoint(20, 20));
    // Gives a paint caused by the click the chance to arrive, as without this the unchanged count
    // would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(paints.count, before);
    QCOMPARE(Doc()->GetLevel(), limit);
    QCOMPARE(Pane(1), text);
    QVERIFY(m_platform.messages.empty());
}

void ViewerTest::doubleClickStepsOnce_data()
{
    QTest::addColumn<bool>("throughWindowSystem");
    QTest::newRow("press, release, press, release to the window") << true;
    QTest::newRow("press, release, double click, release to the view") << false;
}

void ViewerTest::doubleClickStepsOnce()
{
    QFETCH(bool, throughWindowSystem);
    QVERIFY(Start({PackPath("landscape.pcd")}));
    QWidget* viewport = View()->viewport();
    const QPoint at(30, 30);
    // Left goes from 3 to 4 and right back to 3. If both presses of a double click counted, left
    // would already end at 5.
    for (const auto& [button, level] : {std::pair{Qt::LeftButton, 4}, std::pair{Qt::RightButton, 3}}) {
        if (throughWindowSystem) {
            // Sent to the native window, this goes through Qt's own double-click detection. The
            // position must then be in the frame's coordinates, hence mapTo.
            QTest::mouseDClick(Frame()->windowHandle(), button, {}, viewport->mapTo(Frame(), at));
        } else {
            // Events sent straight to the widget skip that detection, so the sequence is spelled
            // out: a click, the double click, and the release that ends it.
            QTest::mouseClick(viewport, button, {}, at);
            QTest::mouseDClick(viewport, button, {}, at);
            QTest::mouseRelease(viewport, button, {}, at);
        }
        QCOMPARE(Doc()->GetLevel(), level);
    }
}

void ViewerTest::scrollsOverTheWholePicture()
{
    QVERIFY(Start({PackPath("landscape.pcd")}));
    // Far smaller than the 3072 x 2048 picture of level 5, so there is something to scroll in both
    // directions.
    Frame()->resize(900, 700);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton);
    QCOMPARE(Doc()->GetLevel(), 5);
    Paint();
    QCOMPARE(View()->GetTotalSize(), QSize(3072, 2048));
    // Lets the layout and the scroll bars settle before the viewport is measured.
    QCoreApplication::processEvents();
    const QSize visible = View()->viewport()->size();
    View()->ScrollToPosition({100000, 100000});
    // A position past the end is held at picture size less visible size: a viewport 800 wide would
    // stop at x = 2272.
    QCOMPARE(View()->GetScrollPosition(), QPoint(3072 - visible.width(), 2048 - visible.height()));

    // The blit follows the scroll position: the viewport's top-left shows that pixel.
    View()->ScrollToPosition({1000, 700});
    const QImage shown = View()->viewport()->grab().toImage();
    const QImage::Format format = shown.format();
    // A failed grab gives a null image, whose format is invalid.
    QVERIFY(format != QImage::Format_Invalid);
    // Read back from the view, so the pixels below are worked out from the position really in use.
    const QPoint scroll = View()->GetScrollPosition();
    const uint8_t* dib = Doc()->GetDibImage().data();
    for (const QPoint p : {QPoint(0, 0), QPoint(visible.width() - 1, visible.height() - 1)}) {
        const int x = scroll.x() + p.x();
        const int y = scroll.y() + p.y();
        // The DIB has a 54-byte header, then rows stored bottom-up with 3 bytes per pixel. A row
        // takes 3072 * 3 = 9216 bytes, a multiple of 4, so there is no padding. Picture point
        // (1000, 700) lies in stored row 1347, at byte 54 + 1347 * 9216 + 3000 = 12417006.
        const uint8_t* px = dib + 54 + static_cast<int64_t>(2047 - y) * 3072 * 3 + x * 3;
        // The bytes are in the order blue, green, red. The grabbed image is in device pixels, so
        // the point is scaled by the pixel ratio.
        QCOMPARE(shown.pixelColor(p * shown.devicePixelRatio()), QColor(px[2], px[1], px[0]));
    }
}

void ViewerTest::scrollRangeFollowsEveryLevelChange()
{
    QVERIFY(Start({PackPath("landscape.pcd")}));
    QCOMPARE(View()->GetTotalSize(), QSize(768, 512));
    // Levels 4, 5 and 4 again: the range must shrink on the way down as well as grow on the way
    // up.
    for (const auto& [button, size] : {std::pair{Qt::LeftButton, QSize(1536, 1024)},
                                       std::pair{Qt::LeftButton, QSize(3072, 2048)},
                                       std::pair{Qt::RightButton, QSize(1536, 1024)}}) {
        QTest::mouseClick(View()->viewport(), button);
        QCOMPARE(View()->GetTotalSize(), size); // before any paint
    }
}

void ViewerTest::newDocumentClearsTheView()
{
    QVERIFY(Start({PackPath("landscape.pcd")}));
    Paint();
    QVERIFY(!Pane(1).isEmpty());
    Frame()->FindAction(ID_FILE_NEW)->trigger();
    Paint();
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("mivo - MIVO"));
    QCOMPARE(Pane(1), QString());
    QCOMPARE(Pane(2), QString());
    QCOMPARE(View()->GetTotalSize(), QSize(100, 100));
    // With no picture there is no level to change, so a click must do nothing and report nothing.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton);
    QVERIFY(!Doc()->HasPicture());
    QVERIFY(m_platform.messages.empty());
}

void ViewerTest::commands_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("onToolbar");
    QTest::addColumn<QString>("prompt");
    // The key after the tab is part of the menu text only; the test checks that the action itself
    // has no shortcut. The enabled column is the state with no pack open.
    QTest::newRow("New") << ID_FILE_NEW << "&New\tCtrl+N" << true << true << "Create a new document";
    QTest::newRow("Open") << ID_FILE_OPEN << "&Open...\tCtrl+O" << true << true << "Open an existing document";
    QTest::newRow("Save") << ID_FILE_SAVE << "&Save\tCtrl+S" << true << true << "Save the active document";
    QTest::newRow("Save As") << ID_FILE_SAVE_AS << "Save &As..." << true << false
                             << "Save the active document with a new name";
    QTest::newRow("Print") << ID_FILE_PRINT << "&Print...\tCtrl+P" << false << true << "Print the active document";
    QTest::newRow("Print Preview") << ID_FILE_PRINT_PREVIEW << "Print Pre&view" << false << false << "Display full pages";
    QTest::newRow("Print Setup") << ID_FILE_PRINT_SETUP << "P&rint Setup..." << false << false
                                 << "Change the printer and printing options";
    // With an empty recent-file list, the first entry's id belongs to this greyed placeholder.
    QTest::newRow("Recent File") << ID_FILE_MRU_FILE1 << "Recent File" << false << false << "Open this document";
    QTest::newRow("Exit") << ID_APP_EXIT << "E&xit" << true << false
                          << "Quit the application; prompts to save documents";
    QTest::newRow("Undo") << ID_EDIT_UNDO << "&Undo\tCtrl+Z" << false << false << "Undo the last action";
    // Ctrl+X stands in the text only; keys_data expects that key to quit the viewer.
    QTest::newRow("Cut") << ID_EDIT_CUT << "Cu&t\tCtrl+X" << false << true
                         << "Cut the selection and put it on the Clipboard";
    QTest::newRow("Copy") << ID_EDIT_COPY << "&Copy\tCtrl+C" << false << true
                          << "Copy the selection and put it on the Clipboard";
    QTest::newRow("Paste") << ID_EDIT_PASTE << "&Paste\tCtrl+V" << false << true << "Insert Clipboard contents";
    QTest::newRow("Toolbar") << ID_VIEW_TOOLBAR << "&Toolbar" << true << false << "Show or hide the toolbar";
    QTest::newRow("Status Bar") << ID_VIEW_STATUS_BAR << "&Status Bar" << true << false << "Show or hide the status bar";
    QTest::newRow("Index") << ID_HELP_INDEX << "&Index" << false << false << "List Help topics";
    QTest::newRow("Using Help") << ID_HELP_USING << "&Using Help" << false << false
                                << "Display instructions about how to use help";
    QTest::newRow("About") << ID_APP_ABOUT << "&About Mivo..." << true << true
                           << "Display program information and version number";
    QTest::newRow("Conv") << ID_CONV << "&Conv" << true << false << "";
    QTest::newRow("context help") << ID_CONTEXT_HELP << "Help" << true << true
                                  << "Display help for clicked on buttons, menus and windows";
}

void ViewerTest::commands()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, onToolbar);
    QFETCH(QString, prompt);
    QVERIFY(Start({})); // with the recent-file list still empty
    QAction* action = Frame()->FindAction(id);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QVERIFY(action->shortcut().isEmpty()); // the keys come from the accelerator table only
    QCOMPARE(action->isEnabled(), enabled);
    // Null when the action is not on the toolbar, which is what the onToolbar column is compared
    // with.
    QWidget* button = Frame()->GetToolBar()->widgetForAction(action);
    QCOMPARE(button != nullptr, onToolbar);
    if (button)
        QCOMPARE(button->isEnabled(), enabled);
    // Sends the frame the status tip event that pointing at the menu entry would cause; the prompt
    // must land in pane 0.
    action->showStatusText(Frame());
    QCOMPARE(Pane(0), prompt);
}

void ViewerTest::contextHelpStaysEnabledAndDoesNothing()
{
    QVERIFY(Start({PackPath("base.pcd")}));
    QAction* help = Frame()->FindAction(ID_CONTEXT_HELP);
    auto* button = qobject_cast<QToolButton*>(Frame()->GetToolBar()->widgetForAction(help));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(help->isEnabled());
    QVERIFY(!help->isChecked());
    QVERIFY(m_platform.messages.empty());
    QCOMPARE(Doc()->GetLevel(), 3);
    // Neither a help window nor a message may have opened.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void ViewerTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("saveAsked");
    QTest::addColumn<int>("openAsked");
    // The caption column is still checked after the viewer closes, as closing leaves the title as
    // it was.
    QTest::newRow("Ctrl+X quits") << int(Qt::Key_X) << true << "base.pcd - MIVO" << 0 << 0;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << false << "mivo - MIVO" << 0 << 0;
    // The test gives the platform no file to answer with, so the dialog is asked for once and the
    // open pack stays.
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << false << "base.pcd - MIVO" << 0 << 1;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << false << "base.pcd - MIVO" << 1 << 0;
    QTest::newRow("Ctrl+V is only text") << int(Qt::Key_V) << false << "base.pcd - MIVO" << 0 << 0;
}

void ViewerTest::keys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(QString, caption);
    QFETCH(int, saveAsked);
    QFETCH(int, openAsked);
    QVERIFY(Start({PackPath("base.pcd")}));
    Frame()->activateWindow();
    // Qt matches shortcuts against the active window, so a key sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(Frame()));
    QTest::keyClick(Frame(), Qt::Key(key), Qt::ControlModifier);
    // Reads a frame that may just have been closed: it must live on until cleanup destroys the
    // app.
    QCOMPARE(Frame()->isVisible(), !closes);
    QCOMPARE(Frame()->windowTitle(), caption);
    QCOMPARE(m_platform.saveAsked, saveAsked);
    QCOMPARE(m_platform.openAsked, openAsked);
    QVERIFY(m_platform.messages.empty());
}

void ViewerTest::barsShowAndHideWithCheckMarks()
{
    QVERIFY(Start({PackPath("base.pcd")}));
    for (const CommandId id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        QAction* action = Frame()->FindAction(id);
        // The cast gives both branches of the conditional one common type.
        QWidget* bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(Frame()->GetToolBar()) : Frame()->GetStatusBar();
        QVERIFY(action->isChecked());
        action->trigger();
        // isHidden tells whether the bar itself was hidden, whatever the state of the window
        // around it.
        QVERIFY(bar->isHidden());
        QVERIFY(!action->isChecked());
        action->trigger();
        QVERIFY(!bar->isHidden());
        QVERIFY(action->isChecked());
    }
    // A hidden status bar still takes the view's texts.
    Frame()->FindAction(ID_VIEW_STATUS_BAR)->trigger();
    // Steps from level 3 to 2, so the text changes while the bar is hidden; an old "Base" in the
    // pane would fail the check.
    QTest::mouseClick(View()->viewport(), Qt::RightButton);
    Paint();
    QCOMPARE(Pane(2), QStringLiteral("Base/4"));
}

void ViewerTest::openDialogOpensThePack()
{
    QVERIFY(Start({}));
    m_platform.openAnswers = {PackPath("portrait.pcd")};
    Frame()->FindAction(ID_FILE_OPEN)->trigger();
    QCOMPARE(m_platform.lastOpenFilter, QStringLiteral("pcd File (*.pcd)"));
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("portrait.pcd - MIVO"));
    // The pack ends at level 2, so it opens there and not at Base.
    QCOMPARE(Doc()->GetLevel(), 2);
}

void ViewerTest::recentFilesAcrossRestart()
{
    const auto recent = [this](int i) {
        return m_dir.filePath(QStringLiteral("a-rather-long-folder-name/recent%1.pcd").arg(i));
    };
    QVERIFY(Start({}));
    // The list keeps four, so opening the fifth pushes out recent(1).
    for (int i = 1; i <= 5; ++i)
        QVERIFY(m_app->OpenDocumentFile(recent(i)));
    // Asked for now, because the app is destroyed on the next line.
    const QString profilePath = m_app->GetProfilePath();
    // Ends the first run before the second begins; the list can then reach the new app only
    // through the profile.
    m_app.reset();

    QVERIFY(Start({}));
    QCOMPARE(m_app->GetRecentFileList()->Entries(), (QStringList{recent(5), recent(4), recent(3), recent(2)}));
    QFile profile(profilePath);
    QVERIFY(profile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(profile.readAll());
    // One arg call with all four paths replaces the markers in a single pass, so a percent sign in
    // a path is not taken for another marker.
    QVERIFY2(text.contains(QStringLiteral("[Recent File List]\nFile1=%1\nFile2=%2\nFile3=%3\nFile4=%4\n")
                               .arg(recent(5), recent(4), recent(3), recent(2))),
             qPrintable(text));
    QCOMPARE(QFileInfo(profilePath).fileName(), QStringLiteral("mivo.INI"));

    // The numbered entries are in the File menu from the start, in place of the
    // placeholder, before any pack has been opened.
    const QStringList start{recent(5), recent(4), recent(3), recent(2)};
    QCOMPARE(RecentFileMenu(), start);
    for (int i = 0; i < 4; ++i) {
        // The entries have consecutive command ids, starting at ID_FILE_MRU_FILE1.
        QAction* entry = Frame()->FindAction(ID_FILE_MRU_FILE1 + i);
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        // 3 characters for the ampersand, the digit and the blank, then at most 30 of the path.
        QVERIFY(entry->text().size() <= 3 + 30);
    }
    QVERIFY(Frame()->FindAction(ID_FILE_MRU_FILE1 + 4) == nullptr);

    // Choosing an entry opens it and moves it to the top; one that is gone leaves the list.
    // The menu shows each change the next time it opens.
    Frame()->FindAction(ID_FILE_MRU_FILE1 + 2)->trigger();
    // The list was 5, 4, 3, 2, so offset 2 is recent(3).
    QCOMPARE(Doc()->GetPathName(), recent(3));
    QCOMPARE(RecentFileMenu(), (QStringList{recent(3), recent(5), recent(4), recent(2)}));
    // After the move to the top the list is 3, 5, 4, 2, so offset 3 is recent(2), the pack that is
    // made to vanish here.
    QVERIFY(QFile::rename(recent(2), recent(2) + QStringLiteral(".gone")));
    Frame()->FindAction(ID_FILE_MRU_FILE1 + 3)->trigger();
    // Put back before the checks below, since a failing one leaves the function at once.
    QVERIFY(QFile::rename(recent(2) + QStringLiteral(".gone"), recent(2)));
    QCOMPARE(m_platform.messages.size(), 1u);
    QCOMPARE(m_app->GetRecentFileList()->Entries(), (QStringList{recent(3), recent(5), recent(4)}));
    QCOMPARE(RecentFileMenu(), (QStringList{recent(3), recent(5), recent(4)}));
    // The failed open must leave the pack that was open before in place.
    QCOMPARE(Doc()->GetPathName(), recent(3));
}

void ViewerTest::recentFilePlaceholderWhenTheListIsEmpty()
{
    // A list that empties while the viewer runs brings the greyed placeholder back.
    QVERIFY(Start({}));
    // A pack of this test's own, because it gets deleted and the shared ones must stay.
    const QString gone = PackPath("gone.pcd");
    QVERIFY(test::WriteFile(gone, test::PhotoPack(1).bytes));
    QVERIFY(m_app->OpenDocumentFile(gone));
    QCOMPARE(RecentFileMenu(), QStringList{gone});
    QVERIFY(QFile::remove(gone));
    // Opening the deleted pack fails with one message and takes its entry off the list, which is
    // now empty.
    Frame()->FindAction(ID_FILE_MRU_FILE1)->trigger();
    QCOMPARE(m_platform.messages.size(), 1u);
    QCOMPARE(RecentFileMenu(), QStringList{});
    QAction* placeholder = Frame()->FindAction(ID_FILE_MRU_FILE1);
    QCOMPARE(placeholder->text(), QStringLiteral("Recent File"));
    QVERIFY(!placeholder->isEnabled());
}

void ViewerTest::droppedPacksLeaveTheLastOpen()
{
    QVERIFY(Start({}));
    // Both events below keep a pointer to this object, so it must outlive them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(PackPath("landscape.pcd")), QUrl::fromLocalFile(PackPath("portrait.pcd")),
                  QUrl::fromLocalFile(PackPath("base.pcd"))});
    const QPoint at = Frame()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent directly to the frame, with no real drag by the window system behind it.
    QApplication::sendEvent(Frame(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("base.pcd - MIVO"));
    QCOMPARE(Doc()->GetPathName(), PackPath("base.pcd"));
    // The packs are opened in the order dropped, each going to the top of the list, so the list
    // shows them in reverse.
    QCOMPARE(m_app->GetRecentFileList()->Entries(),
             (QStringList{PackPath("base.pcd"), PackPath("portrait.pcd"), PackPath("landscape.pcd")}));
}

void ViewerTest::aboutBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "ok";
    // The key goes to the dialog and not to the button, so this row relies on OK being the default
    // button.
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void ViewerTest::aboutBox()
{
    QFETCH(QString, how);
    QVERIFY(Start({}));
    QString caption, version, okText;
    QStringList unnamed;
    bool hasIcon = false;
    bool found = false;
    bool forced = false;
    // The box is modal and trigger does not return until it ends, so the checks are prepared
    // beforehand: the timer fires in the box's own event loop. The lambda only collects values,
    // because a failing QVERIFY in it would leave just the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        found = true;
        caption = dialog->windowTitle();
        if (const auto* label = dialog->findChild<QLabel*>(QStringLiteral("version")))
            version = label->text();
        if (const auto* icon = dialog->findChild<QLabel*>(QStringLiteral("icon")))
            hasIcon = !icon->pixmap().isNull();
        auto* ok = dialog->findChild<QPushButton*>();
        okText = ok ? ok->text() : QString();
        // Collected while the box is still up, since Unnamed skips controls that are not visible.
        unnamed = Unnamed(dialog);
        if (how == QLatin1String("ok") && ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        // Should the way above fail, end the box anyway so the test reports it.
        QTimer::singleShot(2000, dialog, [dialog, &forced] {
            // The dialog is the timer's context object, so this never runs after the dialog is
            // destroyed, nor touches the local flag once the test function is over.
            if (dialog->isVisible()) {
                forced = true;
                // Without this the box would stay open and trigger would never return.
                dialog->done(-1);
            }
        });
    });
    Frame()->FindAction(ID_APP_ABOUT)->trigger();
    // Stays false if no dialog was up when the timer fired; the values compared below would then
    // be empty.
    QVERIFY(found);
    QVERIFY2(!forced, "the box did not end the asked way");
    QCOMPARE(unnamed, QStringList());
    // The blank at the end is part of the title.
    QCOMPARE(caption, QStringLiteral("About Mivo "));
    QCOMPARE(version, QStringLiteral("Mivo Version 1.0"));
    QCOMPARE(okText, QStringLiteral("OK"));
    QVERIFY(hasIcon);
}

void ViewerTest::everyControlHasAName()
{
    QVERIFY(Start({PackPath("landscape.pcd")}));
    // A pack is open, so the check covers the window as it looks in normal use.
    QCOMPARE(Unnamed(Frame()), QStringList());
}

void ViewerTest::blit_data()
{
    QTest::addColumn<QRect>("exposed");
    QTest::addColumn<int>("height"); // stored in the header
    QTest::addColumn<int>("cut");    // bytes taken off the end
    QTest::addColumn<bool>("draws");
    QTest::newRow("whole picture") << QRect(0, 0, 5, 3) << 3 << 0 << true;
    QTest::newRow("inner part") << QRect(1, 1, 3, 1) << 3 << 0 << true;
    // Starts left of and above the picture and ends beyond it: the part outside must be clipped
    // and the rest drawn in its right place.
    QTest::newRow("larger than the picture") << QRect(-2, -2, 20, 20) << 3 << 0 << true;
    // Only the header says -3; the pixel bytes are the same as in the other rows.
    QTest::newRow("negative height") << QRect(0, 0, 5, 3) << -3 << 0 << false;
    // One byte short of the 48 that three rows need. Nothing at all may be drawn, not even the
    // rows that are complete.
    QTest::newRow("rows past the end") << QRect(0, 0, 5, 3) << 3 << 1 << false;
}

void ViewerTest::blit()
{
    QFETCH(QRect, exposed);
    QFETCH(int, height);
    QFETCH(int, cut);
    QFETCH(bool, draws);
    // 5 x 3: rows of 15 bytes padded to 16, stored bottom-up.
    constexpr int kWidth = 5, kHeight = 3, kStride = 16;
    std::vector<uint8_t> dib(static_cast<size_t>(kDibPixelOffset + kStride * kHeight));
    WriteDibHeader(dib.data(), kWidth, height, kDibPixelOffset, kStride);
    // Red depends on x alone and green on y alone, so a pixel drawn in the wrong column or row has
    // a wrong colour.
    const auto colour = [](int x, int y) { return QColor(10 * x, 20 * y, 7 + x + y); };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The top row is stored last: point (2, 0) lies 2 * 16 + 6 = 38 bytes into the pixels
            // and holds 9, 0, 20 for blue, green and red.
            uint8_t* p = dib.data() + kDibPixelOffset + (kHeight - 1 - y) * kStride + x * 3;
            const QColor c = colour(x, y);
            p[0] = static_cast<uint8_t>(c.blue());
            p[1] = static_cast<uint8_t>(c.green());
            p[2] = static_cast<uint8_t>(c.red());
        }
    }
    dib.resize(dib.size() - static_cast<size_t>(cut));

    // Red in the picture is a multiple of 10, so this colour can't occur in it.
    const QColor untouched(1, 2, 3);
    // Larger than the picture on the right and at the bottom, to catch drawing outside it.
    QImage target(8, 6, QImage::Format_RGB32);
    target.fill(untouched);
    {
        // The painter lives in its own block, so painting has ended before the pixels are read.
        QPainter painter(&target);
        DrawDibAsImage(painter, dib, exposed);
    }
    // The picture's origin stays at the target's origin whatever is exposed: for the inner part,
    // columns 1 to 3 of row 1 change. The empty rectangle contains no point, so the whole target
    // must then be untouched.
    const QRect painted = draws ? exposed.intersected(QRect(0, 0, kWidth, kHeight)) : QRect();
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const QColor want = painted.contains(x, y) ? colour(x, y) : untouched;
            QCOMPARE(target.pixelColor(x, y), want);
        }
    }
}

void ViewerTest::messageBoxes_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("shown");
    QTest::newRow("information") << int(MessageIcon::Information) << int(QMessageBox::Information);
    QTest::newRow("warning") << int(MessageIcon::Warning) << int(QMessageBox::Warning);
}

void ViewerTest::messageBoxes()
{
    QFETCH(int, icon);
    QFETCH(int, shown);
    QString caption, text;
    // Not the value of any icon, so the last check fails if no box was found.
    int boxIcon = -1;
    // Set up before the call that blocks, as in aboutBox; the Return key at its end closes the box
    // and lets MessageBox return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        text = box->text();
        boxIcon = int(box->icon());
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The real platform class, not the fake one, so an actual box opens.
    CWidgetPlatform platform;
    platform.MessageBox(QStringLiteral("File Invalid 4"), MessageIcon(icon));
    QCOMPARE(caption, QStringLiteral("Mivo Windows Application"));
    QCOMPARE(text, QStringLiteral("File Invalid 4"));
    QCOMPARE(boxIcon, shown);
}

// Makes the QApplication that widgets need and runs the slots. The moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ViewerTest)
#include "ViewerTest.moc"
