// File names on Linux are bytes, not text. A path in the viewer is a QString that keeps
// every byte of the name: valid UTF-8 as the characters it spells, and each byte that
// is not part of valid UTF-8 as one of the unpaired code units U+DC80..U+DCFF, which no
// text holds. The bytes come back unchanged for opening; the text is for display only.
#pragma once

#include <QByteArray>
#include <QString>

namespace mivo {

QString PathFromNative(const QByteArray& bytes);
QByteArray PathToNative(const QString& path);
// The path as text to show: bytes that are not text appear as U+FFFD.
QString DisplayPath(const QString& path);

} // namespace mivo
