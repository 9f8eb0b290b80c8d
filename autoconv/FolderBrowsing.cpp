// Filling the folder trees and the file list from the namespace.
#include "CAutoConvDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

namespace mivo {

namespace {

// Case-insensitive, as a file manager sorts; names that differ only in case keep a
// fixed order.
bool NameLess(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

struct NamedItem {
    ShellItem item;
    QString name;
};

// The children of folder that pass keep, with their display names, sorted by name; stops
// at the first name that cannot be had, keeping those before it.
template <typename Keep>
std::vector<NamedItem> NamedChildren(const ShellFolder& folder, Keep keep, bool& enumerated)
{
    std::vector<ShellItem> items;
    enumerated = folder.EnumObjects(items);
    std::vector<NamedItem> named;
    named.reserve(items.size());
    for (ShellItem& item : items) {
        if (!keep(item))
            continue;
        QString name = folder.GetDisplayNameOf(item.id, NameKind::Normal);
        if (name.isEmpty())
            break;
        named.push_back({std::move(item), std::move(name)});
    }
    std::sort(named.begin(), named.end(), [](const NamedItem& a, const NamedItem& b) { return NameLess(a.name, b.name); });
    return named;
}

} // namespace

bool HasPcdExtension(const QString& displayName)
{
    const qsizetype dot = displayName.lastIndexOf(u'.');
    return dot >= 0 && displayName.mid(dot).compare(QLatin1String(".pcd"), Qt::CaseInsensitive) == 0;
}

bool CAutoConvDlg::GetItemName(const ShellFolder& folder, const QByteArray& id, NameKind kind, QString& name)
{
    name = folder.GetDisplayNameOf(id, kind);
    return !name.isEmpty();
}

void CAutoConvDlg::FillFolderTree(QTreeWidget* tree)
{
    const std::shared_ptr<ShellFolder> desktop = GetDesktopFolder();
    if (!desktop)
        return;
    tree->clear();
    std::vector<ShellItem> children;
    if (!desktop->EnumObjects(children))
        return;
    // The desktop's own folders are not shown: their sub-folders make the top level,
    // group after group in the desktop's order.
    for (const ShellItem& child : children) {
        if (!child.IsFolder())
            continue;
        QString name;
        if (!GetItemName(*desktop, child.id, NameKind::Normal, name))
            break;
        if (const std::shared_ptr<ShellFolder> folder = desktop->BindToObject(child.id))
            InsertSubFolders(folder, nullptr, tree);
    }
}

void CAutoConvDlg::InsertSubFolders(const std::shared_ptr<ShellFolder>& folder, QTreeWidgetItem* parent,
                                    QTreeWidget* tree)
{
    bool enumerated = false;
    const std::vector<NamedItem> named =
        NamedChildren(*folder, [](const ShellItem& item) { return item.IsFolder(); }, enumerated);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(named.size()));
    for (const NamedItem& child : named) {
        auto* item = new CFolderItem({folder, child.item.id});
        item->setText(0, child.name);
        item->setIcon(0, ItemIcon(child.item.kind));
        item->setChildIndicatorPolicy(folder->HasSubFolders(child.item)
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        items.append(item);
    }
    if (parent)
        parent->addChildren(items);
    else
        tree->addTopLevelItems(items);
}

void CAutoConvDlg::FillFileList(const TreeItemData&, const std::shared_ptr<ShellFolder>& folder)
{
    m_bFilterPcd = m_wndFilterPcd->isChecked() ? 1 : 0;
    m_bFilterAll = m_wndFilterAll->isChecked() ? 1 : 0;
    {
        // One count text for the emptying, not one per item.
        const QSignalBlocker blocker(m_wndFileList);
        m_wndFileList->clear();
    }
    m_strSelect.clear();
    UpdateStatus();

    const bool all = m_bFilterAll == 1;
    const bool pcd = m_bFilterPcd == 1;
    bool enumerated = false;
    const std::vector<NamedItem> named = NamedChildren(
        *folder, [](const ShellItem& item) { return !item.IsFolder(); }, enumerated);
    if (!enumerated || (!all && !pcd))
        return;
    const QIcon icon = ItemIcon(ItemKind::File);
    m_wndFileList->setUpdatesEnabled(false);
    for (const NamedItem& file : named) {
        if (all || HasPcdExtension(file.name))
            m_wndFileList->addItem(new CFileItem(icon, file.name, {folder, file.item.id}));
    }
    m_wndFileList->setUpdatesEnabled(true);
}

} // namespace mivo
