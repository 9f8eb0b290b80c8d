// The exchange rules and their standard messages.
#include "DataExchange.h"

#include "Platform.h"

#include <QCheckBox>
#include <QLineEdit>

#include <limits>

namespace mivo {

// The flag makes the remaining exchange calls return at once, so one message appears per exchange.
// Focus moves after the message, with the text selected for retyping.
void CDataExchange::Fail(QWidget* control, const QString& message)
{
    m_bFailed = true;
    ShowMessage(message, MessageIcon::Warning);
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

// Writes value only on success. Spaces around the number and one leading sign are accepted; an
// empty text or a lone sign is not.
bool ParseDialogInteger(const QString& text, int& value)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-'))
        ++i;
    if (i == trimmed.size())
        return false;
    for (qsizetype k = i; k < trimmed.size(); ++k)
        if (trimmed[k] < u'0' || trimmed[k] > u'9')
            return false;
    bool ok = false;
    // Parsed wider than int so that the range can be checked: 3000000000 fits here but exceeds
    // 2147483647 and is refused.
    const qlonglong parsed = trimmed.toLongLong(&ok);
    if (!ok || parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// On failure the member keeps its old value. A limit of 64 accepts 64 characters and refuses 65; a
// negative limit turns the check off.
void DDX_Text(CDataExchange& dx, QLineEdit* edit, QString& value, int maxChars)
{
    if (dx.Failed())
        return;
    if (!dx.m_bSaveAndValidate) {
        edit->setText(value);
        return;
    }
    const QString text = edit->text();
    if (maxChars >= 0 && text.size() > maxChars) {
        dx.Fail(edit, QStringLiteral("Enter no more than %1 characters.").arg(maxChars));
        return;
    }
    value = text;
}

void DDX_Text(CDataExchange& dx, QLineEdit* edit, int& value, int min, int max)
{
    if (dx.Failed())
        return;
    if (!dx.m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    int parsed = 0;
    if (!ParseDialogInteger(edit->text(), parsed)) {
        dx.Fail(edit, QStringLiteral("Please enter an integer."));
        return;
    }
    // Both ends of the range are allowed.
    if (parsed < min || parsed > max) {
        dx.Fail(edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
        return;
    }
    value = parsed;
}

// A value of 2 also shows as checked, but reads back as 1.
void DDX_Check(CDataExchange& dx, QCheckBox* box, int& value)
{
    if (dx.Failed())
        return;
    if (dx.m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value == 1 || value == 2);
}

} // namespace mivo
