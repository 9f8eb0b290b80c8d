// Layout of the About box, placed in dialog units of its own font.
#include "CAboutDlg.h"

#include "MivoResources.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace mivo {

namespace {

// Builds a fixed-size modal box whose rectangles are held in dialog units and turned into pixels
// by measuring the dialog's own font. The constructor sets that font, makes the converter from the
// same font, then sizes the window and places the icon, version text and button inside it.
// Clicking the button ends the dialog with the accepted result.
constexpr int kDialogFontPoints = 8;
constexpr int kIconSize = 32;

struct DluRect {
    int x, y, w, h;
};
constexpr DluRect kDialogRect{34, 22, 181, 50};
constexpr DluRect kIconRect{9, 15, 21, 20};
constexpr DluRect kVersionRect{37, 7, 56, 8};
constexpr DluRect kOkRect{133, 32, 44, 16};

// Dialog units: a quarter of the font's average character width, an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) : m_metrics(font) {}
    QRect ToPixels(const DluRect& r) const { return {X(r.x), Y(r.y), X(r.w), Y(r.h)}; }

private:
    // Multiplies before dividing so that only the final result is cut to a whole pixel: with an
    // average width of 7, 181 units give 1267 / 4 = 316, not 45 * 7 = 315.
    int X(int dlu) const { return dlu * m_metrics.averageCharWidth() / 4; }
    int Y(int dlu) const { return dlu * m_metrics.height() / 8; }
    QFontMetrics m_metrics;
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD_ABOUTBOX));
    setWindowTitle(QString::fromLatin1(res::kAboutCaption));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    QFont dialogFont(QStringLiteral("MS Sans Serif"), kDialogFontPoints, QFont::Bold);
    setFont(dialogFont);
    const DialogUnits units(dialogFont);

    const QRect frame = units.ToPixels(kDialogRect);
    setFixedSize(frame.size());
    // The stored corner is an offset from the parent's position, not a place on the screen.
    if (parent)
        move(parent->pos() + frame.topLeft());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setAccessibleName(QStringLiteral("Mivo icon"));
    icon->setPixmap(QIcon(QString::fromLatin1(res::kAppIcon)).pixmap(kIconSize, kIconSize));
    const QRect iconRect = units.ToPixels(kIconRect);
    // Only the position scales with the font; the label keeps the pixmap's size.
    icon->setGeometry(iconRect.x(), iconRect.y(), kIconSize, kIconSize);

    auto* version = new QLabel(QString::fromLatin1(res::kAboutVersion), this);
    version->setObjectName(QStringLiteral("version"));
    version->setAccessibleName(QStringLiteral("Version"));
    QRect versionRect = units.ToPixels(kVersionRect);
    // Widened to the size hint where the text needs more than its 56 units, so its end is not cut
    // off.
    versionRect.setWidth(std::max(versionRect.width(), version->sizeHint().width()));
    version->setGeometry(versionRect);

    auto* ok = new QPushButton(QString::fromLatin1(res::kAboutOk), this);
    ok->setObjectName(QStringLiteral("1")); // IDOK
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setGeometry(units.ToPixels(kOkRect));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace mivo
