// Opening the dialog from the viewer.
#include "ConvCommandTest.h"

#include "CAutoConvDlg.h"
#include "CMainFrame.h"
#include "CMivoApp.h"
#include "CommandIds.h"
#include "FakePlatform.h"
#include "TestNamespace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace mivo;

namespace {

// Runs inspect on the modal dialog once it is up, then cancels it.
void WhenTheDialogIsUp(const std::function<void(CAutoConvDlg&)>& inspect)
{
    // The timer belongs to no parent and polls every 10 ms. Nothing waits here: the caller arms it
    // first and then opens the dialog, whose own event loop delivers the timeouts.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        if (auto* dlg = qobject_cast<CAutoConvDlg*>(QApplication::activeModalWidget())) {
            // Stopped before inspect runs, so that events handled during the inspection cannot
            // start it a second time. Deletion is deferred because this lambda is still running
            // from the timer's own signal.
            timer->stop();
            timer->deleteLater();
            inspect(*dlg);
            // A failed QVERIFY or QCOMPARE inside inspect leaves only that lambda, so the dialog
            // is still cancelled and the test does not hang in it.
            dlg->reject();
        }
    });
    timer->start(10);
}

} // namespace

void ConvCommandTest::initTestCase()
{
    // Keeps the standard paths away from the user's real settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void ConvCommandTest::ctrlCOpensTheDialogOverTheMainWindow()
{
    // The order of these three matters: they are destroyed in reverse, so the application goes
    // before the platform it points to and before the desktop source.
    test::TestNamespace ns;
    test::FakePlatform platform;
    CMivoApp app(&platform);
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainWnd();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // The shortcut reaches the action only while the window is active, so the test waits for that
    // before sending keys.
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QVERIFY(frame->FindAction(ID_CONV)->isEnabled());

    int opened = 0;
    QPointer<CAutoConvDlg> first;
    WhenTheDialogIsUp([&](CAutoConvDlg& dlg) {
        ++opened;
        first = &dlg;
        QCOMPARE(dlg.parentWidget(), frame);
        QVERIFY(dlg.isModal());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Auto Conversion"));
        // Changes that the next opening must not see.
        dlg.findChild<QLineEdit*>(QString::number(IDC_TRIM_LEVEL))->setText(QStringLiteral("20"));
        dlg.findChild<QCheckBox*>(QString::number(IDC_AUTO_TRIM))->setChecked(true);
    });
    QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier);
    // The modal call returns only after the timer has cancelled the dialog, so the count is
    // already final here.
    QCOMPARE(opened, 1);
    QVERIFY(first.isNull()); // gone once it returned

    WhenTheDialogIsUp([&](CAutoConvDlg& dlg) {
        ++opened;
        // The first dialog was left at 20 with the box checked; 8 and unchecked show that nothing
        // was carried over.
        QCOMPARE(dlg.findChild<QLineEdit*>(QString::number(IDC_TRIM_LEVEL))->text(), QStringLiteral("8"));
        QVERIFY(!dlg.findChild<QCheckBox*>(QString::number(IDC_AUTO_TRIM))->isChecked());
    });
    frame->FindAction(ID_CONV)->trigger();
    QCOMPARE(opened, 2);
    QVERIFY(platform.messages.empty());
    QVERIFY(frame->isVisible());
}
