// Painting, status texts and level clicks of the image view.
#include "CMivoView.h"

#include "CMivoDoc.h"
#include "CStatusBar.h"
#include "DibBlit.h"

#include <QMouseEvent>
#include <QPainter>

namespace mivo {

namespace {

constexpr QSize kInitialScrollSize{100, 100};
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
    // The "&Conv" command (ID_CONV) will be handled here by the conversion dialog; until
    // then it has no handler and shows disabled.
}

void CMivoView::OnInitialUpdate()
{
    SetScrollSizes(kInitialScrollSize);
    ScrollToPosition({0, 0});
    viewport()->update();
}

void CMivoView::OnDraw(QPainter& painter, const QRect& clip)
{
    const CMivoDoc* doc = GetDocument();
    QRect picture;
    if (doc && doc->m_pDib) {
        // On every paint, so the scroll range follows the picture after a level change.
        SetScrollSizes({doc->m_sizeDoc.cx, doc->m_sizeDoc.cy});
        const std::span<const uint8_t> dib(doc->m_pDib.get(), static_cast<size_t>(doc->m_nDibSize));
        picture = DibPictureRect(dib);
        SetDIBitsToDevice(painter, dib, clip);
    }
    // The window colour wherever the picture does not reach.
    const QBrush background = palette().brush(QPalette::Base);
    for (const QRect& rect : QRegion(clip).subtracted(QRegion(picture)))
        painter.fillRect(rect, background);
    UpdateStatusPanes();
}

void CMivoView::UpdateStatusPanes()
{
    auto* statusBar = window()->findChild<CStatusBar*>(QString::number(AFX_IDW_STATUS_BAR));
    if (!statusBar)
        return;
    QString frameText;
    QString levelName;
    if (const CMivoDoc* doc = GetDocument(); doc && doc->m_pDib) {
        frameText = FormatFrameText(doc->m_nLevel, doc->m_nMaxLevel, doc->m_sizeDoc.cx, doc->m_sizeDoc.cy);
        levelName = QString::fromLatin1(LevelName(doc->m_nLevel));
    }
    statusBar->SetPaneText(kLevelPane, frameText);
    statusBar->SetPaneText(kLevelNamePane, levelName);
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

void CMivoView::OnLButtonDown()
{
    CMivoDoc* doc = GetDocument();
    if (doc && doc->m_pDib && doc->LevelUp() == 1)
        viewport()->update();
}

void CMivoView::OnRButtonDown()
{
    CMivoDoc* doc = GetDocument();
    if (doc && doc->m_pDib && doc->LevelDown() == 1)
        viewport()->update();
}

} // namespace mivo
