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
// CreateControls takes the position as an offset from the parent's top left corner, and the size
// as the fixed size of the dialog.
constexpr DluRect kDialogRect{10, 10, 361, 242};

// Dialog units: a quarter of the font's average character width (over the alphabet, as
// dialog templates measure it) and an eighth of its height, so the layout keeps its
// proportions at any font size.
class DialogUnits {
public:
    // The font must be the one the dialog shows, or the controls would not fit their texts. Half
    // of the 52 letters is added before the division to round to the nearest pixel: an alphabet
    // 390 pixels wide gives (390 + 26) / 52 = 8, not 7.
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_baseX = (metrics.horizontalAdvance(kAlphabet) + kAlphabet.size() / 2) / kAlphabet.size();
        m_baseY = metrics.height();
    }
    QRect ToPixels(const DluRect& r) const { return {X(r.x), Y(r.y), X(r.w), Y(r.h)}; }

private:
    // Adding half of the divisor rounds values from zero up to the nearest pixel: 5 units at a
    // base of 7 give (35 + 2) / 4 = 9. In Y, 11 units at a base of 15 give (165 + 4) / 8 = 21.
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
    // The lines are painted first and the base style last, so an expand button lies on top of
    // them. Other primitives go straight to the base style.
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
            // The arm from the middle towards the item, mirrored for right-to-left layouts. In a
            // cell from 0 to 19 with a button, midX is 10 and gap is 5, so the arm starts at 15
            // and is 19 - 10 - 5 + 1 = 5 pixels long.
            if (option->state & State_Item) {
                if (option->direction == Qt::RightToLeft)
                    painter->fillRect(r.left(), midY, midX - gap - r.left(), 1, dots);
                else
                    painter->fillRect(midX + gap, midY, r.right() - midX - gap + 1, 1, dots);
            }
            if (option->state & State_Sibling)
                painter->fillRect(midX, midY + gap, 1, r.bottom() - midY - gap + 1, dots);
            // Without a button this half ends just above midY, where the lower half begins, so an
            // ancestor's line runs unbroken through the cell.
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
    // QIcon picks its pixmap by mode, so the closed and open pictures are stored under Normal and
    // Selected at each size; item views ask for Selected when an item is selected.
    for (const int size : {16, 22, 24, 32}) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    return icon;
}


// MakeControl picks the widget class and its behaviour by kind, and CreateControls also widens a
// Label to fit its text. A new kind needs a case in MakeControl, which otherwise returns null.
enum class ControlKind {
    DefaultButton, // the button that Enter presses
    Button,
    Label,
    TabStopEdit,
    StatusEdit, // read-only, bordered, scrolling, and skipped by Tab
    CheckBox,
    FileList,
    FolderTree,
    GroupBox,
};

// Without an id the widget gets no object name, and Control cannot find it. MakeControl uses the
// text for buttons, labels and check boxes only.
struct ControlEntry {
    int id; // 0 for none
    ControlKind kind;
    const char* text;
    DluRect rect;
    const char* name; // the accessible name
};

// Template order, which is also the order of focus.
constexpr ControlEntry kControls[] = {
    {1, ControlKind::DefaultButton, "OK", {291, 230, 32, 11}, "OK"},
    {2, ControlKind::Button, "Cancel", {325, 230, 32, 11}, "Cancel"},
    {IDC_ALL, ControlKind::Button, "ALL", {109, 201, 32, 11}, "ALL"},
    {0, ControlKind::Label, "Input", {2, 217, 24, 8}, "Input"},
    {0, ControlKind::Label, "Output", {2, 231, 24, 8}, "Output"},
    {0, ControlKind::Label, "Select", {2, 202, 24, 8}, "Select"},
    {0, ControlKind::Label, "Source Folder", {5, 0, 49, 8}, "Source Folder"},
    {0, ControlKind::Label, "Source File", {112, 0, 40, 8}, "Source File"},
    {0, ControlKind::Label, "Destination Folder", {256, 0, 60, 8}, "Destination Folder"},
    {0, ControlKind::Label, "Trim Level", {298, 217, 35, 8}, "Trim Level"},
    {IDC_TRIM_LEVEL, ControlKind::TabStopEdit, "", {339, 215, 18, 11}, "Trim Level"},
    {0, ControlKind::Label, "Dest", {224, 204, 16, 8}, "Dest"},
    {IDC_DEST, ControlKind::StatusEdit, "", {243, 201, 114, 11}, "Dest"},
    {IDC_INPUT, ControlKind::StatusEdit, "", {27, 215, 140, 11}, "Input"},
    {IDC_OUTPUT, ControlKind::StatusEdit, "", {27, 230, 140, 11}, "Output"},
    {IDC_SELECT, ControlKind::StatusEdit, "", {147, 201, 71, 11}, "Select"},
    {IDC_ERROR_SKIP, ControlKind::CheckBox, "Error Skip", {245, 230, 45, 11}, "Error Skip"},
    {IDC_AUTO_TRIM, ControlKind::CheckBox, "Auto Trim", {245, 218, 44, 8}, "Auto Trim"},
    {IDC_OUT_COUNT, ControlKind::StatusEdit, "", {171, 230, 71, 11}, "Output Count"},
    {IDC_IN_COUNT, ControlKind::StatusEdit, "", {171, 215, 71, 11}, "Input Count"},
    {IDC_FILE_LIST, ControlKind::FileList, "", {109, 9, 143, 187}, "Source File"},
    {IDC_DEST_TREE, ControlKind::FolderTree, "", {253, 9, 106, 187}, "Destination Folder"},
    {IDC_SOURCE_TREE, ControlKind::FolderTree, "", {3, 9, 106, 187}, "Source Folder"},
    {0, ControlKind::GroupBox, "", {27, 194, 79, 18}, "Filter"},
    {IDC_FILTER_PCD, ControlKind::CheckBox, "*.pcd", {55, 202, 45, 8}, "*.pcd"},
    {IDC_FILTER_ALL, ControlKind::CheckBox, "*.*", {32, 202, 24, 8}, "*.*"},
};

// Click focus keeps the buttons out of the Tab order. Push buttons in a QDialog are auto-default
// unless told otherwise; left so, a focused Cancel or ALL would take over the Enter key from the
// default button.
QPushButton* MakeButton(const QString& text, QWidget* parent, bool isDefault)
{
    auto* b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::ClickFocus);
    b->setAutoDefault(isDefault);
    b->setDefault(isDefault);
    return b;
}

QLineEdit* MakeEdit(QWidget* parent, bool tabStop)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(!tabStop);
    e->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    return e;
}

QListWidget* MakeFileList(QWidget* parent)
{
    auto* l = new QListWidget(parent);
    l->setViewMode(QListView::ListMode);
    l->setFlow(QListView::TopToBottom);
    l->setWrapping(true);
    l->setResizeMode(QListView::Adjust);
    l->setUniformItemSizes(true);
    // Small icons, as the trees have; a list view's own default is larger.
    const int smallIcon = parent->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, parent);
    l->setIconSize(QSize(smallIcon, smallIcon));
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setFocusPolicy(Qt::ClickFocus);
    return l;
}

QTreeWidget* MakeFolderTree(QWidget* parent, QStyle* treeStyle)
{
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setRootIsDecorated(true);
    t->setDragEnabled(false);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setUniformRowHeights(true);
    // Names are shown whole: the column grows with them and the tree scrolls sideways.
    t->header()->setStretchLastSection(false);
    t->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    t->setFocusPolicy(Qt::ClickFocus);
    // A widget does not take ownership of a style set this way, so the style belongs to the
    // dialog, as CreateControls arranges, and both trees share it.
    t->setStyle(treeStyle);
    return t;
}

QWidget* MakeControl(const ControlEntry& entry, QWidget* parent, QStyle* treeStyle)
{
    const QString text = QString::fromUtf8(entry.text);
    switch (entry.kind) {
    case ControlKind::DefaultButton: return MakeButton(text, parent, true);
    case ControlKind::Button: return MakeButton(text, parent, false);
    case ControlKind::Label: return new QLabel(text, parent);
    case ControlKind::TabStopEdit: return MakeEdit(parent, true);
    case ControlKind::StatusEdit: return MakeEdit(parent, false);
    case ControlKind::CheckBox: {
        auto* c = new QCheckBox(text, parent);
        c->setFocusPolicy(Qt::ClickFocus);
        return c;
    }
    case ControlKind::FileList: return MakeFileList(parent);
    case ControlKind::FolderTree: return MakeFolderTree(parent, treeStyle);
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(parent);
        // Behind the boxes it frames.
        group->lower();
        return group;
    }
    }
    return nullptr;
}

// A bold font other than the template's may need more room than its units.
void FitLabelText(QLabel* label)
{
    if (label->sizeHint().width() > label->width())
        label->resize(label->sizeHint().width(), label->height());
}

// The id must stand in kControls with a kind that makes this widget class. Otherwise the lookup
// finds nothing, and the assertion stops a debug build.
template <class Widget>
Widget* Control(const QWidget* dialog, int id)
{
    auto* widget = dialog->findChild<Widget*>(Id(id), Qt::FindDirectChildrenOnly);
    Q_ASSERT(widget);
    return widget;
}

} // namespace

// The icons are made on the first call and shared by later ones, so the application object must
// exist by then.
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

// Builds the controls only. The trees are filled and the members shown at the first show, so a
// caller can still set members between construction and DoModal.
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

// The font is set before anything is measured or created: the children inherit it, and the dialog
// units come from the same bold font. The widgets are then made from kControls, looked up by id
// and connected.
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

    auto* treeStyle = new TreeLinesStyle;
    treeStyle->setParent(this);
    // Creation order is the order of focus.
    for (const ControlEntry& entry : kControls) {
        QWidget* widget = MakeControl(entry, this, treeStyle);
        if (entry.id != 0)
            widget->setObjectName(Id(entry.id));
        widget->setAccessibleName(QString::fromUtf8(entry.name));
        widget->setGeometry(units.ToPixels(entry.rect));
        if (entry.kind == ControlKind::Label)
            FitLabelText(static_cast<QLabel*>(widget));
    }

    auto* ok = Control<QPushButton>(this, 1);
    auto* cancel = Control<QPushButton>(this, 2);
    m_btnAll = Control<QPushButton>(this, IDC_ALL);
    m_wndTrimLevel = Control<QLineEdit>(this, IDC_TRIM_LEVEL);
    m_wndDest = Control<QLineEdit>(this, IDC_DEST);
    m_wndInput = Control<QLineEdit>(this, IDC_INPUT);
    m_wndOutput = Control<QLineEdit>(this, IDC_OUTPUT);
    m_wndSelect = Control<QLineEdit>(this, IDC_SELECT);
    m_wndErrorSkip = Control<QCheckBox>(this, IDC_ERROR_SKIP);
    m_wndAutoTrim = Control<QCheckBox>(this, IDC_AUTO_TRIM);
    m_wndOutCount = Control<QLineEdit>(this, IDC_OUT_COUNT);
    m_wndInCount = Control<QLineEdit>(this, IDC_IN_COUNT);
    m_wndFileList = Control<QListWidget>(this, IDC_FILE_LIST);
    m_wndDestTree = Control<QTreeWidget>(this, IDC_DEST_TREE);
    m_wndSourceTree = Control<QTreeWidget>(this, IDC_SOURCE_TREE);
    m_wndFilterPcd = Control<QCheckBox>(this, IDC_FILTER_PCD);
    m_wndFilterAll = Control<QCheckBox>(this, IDC_FILTER_ALL);

    // OK starts the run and leaves the dialog open for another one; Cancel rejects and so ends it.
    connect(ok, &QPushButton::clicked, this, &CAutoConvDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAll, &QPushButton::clicked, this, &CAutoConvDlg::OnAll);
    // setChecked does not emit clicked, so each filter handler can set the other's box without
    // setting off the other handler.
    connect(m_wndFilterPcd, &QCheckBox::clicked, this, &CAutoConvDlg::OnFilterPcd);
    connect(m_wndFilterAll, &QCheckBox::clicked, this, &CAutoConvDlg::OnFilterAll);
    connect(m_wndSourceTree, &QTreeWidget::itemSelectionChanged, this, &CAutoConvDlg::OnSourceSelChanged);
    connect(m_wndSourceTree, &QTreeWidget::itemExpanded, this, &CAutoConvDlg::OnSourceItemExpanded);
    connect(m_wndDestTree, &QTreeWidget::itemSelectionChanged, this, &CAutoConvDlg::OnDestSelChanged);
    connect(m_wndDestTree, &QTreeWidget::itemExpanded, this, &CAutoConvDlg::OnDestItemExpanded);
    connect(m_wndFileList, &QListWidget::itemSelectionChanged, this, &CAutoConvDlg::OnFileListSelChanged);
}

// The fields are handled in this order, and the first failure stops the rest: a bad trim level
// leaves the two filter members as they were, while the members read before it already hold their
// new values.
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

// Each call has its own CDataExchange, so an earlier failure does not carry over. Only reading
// back can fail; writing to the controls gives true.
bool CAutoConvDlg::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

// Only the first show initializes; a dialog shown again keeps its trees and values. The flag is
// set before the call so that a nested show event cannot start it twice.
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
    // Set after the first transfer and shown by the second, so the dialog opens at the default
    // level whatever the member held before. The other members show the values they had.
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

// Writes the status members alone, so Dest, the options and a trim level being typed stay
// untouched, which UpdateData(false) would overwrite.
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
    // The selection handler writes this text too, but when all items are selected already,
    // selectAll changes nothing and sends no signal; this line still shows the count.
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
    // The pointer leads into the item and is good only while the item exists.
    return &static_cast<const CFolderItem*>(selected.first())->m_data;
}

} // namespace

// Runs when the source selection or a filter changes. If no folder is selected, or the selected
// one cannot be opened, the list keeps what it shows.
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

// Opening the folder serves only as a test here, and the result is dropped: a folder that cannot
// be opened leaves Dest as it was.
void CAutoConvDlg::OnDestSelChanged()
{
    const TreeItemData* record = SelectedRecord(m_wndDestTree);
    if (record && record->parentFolder->BindToObject(record->relativeId))
        UpdateDest(*record);
}

// Keeps the Dest text and m_destPath in step, since DestinationPath uses the bytes only when they
// decode to the text. Both are cleared first, so a folder without a path or a name leaves them
// empty, and RunConversion starts nothing while Dest is empty.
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

// The first expansion of a destination folder that opens also puts it in Dest, even if another
// folder is selected.
void CAutoConvDlg::OnDestItemExpanded(QTreeWidgetItem* item)
{
    if (item->type() == CFolderItem::kType)
        ExpandOnce(m_wndDestTree, static_cast<CFolderItem*>(item), true);
}

// Subfolders are loaded when an item is first opened, not when the tree is filled; later
// expansions return at once.
void CAutoConvDlg::ExpandOnce(QTreeWidget* tree, CFolderItem* item, bool setsDest)
{
    if (item->m_data.expandedOnce)
        return;
    // Set before the folder is opened, so a failed attempt is not repeated either.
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
