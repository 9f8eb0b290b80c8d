// Reading and writing the INI profile.
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace mivo {

namespace {

// Named after the executable, with the extension the profile has always had.
constexpr const char* kProfileFileName = "mivo.INI";

} // namespace

QString DefaultProfilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(kProfileFileName);
}

bool CProfileFile::Load()
{
    // Cleared first, so a missing or unreadable file leaves the profile empty rather than with
    // earlier entries.
    m_sections.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    Section* current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and comments are not stored, so a later Save does not write them back.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            // A section that appears twice, even in different case, is merged into the first one.
            current = FindSection(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                // Taken anew after the append, which may move the sections and invalidate older
                // pointers.
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1), lines with an empty key (0), and entries before the first
        // section header.
        if (eq <= 0 || !current)
            continue;
        // Splits at the first "=", so "a=b=c" gives the key "a" and the value "b=c". Repeated keys
        // are all kept.
        current->entries.append(Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return true;
}

bool CProfileFile::Save(QString* errorText) const
{
    // QSaveFile does not create folders. The result is not checked here because a missing folder
    // makes the open below fail.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    QTextStream out(&file);
    for (const Section& s : m_sections) {
        out << '[' << s.name << "]\n";
        for (const Entry& e : s.entries)
            out << e.key << '=' << e.value << '\n';
        out << '\n';
    }
    // The stream buffers its text, which must reach the file before commit renames it into place.
    out.flush();
    // Until commit succeeds the old profile stays untouched; a write error before it also makes it
    // fail.
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

// The pointer is valid until m_sections next changes.
CProfileFile::Section* CProfileFile::FindSection(const QString& name)
{
    for (Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const CProfileFile::Section* CProfileFile::FindSection(const QString& name) const
{
    for (const Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

QString CProfileFile::GetString(const QString& section, const QString& key) const
{
    if (const Section* s = FindSection(section)) {
        for (const Entry& e : s->entries) {
            // With repeated keys the first one wins, the same one SetString changes. A missing key
            // and an empty value both give an empty string.
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
        }
    }
    return {};
}

void CProfileFile::SetString(const QString& section, const QString& key, const QString& value)
{
    Section* s = FindSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (Entry& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            // The entry keeps its place and the spelling of its key; a new key goes to the end of
            // its section.
            e.value = value;
            return;
        }
    }
    s->entries.append(Entry{key, value});
}

void CProfileFile::RemoveKey(const QString& section, const QString& key)
{
    if (Section* s = FindSection(section)) {
        // Removes every repeat of the key, or GetString would next find a later one. The section
        // itself stays, even when empty.
        s->entries.removeIf([&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
    }
}

} // namespace mivo
