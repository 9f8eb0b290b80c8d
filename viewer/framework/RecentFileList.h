// The recent-file list: newest first, no duplicates, a fixed number of entries, kept in
// the profile as File1..FileN of one section.
#pragma once

#include <QStringList>

namespace mivo {

class CProfileFile;

class CRecentFileList {
public:
    CRecentFileList(QString section, QString entryFormat, int size, int maxDisplayLength);

    void Add(const QString& path); // moves it to the top
    void Remove(int index);
    int GetSize() const { return m_nSize; }
    const QStringList& Entries() const { return m_entries; }
    // The menu text of an entry: the path shortened to the display length.
    QString GetDisplayName(int index) const;

    void ReadList(const CProfileFile& profile);
    void WriteList(CProfileFile& profile) const;

private:
    QString KeyName(int index) const;

    QString m_strSectionName;
    QString m_strEntryFormat; // "File%1", numbered from 1
    int m_nSize;
    int m_nMaxDisplayLength;
    QStringList m_entries;
};

// Shortens a path to at most maxLength characters: keeps its first folder and file
// name and puts "..." for the folders between; a file name that alone is too long is
// cut and ends in "...".
QString AbbreviatePath(const QString& path, int maxLength);

} // namespace mivo
