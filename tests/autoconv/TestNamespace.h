// A namespace in a temporary folder for the dialog's tests: a home folder and a
// computer with one optical disc and one folder outside the file system.
#pragma once

#include "CAutoConvDlg.h"
#include "ShellNamespace.h"

#include <QListWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

namespace mivo::test {

class TestNamespace {
public:
    TestNamespace(); // sets itself as the desktop source
    ~TestNamespace();
    TestNamespace(const TestNamespace&) = delete;
    TestNamespace& operator=(const TestNamespace&) = delete;

    QString Home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString Disc() const { return m_dir.path() + QStringLiteral("/disc"); }
    QString Root() const { return m_dir.path(); }

    // A folder under home, made with its parents.
    QString MakeFolder(const QString& relative) const;
    void MakeFile(const QString& path, const std::vector<uint8_t>& bytes = {}) const;

private:
    QTemporaryDir m_dir;
    DesktopSource m_before;
};

// Controls of an open dialog, found by their ids.
struct DialogControls {
    explicit DialogControls(CAutoConvDlg& dlg);
    QTreeWidget* sourceTree;
    QTreeWidget* destTree;
    QListWidget* fileList;
    QLineEdit* trimLevel;
    QLineEdit* dest;
    QLineEdit* input;
    QLineEdit* output;
    QLineEdit* select;
    QLineEdit* inCount;
    QLineEdit* outCount;
    QCheckBox* errorSkip;
    QCheckBox* autoTrim;
    QCheckBox* filterPcd;
    QCheckBox* filterAll;
    QPushButton* ok;
    QPushButton* all;
};

QStringList TopLevelTexts(const QTreeWidget* tree);
QStringList ChildTexts(const QTreeWidgetItem* item);
QStringList ListTexts(const QListWidget* list);
// The top-level item of that text, or one below it by a path of texts.
QTreeWidgetItem* FindItem(const QTreeWidget* tree, const QStringList& texts);

} // namespace mivo::test
