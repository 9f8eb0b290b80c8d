// mivo-autoconv-shot: drives the Auto Conversion dialog as a user would, finding each
// control by its accessible name and each folder by its text, so that whatever else the
// home folder holds cannot shift a click; checks that the run converted what it should,
// and only then saves pictures of the dialog. For scripts/screenshot.sh.
// Usage: mivo-autoconv-shot SOURCE DEST COUNT OUT_DIR
//   SOURCE, DEST  names of the folders to choose in the source and destination trees
//   COUNT         how many files the run must write into DEST
//   OUT_DIR       gets autoconv-ready.png, autoconv-end.png and autoconv.png
// The home folder the trees show is $HOME, as in the viewer.
#include "CAutoConvDlg.h"
#include "Platform.h"
#include "WidgetPlatform.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

struct Request {
    QString source;
    QString dest;
    int count = 0;
    QDir out;
};

template <typename Widget>
Widget* Control(QDialog& dialog, const QString& accessibleName)
{
    for (Widget* widget : dialog.findChildren<Widget*>())
        if (widget->accessibleName() == accessibleName)
            return widget;
    return nullptr;
}

bool Choose(QDialog& dialog, const QString& treeName, const QString& folder)
{
    auto* tree = Control<QTreeWidget>(dialog, treeName);
    const QList<QTreeWidgetItem*> items =
        tree ? tree->findItems(folder, Qt::MatchExactly | Qt::MatchRecursive) : QList<QTreeWidgetItem*>();
    if (items.size() != 1)
        return false;
    tree->setFocus(Qt::MouseFocusReason); // as the click on the item would
    tree->setCurrentItem(items.front());
    return true;
}

bool Save(QWidget& widget, const QDir& out, const char* name)
{
    QApplication::processEvents();
    return widget.grab().save(out.filePath(QString::fromLatin1(name)));
}

// Why the shot must not be taken, or an empty string.
QString Drive(QDialog& dialog, const Request& request)
{
    if (!Choose(dialog, QStringLiteral("Source Folder"), request.source))
        return QStringLiteral("no single folder '%1' in the source tree").arg(request.source);
    auto* all = Control<QPushButton>(dialog, QStringLiteral("ALL"));
    auto* ok = Control<QPushButton>(dialog, QStringLiteral("OK"));
    auto* destField = Control<QLineEdit>(dialog, QStringLiteral("Dest"));
    if (!all || !ok || !destField)
        return QStringLiteral("the dialog lacks its ALL or OK button or its Dest field");
    all->click();
    if (!Choose(dialog, QStringLiteral("Destination Folder"), request.dest))
        return QStringLiteral("no single folder '%1' in the destination tree").arg(request.dest);
    if (!Save(dialog, request.out, "autoconv-ready.png"))
        return QStringLiteral("cannot save autoconv-ready.png");
    const QDir dest(destField->text());
    if (!dest.entryList(QDir::Files).isEmpty())
        return QStringLiteral("the destination %1 is not empty").arg(dest.path());

    // The run ends with a modal message box; it is shot and closed from its own loop.
    bool endShot = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        closer.stop();
        endShot = Save(*box, request.out, "autoconv-end.png");
        box->accept();
    });
    closer.start(100);
    ok->click(); // returns when the run and its message are over
    closer.stop();
    if (!endShot)
        return QStringLiteral("the run showed no closing message");
    const int written = static_cast<int>(dest.entryList(QDir::Files).size());
    if (written != request.count)
        return QStringLiteral("the run wrote %1 files into %2, not %3").arg(written).arg(dest.path()).arg(request.count);
    if (!Save(dialog, request.out, "autoconv.png"))
        return QStringLiteral("cannot save autoconv.png");
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: mivo-autoconv-shot SOURCE DEST COUNT OUT_DIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mivo"));
    mivo::CWidgetPlatform platform;
    mivo::SetPlatform(&platform);
    const Request request{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                          QDir(QString::fromLocal8Bit(argv[4]))};

    mivo::CAutoConvDlg dialog;
    QString problem = QStringLiteral("the dialog closed before it was driven");
    QTimer::singleShot(0, &dialog, [&] {
        problem = Drive(dialog, request);
        dialog.done(QDialog::Rejected);
    });
    dialog.DoModal();
    mivo::SetPlatform(nullptr);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "mivo-autoconv-shot: %s\n", qPrintable(problem));
        return 1;
    }
    return 0;
}
