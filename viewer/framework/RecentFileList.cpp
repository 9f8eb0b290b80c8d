// The recent-file list and the shortening of its menu texts.
#include "RecentFileList.h"

#include "NativePath.h"
#include "ProfileFile.h"

namespace mivo {

namespace {

// Keeps full paths in memory, newest first, and copies them to and from one profile section.
// ReadList replaces the list, and changes made by Add and Remove reach the profile only through
// WriteList. Paths are shortened only in the text GetDisplayName returns, never in the stored
// entries.
constexpr const char* kEllipsis = "...";
constexpr int kEllipsisLength = 3;

} // namespace

CRecentFileList::CRecentFileList(QString section, QString entryFormat, int size, int maxDisplayLength)
    : m_strSectionName(std::move(section)), m_strEntryFormat(std::move(entryFormat)), m_nSize(size),
      m_nMaxDisplayLength(maxDisplayLength)
{
}

void CRecentFileList::Add(const QString& path)
{
    // Taking the old copy out first keeps a path that is already listed from pushing out the
    // oldest entry.
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > m_nSize)
        m_entries.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries.removeAt(index);
}

QString CRecentFileList::GetDisplayName(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return {};
    return DisplayPath(AbbreviatePath(m_entries[index], m_nMaxDisplayLength));
}

QString CRecentFileList::KeyName(int index) const
{
    return m_strEntryFormat.arg(index + 1);
}

void CRecentFileList::ReadList(const CProfileFile& profile)
{
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = profile.GetString(m_strSectionName, KeyName(i));
        // Skipped blanks and repeats leave no gap, so an entry's index can be lower than its key
        // number suggests.
        if (!path.isEmpty() && !m_entries.contains(path))
            m_entries.append(path);
    }
}

void CRecentFileList::WriteList(CProfileFile& profile) const
{
    // Rewritten whole, so the keys stay in order.
    for (int i = 0; i < m_nSize; ++i)
        profile.RemoveKey(m_strSectionName, KeyName(i));
    // With every key cleared first, a list that has become shorter leaves no stale entries behind.
    for (int i = 0; i < m_nSize && i < m_entries.size(); ++i)
        profile.SetString(m_strSectionName, KeyName(i), m_entries[i]);
}

QString AbbreviatePath(const QString& path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(lastSlash + 1);
    if (fileName.size() > maxLength)
        return fileName.left(maxLength - kEllipsisLength) + QLatin1String(kEllipsis);

    // The root and first folder ("/home/"), then as many trailing folders as fit.
    const qsizetype firstEnd = path.indexOf(QLatin1Char('/'), path.startsWith(QLatin1Char('/')) ? 1 : 0);
    const QString head = firstEnd >= 0 && firstEnd < lastSlash ? path.left(firstEnd + 1) : QString();
    QString tail = QLatin1Char('/') + fileName;
    // With a limit of 20, "/home/ann/work/docs/a.txt" gives "/home/.../docs/a.txt", exactly 20
    // characters; adding "/work" would make 25.
    for (qsizetype cut = lastSlash; cut > firstEnd;) {
        const qsizetype prev = path.lastIndexOf(QLatin1Char('/'), cut - 1);
        if (prev <= firstEnd)
            break;
        const QString longer = path.mid(prev);
        if (head.size() + kEllipsisLength + longer.size() > maxLength)
            break;
        tail = longer;
        cut = prev;
    }
    const QString shortened = head + QLatin1String(kEllipsis) + tail;
    if (shortened.size() <= maxLength)
        return shortened;
    // Reached when even the head, dots and file name are too long together: the head goes, and the
    // tail loses characters from its front, so the extension stays visible.
    return QLatin1String(kEllipsis) + tail.right(maxLength - kEllipsisLength);
}

} // namespace mivo
