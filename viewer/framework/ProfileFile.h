// A small INI file of sections and keys, kept in the order it was read. Written by hand
// rather than through QSettings, which would escape the blanks of "[Recent File List]".
#pragma once

#include <QList>
#include <QString>

namespace mivo {

class CProfileFile {
public:
    explicit CProfileFile(QString path) : m_path(std::move(path)) {}

    // A missing file reads as empty; false only when it exists and cannot be read.
    bool Load();
    // Writes beside the file and renames it into place; creates the folder if needed.
    bool Save(QString* errorText = nullptr) const;

    QString GetString(const QString& section, const QString& key) const;
    void SetString(const QString& section, const QString& key, const QString& value);
    void RemoveKey(const QString& section, const QString& key);
    const QString& Path() const { return m_path; }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;

    QString m_path;
    QList<Section> m_sections;
};

// $XDG_CONFIG_HOME/mivo.INI, else ~/.config/mivo.INI (a test folder in Qt's test mode).
QString DefaultProfilePath();

} // namespace mivo
