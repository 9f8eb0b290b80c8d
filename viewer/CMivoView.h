// The one view of the window: the document's picture at one pixel per pixel, the level
// and size in the status bar, left click one level up, right click one level down.
#pragma once

#include "CScrollView.h"
#include "CommandTable.h"

namespace mivo {

class CMivoDoc;
class CStatusBar;

class CMivoView final : public CScrollView {
    Q_OBJECT

public:
    explicit CMivoView(QWidget* parent = nullptr);

    // The commands the view handles; they come first in the route.
    std::vector<Command> Commands();

    // The view follows the document's picture from then on.
    void SetDocument(CMivoDoc* document);
    CMivoDoc* GetDocument() const { return m_pDocument; }
    // Where the level and size go; may be hidden, never null once set.
    void SetStatusBar(CStatusBar* statusBar) { m_pStatusBar = statusBar; }

    // After each open or new document: the scroll range is 100 x 100, or the picture's
    // size when there is one.
    void OnInitialUpdate();

public slots:
    // The scroll range follows the picture.
    void OnPictureChanged();

protected:
    void OnDraw(QPainter& painter, const QRect& clip) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnConv();
    void OnLButtonDown();
    void OnRButtonDown();
    void UpdateStatusPanes();

    CMivoDoc* m_pDocument = nullptr;   // owned by the application
    CStatusBar* m_pStatusBar = nullptr; // owned by the frame
};

// "Frame %d / %d Size %d x %d " with level, highest level, width and height.
QString FormatFrameText(int level, int maxLevel, int width, int height);

} // namespace mivo
