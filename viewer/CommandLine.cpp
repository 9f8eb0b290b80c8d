// The command line's few requests and the display check.
#include "CommandLine.h"

namespace mivo {

// Sorts the arguments into a path to open or a request for help or version, and supplies the texts
// for these and for a missing display. The file system and the environment come in as functions,
// so the decisions depend only on what the caller passes.
TailRequest ClassifyTail(const QStringList& args, const std::function<bool(const QString&)>& fileExists)
{
    // The file test comes before the option names, so a file really called --help is opened. Two
    // arguments such as --help and x count as a path as well.
    if (args.size() != 1 || fileExists(args.front()))
        return TailRequest::Open;
    if (args.front() == QLatin1String("--help"))
        return TailRequest::Help;
    if (args.front() == QLatin1String("--version"))
        return TailRequest::Version;
    return TailRequest::Open;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: mivo [PACK]\n"
        "Shows a Photo CD image pack (.pcd) in a window; without PACK the window opens empty.\n"
        "Everything after the program name is one path, blanks included, and is not parsed\n"
        "for options: only a tail of exactly --help or --version that names no file is taken\n"
        "as that request.\n"
        "\n"
        "  --help     print this help\n"
        "  --version  print the version\n"
        "\n"
        "To convert packs without a desktop, use mivo-convert.\n");
}

QString VersionText()
{
    return QStringLiteral("mivo " MIVO_VERSION "\n");
}

std::optional<QString> MissingDisplay(const std::function<QString(const char*)>& getenv)
{
    const QString platform = getenv("QT_QPA_PLATFORM");
    // Wayland clients also find a compositor's default socket without WAYLAND_DISPLAY, so
    // only X11, Qt's default here, is known to fail.
    const bool needsDisplay = platform.isEmpty() || platform.startsWith(QLatin1String("xcb"));
    // An empty variable counts the same as an unset one.
    if (!needsDisplay || !getenv("DISPLAY").isEmpty() || !getenv("WAYLAND_DISPLAY").isEmpty())
        return std::nullopt;
    return QStringLiteral("mivo: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                          "start it from a desktop session, or convert packs with mivo-convert");
}

} // namespace mivo
