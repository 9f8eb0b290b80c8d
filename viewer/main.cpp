// mivo: the image pack viewer.
#include "CMivoApp.h"
#include "CommandLine.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Taken before Qt sees the command line: the tail is a path, never Qt's own options.
    const QStringList args = mivo::CommandLineArguments(argc, argv);
    // Both before Qt starts: they need no display, and Qt aborts the program without one.
    switch (mivo::ClassifyTail(args, [](const QString& name) { return QFileInfo::exists(name); })) {
    case mivo::TailRequest::Help: std::fputs(qPrintable(mivo::UsageText()), stdout); return 0;
    case mivo::TailRequest::Version: std::fputs(qPrintable(mivo::VersionText()), stdout); return 0;
    case mivo::TailRequest::Open: break;
    }
    if (const std::optional<QString> missing =
            mivo::MissingDisplay([](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); })) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        return 1;
    }
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("mivo"));
    // Lets the desktop match the window to the desktop entry (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mivo.Mivo"));

    mivo::CMivoApp app;
    if (!app.InitInstance(args))
        return 1;
    return QApplication::exec();
}
