// A scrolling view in pixels: the scroll range is a total size set by the view, and
// drawing happens in scrolled coordinates.
#pragma once

#include <QAbstractScrollArea>

namespace mivo {

class CScrollView : public QAbstractScrollArea {
public:
    explicit CScrollView(QWidget* parent = nullptr);

    // One unit is one pixel; the page step is the visible extent, the line step a
    // hundredth of the total. Bars show only when the total exceeds the visible area.
    void SetScrollSizes(QSize total);
    QSize GetTotalSize() const { return m_totalSize; }
    QPoint GetScrollPosition() const;
    void ScrollToPosition(QPoint position);

protected:
    // The painter is already shifted by the scroll position; `clip` is the area to
    // paint in those coordinates.
    virtual void OnDraw(QPainter& painter, const QRect& clip) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateBars();

    QSize m_totalSize;
};

} // namespace mivo
