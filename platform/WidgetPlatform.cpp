// Qt widget implementations of the platform layer.
#include "WidgetPlatform.h"

#include "MivoResources.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace mivo {

// Answers the platform calls with modal Qt dialogs over the active window and with Qt's stack of
// override cursors, so a QApplication must exist first.
void CWidgetPlatform::MessageBox(const QString& text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromLatin1(res::kAppName), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QString CWidgetPlatform::AskSaveFileName(const SaveFileRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no extension: with "bmp", "pic" comes back as "pic.bmp".
    dialog.setDefaultSuffix(request.defaultExtension);
    dialog.selectFile(request.initialName);
    // The second test keeps constFirst off an empty list, which it must not be called on.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString CWidgetPlatform::AskOpenFileName(const QString& filter)
{
    // The pack filter first, then everything.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                        filter + QStringLiteral(";;All Files (*)"));
}

void CWidgetPlatform::DoWaitCursor(int nCode)
{
    // Each positive call pushes a cursor and each negative one pops it, so calls must be paired; 0
    // does nothing.
    if (nCode > 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (nCode < 0)
        QApplication::restoreOverrideCursor();
}

} // namespace mivo
