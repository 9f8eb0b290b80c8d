// mivo: the image pack viewer.
#include "CMivoApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Taken before Qt sees the command line: the tail is a path, never Qt's own options.
    const QStringList args = mivo::CommandLineArguments(argc, argv);
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("mivo"));

    mivo::CMivoApp app;
    if (!app.InitInstance(args))
        return 1;
    return QApplication::exec();
}
