// Layout, data exchange, status fields and the reactions to the controls of the
// Auto Conversion dialog.
#include "CAutoConvDlg.h"

#include "AutoTrim.h"
#include "DataExchange.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileIconProvider>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace mivo {

namespace {

constexpr int kCountTextLimit = 64;
constexpr int kInputTextLimit = 260;
// Dest takes a path of any length the system accepts.
constexpr int kNoLimit = -1;

struct DluRect {
    int x, y, w, h;
};
constexpr DluRect kDialogRect{10, 10, 361, 242};

// Dialog units: a quarter of the font's average character width (over the alphabet, as
// dialog templates measure it) and an eighth of its height, so the layout keeps its
// proportions at any font size.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_baseX = (metrics.horizontalAdvance(kAlphabet) + kAlphabet.size() / 2) / kAlphabet.size();
        m_baseY = metrics.height();
    }
    QRect ToPixels(const DluRect& r) const { return {X(r.x), Y(r.y), X(r.w), Y(r.h)}; }

private:
    int X(int dlu) const { return (dlu * m_baseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * m_baseY + 4) / 8; }
    int m_baseX = 0;
    int m_baseY = 0;
};

QString Id(int id)
{
    return QString::number(id);
}

// The style's own branch indicators, with dotted lines joining every item to its parent
// and its siblings, top level included.
class TreeLinesStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorBranch) {
            const QRect& r = option->rect;
            const int midX = r.x() + r.width() / 2;
            const int midY = r.y() + r.height() / 2;
            // Lines stop short of an expand button.
            const int gap = option->state & State_Children ? 5 : 0;
            const QBrush dots(option->palette.dark().color(), Qt::Dense4Pattern);
            if (option->state & State_Item) {
                if (option->direction == Qt::RightToLeft)
                    painter->fillRect(r.left(), midY, midX - gap - r.left(), 1, dots);
                else
                    painter->fillRect(midX + gap, midY, r.right() - midX - gap + 1, 1, dots);
            }
            if (option->state & State_Sibling)
                painter->fillRect(midX, midY + gap, 1, r.bottom() - midY - gap + 1, dots);
            if (option->state & (State_Open | State_Children | State_Item | State_Sibling))
                painter->fillRect(midX, r.y(), 1, midY - gap - r.y(), dots);
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// A folder shows its open icon while it is selected.
QIcon FolderIcon(const QIcon& closed)
{
    const QIcon open =
        QIcon::fromTheme(QStringLiteral("folder-open"), QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    QIcon icon;
    for (const int size : {16, 22, 24, 32}) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    return icon;
}

} // namespace

QIcon ItemIcon(ItemKind kind)
{
    static const QFileIconProvider provider;
    static const QIcon folder = FolderIcon(provider.icon(QAbstractFileIconProvider::Folder));
    static const QIcon drive = provider.icon(QAbstractFileIconProvider::Drive);
    static const QIcon optical = QIcon::fromTheme(QStringLiteral("media-optical"), drive);
    static const QIcon file = provider.icon(QAbstractFileIconProvider::File);
    switch (kind) {
    case ItemKind::Folder: return folder;
    case ItemKind::Drive: return drive;
    case ItemKind::OpticalDisc: return optical;
    case ItemKind::File: return file;
    }
    return file;
}

CAutoConvDlg::CAutoConvDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(Id(IDD_AUTOCONV));
    setWindowTitle(QStringLiteral("Auto Conversion"));
    // A caption but no system menu, so no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    CreateControls();
}

CAutoConvDlg::~CAutoConvDlg() = default;

int CAutoConvDlg::DoModal()
{
    return exec();
}

void CAutoConvDlg::CreateControls()
{
    QFont dialogFont = QApplication::font();
    dialogFont.setBold(true);
    setFont(dialogFont);
    const DialogUnits units(dialogFont);

    const QRect frame = units.ToPixels(kDialogRect);
    setFixedSize(frame.size());
    if (parentWidget())
        move(parentWidget()->mapToGlobal(QPoint(0, 0)) + frame.topLeft());

    auto place = [&units](QWidget* widget, int id, const QString& name, const DluRect& rect) {
        if (id != 0)
            widget->setObjectName(Id(id));
        widget->setAccessibleName(name);
        widget->setGeometry(units.ToPixels(rect));
        return widget;
    };
    auto button = [&](int id, const QString& text, const DluRect& rect) {
        auto* b = new QPushButton(text, this);
        b->setFocusPolicy(Qt::ClickFocus);
        b->setAutoDefault(false);
        place(b, id, text, rect);
        return b;
    };
    auto label = [&](const QString& text, const DluRect& rect) {
        auto* l = new QLabel(text, this);
        place(l, 0, text, rect);
        // A bold font other than the template's may need more room than its units.
        if (l->sizeHint().width() > l->width())
            l->resize(l->sizeHint().width(), l->height());
        return l;
    };
    // Read-only, bordered, scrolling, and skipped by Tab.
    auto statusEdit = [&](int id, const QString& name, const DluRect& rect) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        place(e, id, name, rect);
        return e;
    };
    auto checkBox = [&](int id, const QString& text, const DluRect& rect) {
        auto* c = new QCheckBox(text, this);
        c->setFocusPolicy(Qt::ClickFocus);
        place(c, id, text, rect);
        return c;
    };
    auto* treeStyle = new TreeLinesStyle;
    treeStyle->setParent(this);
    auto folderTree = [&](int id, const QString& name, const DluRect& rect) {
        auto* t = new QTreeWidget(this);
        t->setHeaderHidden(true);
        t->setRootIsDecorated(true);
        t->setDragEnabled(false);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setUniformRowHeights(true);
        // Names are shown whole: the column grows with them and the tree scrolls sideways.
        t->header()->setStretchLastSection(false);
        t->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        t->setFocusPolicy(Qt::ClickFocus);
        t->setStyle(treeStyle);
        place(t, id, name, rect);
        return t;
    };

    // Template order, which is also the order of focus.
    auto* ok = button(1, QStringLiteral("OK"), {291, 230, 32, 11});
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto* cancel = button(2, QStringLiteral("Cancel"), {325, 230, 32, 11});
    m_btnAll = button(IDC_ALL, QStringLiteral("ALL"), {109, 201, 32, 11});
    label(QStringLiteral("Input"), {2, 217, 24, 8});
    label(QStringLiteral("Output"), {2, 231, 24, 8});
    label(QStringLiteral("Select"), {2, 202, 24, 8});
    label(QStringLiteral("Source Folder"), {5, 0, 49, 8});
    label(QStringLiteral("Source File"), {112, 0, 40, 8});
    label(QStringLiteral("Destination Folder"), {256, 0, 60, 8});
    label(QStringLiteral("Trim Level"), {298, 217, 35, 8});
    m_wndTrimLevel = new QLineEdit(this);
    m_wndTrimLevel->setFocusPolicy(Qt::StrongFocus);
    place(m_wndTrimLevel, IDC_TRIM_LEVEL, QStringLiteral("Trim Level"), {339, 215, 18, 11});
    label(QStringLiteral("Dest"), {224, 204, 16, 8});
    m_wndDest = statusEdit(IDC_DEST, QStringLiteral("Dest"), {243, 201, 114, 11});
    m_wndInput = statusEdit(IDC_INPUT, QStringLiteral("Input"), {27, 215, 140, 11});
    m_wndOutput = statusEdit(IDC_OUTPUT, QStringLiteral("Output"), {27, 230, 140, 11});
    m_wndSelect = statusEdit(IDC_SELECT, QStringLiteral("Select"), {147, 201, 71, 11});
    m_wndErrorSkip = checkBox(IDC_ERROR_SKIP, QStringLiteral("Error Skip"), {245, 230, 45, 11});
    m_wndAutoTrim = checkBox(IDC_AUTO_TRIM, QStringLiteral("Auto Trim"), {245, 218, 44, 8});
    m_wndOutCount = statusEdit(IDC_OUT_COUNT, QStringLiteral("Output Count"), {171, 230, 71, 11});
    m_wndInCount = statusEdit(IDC_IN_COUNT, QStringLiteral("Input Count"), {171, 215, 71, 11});

    m_wndFileList = new QListWidget(this);
    m_wndFileList->setViewMode(QListView::ListMode);
    m_wndFileList->setFlow(QListView::TopToBottom);
    m_wndFileList->setWrapping(true);
    m_wndFileList->setResizeMode(QListView::Adjust);
    m_wndFileList->setUniformItemSizes(true);
    // Small icons, as the trees have; a list view's own default is larger.
    const int smallIcon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m_wndFileList->setIconSize(QSize(smallIcon, smallIcon));
    m_wndFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_wndFileList->setFocusPolicy(Qt::ClickFocus);
    place(m_wndFileList, IDC_FILE_LIST, QStringLiteral("Source File"), {109, 9, 143, 187});
    m_wndDestTree = folderTree(IDC_DEST_TREE, QStringLiteral("Destination Folder"), {253, 9, 106, 187});
    m_wndSourceTree = folderTree(IDC_SOURCE_TREE, QStringLiteral("Source Folder"), {3, 9, 106, 187});

    auto* group = new QGroupBox(this);
    place(group, 0, QStringLiteral("Filter"), {27, 194, 79, 18});
    group->lower();
    m_wndFilterPcd = checkBox(IDC_FILTER_PCD, QStringLiteral("*.pcd"), {55, 202, 45, 8});
    m_wndFilterAll = checkBox(IDC_FILTER_ALL, QStringLiteral("*.*"), {32, 202, 24, 8});

    connect(ok, &QPushButton::clicked, this, &CAutoConvDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAll, &QPushButton::clicked, this, &CAutoConvDlg::OnAll);
    connect(m_wndFilterPcd, &QCheckBox::clicked, this, &CAutoConvDlg::OnFilterPcd);
    connect(m_wndFilterAll, &QCheckBox::clicked, this, &CAutoConvDlg::OnFilterAll);
    connect(m_wndSourceTree, &QTreeWidget::itemSelectionChanged, this, &CAutoConvDlg::OnSourceSelChanged);
    connect(m_wndSourceTree, &QTreeWidget::itemExpanded, this, &CAutoConvDlg::OnSourceItemExpanded);
    connect(m_wndDestTree, &QTreeWidget::itemSelectionChanged, this, &CAutoConvDlg::OnDestSelChanged);
    connect(m_wndDestTree, &QTreeWidget::itemExpanded, this, &CAutoConvDlg::OnDestItemExpanded);
    connect(m_wndFileList, &QListWidget::itemSelectionChanged, this, &CAutoConvDlg::OnFileListSelChanged);
}

void CAutoConvDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, m_wndDest, m_strDest, kNoLimit);
    // A run empties Input and Output at its end, so their limits never meet a path.
    DDX_Text(dx, m_wndInput, m_strInput, kInputTextLimit);
    DDX_Text(dx, m_wndOutput, m_strOutput, kCountTextLimit);
    DDX_Text(dx, m_wndSelect, m_strSelect, kCountTextLimit);
    DDX_Check(dx, m_wndErrorSkip, m_bErrorSkip);
    DDX_Text(dx, m_wndOutCount, m_strOutCount, kCountTextLimit);
    DDX_Text(dx, m_wndInCount, m_strInCount, kCountTextLimit);
    DDX_Check(dx, m_wndAutoTrim, m_bAutoTrim);
    DDX_Text(dx, m_wndTrimLevel, m_nTrimLevel, kMinTrimLevel, kMaxTrimLevel);
    DDX_Check(dx, m_wndFilterPcd, m_bFilterPcd);
    DDX_Check(dx, m_wndFilterAll, m_bFilterAll);
}

bool CAutoConvDlg::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CAutoConvDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

bool CAutoConvDlg::OnInitDialog()
{
    (void)UpdateData(false);
    m_nTrimLevel = kDefaultTrimLevel;
    (void)UpdateData(false);
    FillFolderTree(m_wndSourceTree);
    FillFolderTree(m_wndDestTree);
    // The first tab stop.
    m_wndTrimLevel->setFocus(Qt::OtherFocusReason);
    return true;
}

void CAutoConvDlg::closeEvent(QCloseEvent* event)
{
    // There is no close box; a window manager's close request cancels, as Escape does.
    event->accept();
    reject();
}

void CAutoConvDlg::UpdateStatus()
{
    m_wndInput->setText(m_strInput);
    m_wndOutput->setText(m_strOutput);
    m_wndSelect->setText(m_strSelect);
    m_wndInCount->setText(m_strInCount);
    m_wndOutCount->setText(m_strOutCount);
    // The run keeps the thread busy, so the texts show only through an immediate paint.
    if (isVisible())
        repaint();
}

void CAutoConvDlg::OnFileListSelChanged()
{
    m_strSelect = QString::asprintf("%d Files Selected", static_cast<int>(m_wndFileList->selectedItems().size()));
    UpdateStatus();
}

void CAutoConvDlg::OnAll()
{
    const int count = m_wndFileList->count();
    if (count <= 0)
        return;
    m_strSelect = QString::asprintf("%d Files Selected", count);
    UpdateStatus();
    m_wndFileList->selectAll();
}

void CAutoConvDlg::OnFilterPcd()
{
    m_bFilterPcd = m_wndFilterPcd->isChecked() ? 1 : 0;
    m_wndFilterAll->setChecked(m_bFilterPcd != 1);
    RefillFromSourceSelection();
}

void CAutoConvDlg::OnFilterAll()
{
    m_bFilterAll = m_wndFilterAll->isChecked() ? 1 : 0;
    m_wndFilterPcd->setChecked(m_bFilterAll != 1);
    RefillFromSourceSelection();
}

namespace {

// The record of the tree's selected item; null when nothing with a record is selected.
const TreeItemData* SelectedRecord(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty() || selected.first()->type() != CFolderItem::kType)
        return nullptr;
    return &static_cast<const CFolderItem*>(selected.first())->m_data;
}

} // namespace

void CAutoConvDlg::RefillFromSourceSelection()
{
    const TreeItemData* selected = SelectedRecord(m_wndSourceTree);
    if (!selected)
        return;
    const TreeItemData& record = *selected;
    const std::shared_ptr<ShellFolder> folder = record.parentFolder->BindToObject(record.relativeId);
    if (folder)
        FillFileList(record, folder);
}

void CAutoConvDlg::OnSourceSelChanged()
{
    RefillFromSourceSelection();
}

void CAutoConvDlg::OnDestSelChanged()
{
    const TreeItemData* record = SelectedRecord(m_wndDestTree);
    if (record && record->parentFolder->BindToObject(record->relativeId))
        UpdateDest(*record);
}

void CAutoConvDlg::UpdateDest(const TreeItemData& record)
{
    m_wndDest->setText(QString());
    m_destPath.clear();
    const QByteArray path = record.parentFolder->PathOf(record.relativeId);
    QString name;
    if (!path.isEmpty() && GetItemName(*record.parentFolder, record.relativeId, NameKind::ForParsing, name)) {
        m_wndDest->setText(name);
        m_destPath = path;
    }
}

void CAutoConvDlg::OnSourceItemExpanded(QTreeWidgetItem* item)
{
    if (item->type() == CFolderItem::kType)
        ExpandOnce(m_wndSourceTree, static_cast<CFolderItem*>(item), false);
}

void CAutoConvDlg::OnDestItemExpanded(QTreeWidgetItem* item)
{
    if (item->type() == CFolderItem::kType)
        ExpandOnce(m_wndDestTree, static_cast<CFolderItem*>(item), true);
}

void CAutoConvDlg::ExpandOnce(QTreeWidget* tree, CFolderItem* item, bool setsDest)
{
    if (item->m_data.expandedOnce)
        return;
    item->m_data.expandedOnce = true;
    const std::shared_ptr<ShellFolder> folder = item->m_data.parentFolder->BindToObject(item->m_data.relativeId);
    if (folder) {
        if (setsDest)
            UpdateDest(item->m_data);
        InsertSubFolders(folder, item, tree);
    }
    // A folder that turned out empty, or cannot be opened, loses its expand button.
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

} // namespace mivo
