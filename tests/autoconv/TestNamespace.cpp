// The temporary namespace and the lookups of the dialog's tests.
#include "TestNamespace.h"

#include "PackFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace mivo::test {

// Replaces the process-wide desktop source with a small tree over a temporary folder, and finds
// dialog controls and tree items for the tests. The constructor makes the two real folders and
// installs a function that builds the tree anew at each call; the destructor puts the former
// source back. A TestNamespace therefore has to exist before a dialog reads the desktop, and has
// to outlive that use. The lookup functions only read the widgets, so they see just the items
// present at that moment.
TestNamespace::TestNamespace()
{
    QDir().mkpath(Home());
    QDir().mkpath(Disc());
    const QByteArray home = QFile::encodeName(Home());
    const QByteArray disc = QFile::encodeName(Disc());
    // The lambda holds copies of the two encoded paths and no pointer to this object. The source
    // it replaces is kept for the destructor.
    m_before = SetDesktopSource([home, disc]() {
        // An empty folder without a path: Network can be opened but has nothing in it.
        auto offline = MakeVirtualFolder({});
        auto computer = MakeVirtualFolder({
            {QStringLiteral("PHOTO_CD"), ItemKind::OpticalDisc, disc, nullptr},
            {QStringLiteral("Network"), ItemKind::Folder, {}, offline},
        });
        return MakeVirtualFolder({
            {QStringLiteral("home"), ItemKind::Folder, home, nullptr},
            {QStringLiteral("Computer"), ItemKind::Folder, {}, computer},
        });
    });
}

TestNamespace::~TestNamespace()
{
    // This runs before the members are destroyed, so the source stops naming the temporary folder
    // before QTemporaryDir removes it.
    SetDesktopSource(m_before);
}

QString TestNamespace::MakeFolder(const QString& relative) const
{
    // With relative "a/b" the result is the temporary folder's "/home/a/b".
    const QString path = Home() + u'/' + relative;
    QDir().mkpath(path);
    return path;
}

// The path is used as given, not placed under home as in MakeFolder; callers build it from Home(),
// Disc() or a MakeFolder result.
void TestNamespace::MakeFile(const QString& path, const std::vector<uint8_t>& bytes) const
{
    test::WriteFile(path, bytes);
}

// Each control's object name is its id in decimal. A pointer is null when no child has both that
// name and that type, and the dialog keeps ownership, so the struct must not be used after the
// dialog is gone.
DialogControls::DialogControls(CAutoConvDlg& dlg)
    : sourceTree(dlg.findChild<QTreeWidget*>(QString::number(IDC_SOURCE_TREE))),
      destTree(dlg.findChild<QTreeWidget*>(QString::number(IDC_DEST_TREE))),
      fileList(dlg.findChild<QListWidget*>(QString::number(IDC_FILE_LIST))),
      trimLevel(dlg.findChild<QLineEdit*>(QString::number(IDC_TRIM_LEVEL))),
      dest(dlg.findChild<QLineEdit*>(QString::number(IDC_DEST))),
      input(dlg.findChild<QLineEdit*>(QString::number(IDC_INPUT))),
      output(dlg.findChild<QLineEdit*>(QString::number(IDC_OUTPUT))),
      select(dlg.findChild<QLineEdit*>(QString::number(IDC_SELECT))),
      inCount(dlg.findChild<QLineEdit*>(QString::number(IDC_IN_COUNT))),
      outCount(dlg.findChild<QLineEdit*>(QString::number(IDC_OUT_COUNT))),
      errorSkip(dlg.findChild<QCheckBox*>(QString::number(IDC_ERROR_SKIP))),
      autoTrim(dlg.findChild<QCheckBox*>(QString::number(IDC_AUTO_TRIM))),
      filterPcd(dlg.findChild<QCheckBox*>(QString::number(IDC_FILTER_PCD))),
      filterAll(dlg.findChild<QCheckBox*>(QString::number(IDC_FILTER_ALL))),
      ok(dlg.findChild<QPushButton*>(QStringLiteral("1"))),
      all(dlg.findChild<QPushButton*>(QString::number(IDC_ALL)))
{
}

QStringList TopLevelTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

QStringList ChildTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

QStringList ListTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Walks down one level per text: {"Computer", "PHOTO_CD"} first searches the top-level items, then
// the children of the match. Among equal texts the first item wins. An empty list gives null, as
// does a step without a match.
QTreeWidgetItem* FindItem(const QTreeWidget* tree, const QStringList& texts)
{
    QTreeWidgetItem* found = nullptr;
    for (const QString& text : texts) {
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
            if (item->text(0) == text)
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

} // namespace mivo::test
