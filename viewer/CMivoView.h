// The one view of the window: the document's picture at one pixel per pixel, the level
// and size in the status bar, left click one level up, right click one level down.
#pragma once

#include "CScrollView.h"
#include "CmdTarget.h"

namespace mivo {

class CMivoDoc;

class CMivoView final : public CScrollView, public CCmdTarget {
public:
    explicit CMivoView(QWidget* parent = nullptr);

    void SetDocument(CMivoDoc* document) { m_pDocument = document; }
    CMivoDoc* GetDocument() const { return m_pDocument; }

    // After each open or new document: the scroll range starts at 100 x 100 until the
    // first paint with a picture.
    void OnInitialUpdate();

protected:
    void OnDraw(QPainter& painter, const QRect& clip) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnLButtonDown();
    void OnRButtonDown();
    void UpdateStatusPanes();

    CMivoDoc* m_pDocument = nullptr; // owned by the document template
};

// "Frame %d / %d Size %d x %d " with level, highest level, width and height.
QString FormatFrameText(int level, int maxLevel, int width, int height);

} // namespace mivo
