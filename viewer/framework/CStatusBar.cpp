// Status bar panes.
#include "CStatusBar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace mivo {

namespace {

constexpr int kPaneScreenFraction = 4; // each pane is a quarter of the screen wide

int PaneWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A screen 1920 pixels wide gives 480; without a screen the preferred width is 0.
    return screen ? screen->geometry().width() / kPaneScreenFraction : 0;
}

// Prefers its share of the screen but gives way when the window is narrower.
class CPane final : public QLabel {
public:
    explicit CPane(QWidget* parent) : QLabel(parent) {}
    QSize sizeHint() const override { return {PaneWidth(), QLabel::sizeHint().height()}; }
    // A plain label would ask for at least its text's width, and long texts would then keep the
    // window from narrowing.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

} // namespace

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QString::number(AFX_IDW_STATUS_BAR));
    setSizeGripEnabled(false);
}

bool CStatusBar::SetIndicators(std::span<const CommandId> indicators)
{
    // The panes can be made once; a second call or an empty list fails and changes nothing.
    if (!m_panes.empty() || indicators.empty())
        return false;
    for (size_t i = 0; i < indicators.size(); ++i) {
        // The status bar, as parent, deletes the pane; m_panes holds plain pointers.
        auto* pane = new CPane(this);
        pane->setTextFormat(Qt::PlainText);
        // Pane 0 gets the stretch and takes the spare width. The others are permanent widgets,
        // which Qt keeps at the right and does not cover with temporary messages.
        if (i == 0) {
            pane->setFrameShape(QFrame::NoFrame);
            addWidget(pane, 1);
        } else {
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            addPermanentWidget(pane);
        }
        m_panes.push_back(pane);
    }
    return true;
}

bool CStatusBar::SetPaneName(int index, const QString& name)
{
    // The check must precede the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= GetCount())
        return false;
    m_panes[static_cast<size_t>(index)]->setAccessibleName(name);
    return true;
}

bool CStatusBar::SetPaneText(int index, const QString& text)
{
    if (index < 0 || index >= GetCount())
        return false;
    QLabel* pane = m_panes[static_cast<size_t>(index)];
    // The view writes its panes while painting, so equal texts are dropped here to spare a repaint
    // each time.
    if (pane->text() != text)
        pane->setText(text);
    return true;
}

QString CStatusBar::GetPaneText(int index) const
{
    // An index out of range reads like an empty pane.
    if (index < 0 || index >= GetCount())
        return {};
    return m_panes[static_cast<size_t>(index)]->text();
}

} // namespace mivo
