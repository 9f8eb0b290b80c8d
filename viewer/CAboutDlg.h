// The About box: icon, version line, OK.
#pragma once

#include <QDialog>

namespace mivo {

class CAboutDlg final : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace mivo
