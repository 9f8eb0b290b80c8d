// The frame's status bar: a row of text panes. Pane 0 takes the menu and toolbar
// prompts and stretches; the others are written by the view.
#pragma once

#include "CommandIds.h"

#include <QStatusBar>

#include <span>
#include <vector>

class QLabel;

namespace mivo {

class CStatusBar final : public QStatusBar {
public:
    explicit CStatusBar(QWidget* parent = nullptr);

    // One pane per indicator (all separators: plain text panes).
    bool SetIndicators(std::span<const CommandId> indicators);
    // The name a screen reader gives the pane, whatever text it shows.
    bool SetPaneName(int index, const QString& name);
    // A text equal to the pane's current one changes nothing; another is stored and
    // the pane repainted.
    bool SetPaneText(int index, const QString& text);
    QString GetPaneText(int index) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }

private:
    std::vector<QLabel*> m_panes;
};

} // namespace mivo
