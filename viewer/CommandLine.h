// What mivo's command line asks for before any window exists: the whole tail is a path,
// except a tail of exactly --help or --version that names no file; and whether there is
// a display to open the window on.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mivo {

enum class TailRequest { Open, Help, Version };

// fileExists: whether a file of that name exists (relative names: in the current folder).
TailRequest ClassifyTail(const QStringList& args, const std::function<bool(const QString&)>& fileExists);

QString UsageText();
QString VersionText();

// The one-line reason why no window can open, or nothing when one may: Qt's default
// platform here, X11, needs DISPLAY (or a Wayland session, WAYLAND_DISPLAY); a
// QT_QPA_PLATFORM other than xcb is left to Qt. getenv: the environment to look at.
std::optional<QString> MissingDisplay(const std::function<QString(const char*)>& getenv);

} // namespace mivo
