// Scroll range and painting of the scrolling view.
#include "CScrollView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace mivo {

namespace {

// A total 2500 pixels wide gives a line step of 25. Below 100 the division yields 0, which
// UpdateBars raises to 1.
constexpr int kLinesPerTotal = 100;

} // namespace

CScrollView::CScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The view paints every pixel itself, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void CScrollView::SetScrollSizes(QSize total)
{
    // Returning early is sound because a change of the visible area reaches UpdateBars through
    // resizeEvent instead.
    if (total == m_totalSize)
        return;
    m_totalSize = total;
    UpdateBars();
}

void CScrollView::UpdateBars()
{
    const QSize visible = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // A total of 1000 with 300 visible gives 0 to 700, so the last position shows the last pixel.
    // A total that fits gives 0 to 0, and Qt then hides the bar by default.
    h->setRange(0, std::max(0, m_totalSize.width() - visible.width()));
    v->setRange(0, std::max(0, m_totalSize.height() - visible.height()));
    h->setPageStep(std::max(1, visible.width()));
    v->setPageStep(std::max(1, visible.height()));
    h->setSingleStep(std::max(1, m_totalSize.width() / kLinesPerTotal));
    v->setSingleStep(std::max(1, m_totalSize.height() / kLinesPerTotal));
}

QPoint CScrollView::GetScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CScrollView::ScrollToPosition(QPoint position)
{
    // The bars clamp to their range, so SetScrollSizes must come before a scroll to a position
    // that needs the new range.
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void CScrollView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPoint origin = GetScrollPosition();
    // The painter moves by minus the origin and the exposed rectangle by plus the origin. Scrolled
    // to x = 50, the viewport's x = 10 is x = 60 for OnDraw.
    painter.translate(-origin);
    OnDraw(painter, event->rect().translated(origin));
}

void CScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
}

void CScrollView::scrollContentsBy(int, int)
{
    viewport()->update();
}

} // namespace mivo
