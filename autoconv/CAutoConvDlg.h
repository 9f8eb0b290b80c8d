// The "Auto Conversion" dialog: source and destination folder trees, the file list, the
// options and status fields, and the batch run that OK starts.
#pragma once

#include "ShellNamespace.h"

#include <QDialog>
#include <QListWidgetItem>
#include <QTreeWidgetItem>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace mivo {

class CDataExchange;

// Control ids of dialog 103; every control's object name is its id.
enum AutoConvControlId : int {
    IDD_AUTOCONV = 103,
    IDC_ALL = 3002,
    IDC_TRIM_LEVEL = 3003,
    IDC_DEST = 3004,
    IDC_INPUT = 3005,
    IDC_OUTPUT = 3006,
    IDC_SELECT = 3007,
    IDC_ERROR_SKIP = 3008,
    IDC_AUTO_TRIM = 3009,
    IDC_OUT_COUNT = 3010,
    IDC_IN_COUNT = 3011,
    IDC_FILE_LIST = 3012,
    IDC_DEST_TREE = 3013,
    IDC_SOURCE_TREE = 3014,
    IDC_FILTER_PCD = 3015,
    IDC_FILTER_ALL = 3016,
};

// The record behind a folder-tree item: the folder holding it and its name there.
struct TreeItemData {
    std::shared_ptr<ShellFolder> parentFolder;
    QByteArray relativeId;
    bool expandedOnce = false;
};

// The record behind a file-list item.
struct ListItemData {
    std::shared_ptr<ShellFolder> parentFolder;
    QByteArray relativeId;
};

// Items own their records, so a record goes with its item.
class CFolderItem final : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    explicit CFolderItem(TreeItemData data) : QTreeWidgetItem(kType), m_data(std::move(data)) {}
    TreeItemData m_data;
};

class CFileItem final : public QListWidgetItem {
public:
    static constexpr int kType = QListWidgetItem::UserType + 1;
    CFileItem(const QIcon& icon, const QString& text, ListItemData data)
        : QListWidgetItem(icon, text, nullptr, kType), m_data(std::move(data))
    {
    }
    ListItemData m_data;
};

class CAutoConvDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CAutoConvDlg(QWidget* parent = nullptr);
    ~CAutoConvDlg() override;

    // Runs the dialog modally; the result of QDialog::exec.
    int DoModal();
    // Moves every member to its control (false) or reads them back and checks their
    // rules (true); false when a value fails.
    bool UpdateData(bool bSaveAndValidate);
    // The five status texts to their fields, repainted at once.
    void UpdateStatus();

    // Exchanged with the controls.
    QString m_strDest;
    QString m_strInput;
    QString m_strOutput;
    QString m_strSelect;
    int m_bErrorSkip = 0;
    QPushButton* m_btnAll = nullptr;
    QString m_strOutCount;
    QString m_strInCount;
    int m_bAutoTrim = 0;
    int m_nTrimLevel = 0;
    int m_bFilterPcd = 1;
    int m_bFilterAll = 0;

    // The batch run's own.
    int m_nInputIndex = 0;
    int m_nOutputCount = 0;
    std::string m_szPackPath;
    std::string m_szTitle;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void DoDataExchange(CDataExchange& dx);
    bool OnInitDialog();

    // Reactions to the controls.
    void OnOK();
    void OnAll();
    void OnFilterPcd();
    void OnFilterAll();
    void OnSourceSelChanged();
    void OnSourceItemExpanded(QTreeWidgetItem* item);
    void OnDestSelChanged();
    void OnDestItemExpanded(QTreeWidgetItem* item);
    void OnFileListSelChanged();
    void RefillFromSourceSelection();
    void UpdateDest(const TreeItemData& record);
    void ExpandOnce(QTreeWidget* tree, CFolderItem* item, bool setsDest);

    // Browsing.
    void FillFolderTree(QTreeWidget* tree);
    void InsertSubFolders(const std::shared_ptr<ShellFolder>& folder, QTreeWidgetItem* parent, QTreeWidget* tree);
    void FillFileList(const TreeItemData& record, const std::shared_ptr<ShellFolder>& folder);
    static bool GetItemName(const ShellFolder& folder, const QByteArray& id, NameKind kind, QString& name);

    // The batch run.
    void RunConversion();
    void ConvertFiles(const std::vector<std::string>& paths);
    QByteArray DestinationPath() const;

    bool m_bInitDone = false;
    QByteArray m_destPath; // the path behind the Dest text, as the system takes it

    QTreeWidget* m_wndSourceTree = nullptr;
    QTreeWidget* m_wndDestTree = nullptr;
    QListWidget* m_wndFileList = nullptr;
    QLineEdit* m_wndTrimLevel = nullptr;
    QLineEdit* m_wndDest = nullptr;
    QLineEdit* m_wndInput = nullptr;
    QLineEdit* m_wndOutput = nullptr;
    QLineEdit* m_wndSelect = nullptr;
    QLineEdit* m_wndOutCount = nullptr;
    QLineEdit* m_wndInCount = nullptr;
    QCheckBox* m_wndErrorSkip = nullptr;
    QCheckBox* m_wndAutoTrim = nullptr;
    QCheckBox* m_wndFilterPcd = nullptr;
    QCheckBox* m_wndFilterAll = nullptr;
};

// The icon of an item kind, from Qt's file icon provider.
QIcon ItemIcon(ItemKind kind);

// Whether a file list under "*.pcd" shows the display name: its extension, from the last
// dot, is ".pcd" in any letter case.
bool HasPcdExtension(const QString& displayName);

} // namespace mivo
