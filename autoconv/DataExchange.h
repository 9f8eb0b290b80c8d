// Moving values between the dialog's controls and its members, with the rules checked
// when the controls are read: the first value that fails stops the exchange, with a
// message and the focus in its control.
#pragma once

#include <QString>

class QCheckBox;
class QLineEdit;
class QWidget;

namespace mivo {

class CDataExchange {
public:
    explicit CDataExchange(bool bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate) {}

    const bool m_bSaveAndValidate; // true: controls to members
    bool Failed() const { return m_bFailed; }
    void Fail(QWidget* control, const QString& message);

private:
    bool m_bFailed = false;
};

// maxChars < 0: no limit.
void DDX_Text(CDataExchange& dx, QLineEdit* edit, QString& value, int maxChars);
// A decimal integer from min to max.
void DDX_Text(CDataExchange& dx, QLineEdit* edit, int& value, int min, int max);
// 0 or 1; a value outside 0..2 is written as 0.
void DDX_Check(CDataExchange& dx, QCheckBox* box, int& value);

// Blanks around an optional sign and decimal digits; false for anything else or a value
// outside int.
bool ParseDialogInteger(const QString& text, int& value);

} // namespace mivo
