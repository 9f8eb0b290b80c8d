// Painting, status texts and level clicks of the image view.
#include "CMivoView.h"

#include "CAutoConvDlg.h"
#include "CMivoDoc.h"
#include "CStatusBar.h"
#include "DibBlit.h"

#include <QMouseEvent>
#include <QPainter>

namespace mivo {

namespace {

// OnInitialUpdate sets this before the picture's size is known, and it stays the range while there
// is no picture.
constexpr QSize kInitialScrollSize{100, 100};
// Pane numbers count from 0, and pane 0 belongs to the menu and toolbar prompts.
constexpr int kLevelPane = 1;
constexpr int kLevelNamePane = 2;

} // namespace

QString FormatFrameText(int level, int maxLevel, int width, int height)
{
    return QString::asprintf("Frame %d / %d Size %d x %d ", level, maxLevel, width, height);
}

CMivoView::CMivoView(QWidget* parent) : CScrollView(parent)
{
    viewport()->setBackgroundRole(QPalette::Base);
    setAccessibleName(QStringLiteral("Picture"));
}

std::vector<Command> CMivoView::Commands()
{
    // The handler captures this, so it must not be run once the view is destroyed.
    return {{ID_CONV, [this] { OnConv(); }}};
}

void CMivoView::SetDocument(CMivoDoc* document)
{
    // Without this, a replaced document would go on changing the view, and setting the same
    // document twice would call the slot twice per change.
    if (m_pDocument)
        disconnect(m_pDocument, nullptr, this, nullptr);
    m_pDocument = document;
    if (m_pDocument)
        connect(m_pDocument, &CMivoDoc::PictureChanged, this, &CMivoView::OnPictureChanged);
}

void CMivoView::OnInitialUpdate()
{
    // The default range comes first because OnPictureChanged sets a range only when there is a
    // picture. A new empty document would otherwise keep the last picture's range.
    SetScrollSizes(kInitialScrollSize);
    ScrollToPosition({0, 0});
    OnPictureChanged();
}

void CMivoView::OnPictureChanged()
{
    // Comes before the early return so that an emptied document is repainted too, which wipes the
    // old picture and its status texts.
    viewport()->update();
    const CMivoDoc* doc = GetDocument();
    if (!doc || !doc->HasPicture())
        return;
    const CSize size = doc->GetDocSize();
    SetScrollSizes({size.cx, size.cy});
}

void CMivoView::OnDraw(QPainter& painter, const QRect& clip)
{
    const CMivoDoc* doc = GetDocument();
    QRect picture;
    if (doc && doc->HasPicture()) {
        const std::span<const uint8_t> dib = doc->GetDibImage();
        // Stays empty when the header is not usable, so the loop below then fills the whole clip.
        picture = DibPictureRect(dib);
        DrawDibAsImage(painter, dib, clip);
    }
    // The window colour wherever the picture does not reach.
    const QBrush background = palette().brush(QPalette::Base);
    // The viewport is marked opaque, so pixels left unpainted here would show stale content. With
    // a 640 x 480 picture and an 800 x 600 clip at the origin, the strips to the right and below
    // are filled.
    for (const QRect& rect : QRegion(clip).subtracted(QRegion(picture)))
        painter.fillRect(rect, background);
    // Runs at every paint. That is cheap because SetPaneText ignores a text equal to the one
    // shown.
    UpdateStatusPanes();
}

void CMivoView::UpdateStatusPanes()
{
    if (!m_pStatusBar)
        return;
    // Both texts stay empty without a picture, which clears the panes.
    QString frameText;
    QString levelName;
    if (const CMivoDoc* doc = GetDocument(); doc && doc->HasPicture()) {
        const CSize size = doc->GetDocSize();
        frameText = FormatFrameText(doc->GetLevel(), doc->GetMaxLevel(), size.cx, size.cy);
        levelName = QString::fromLatin1(LevelName(doc->GetLevel()));
    }
    m_pStatusBar->SetPaneText(kLevelPane, frameText);
    m_pStatusBar->SetPaneText(kLevelNamePane, levelName);
}

void CMivoView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown();
    else if (event->button() == Qt::RightButton)
        OnRButtonDown();
    CScrollView::mousePressEvent(event);
}

void CMivoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click steps no further; Qt's default would treat it
    // as another press.
    event->accept();
}

void CMivoView::OnConv()
{
    // Owned by the main window, modal over it.
    CAutoConvDlg dlg(window());
    dlg.DoModal();
}

void CMivoView::OnLButtonDown()
{
    CMivoDoc* doc = GetDocument();
    // LevelUp returns 1 only after a rebuild; at the limit or on failure the picture is unchanged
    // and needs no repaint. Qt merges this update with the one from OnPictureChanged.
    if (doc && doc->HasPicture() && doc->LevelUp() == 1)
        viewport()->update();
}

void CMivoView::OnRButtonDown()
{
    CMivoDoc* doc = GetDocument();
    if (doc && doc->HasPicture() && doc->LevelDown() == 1)
        viewport()->update();
}

} // namespace mivo
