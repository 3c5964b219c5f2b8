#include "app/StartLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSettings>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace {

// True when the system draws `family` as itself, not as another font it maps the name to, and
// the font has both the Latin and the Cyrillic letters: the window's text is in one face.
bool DrawsBoth(const QString &family)
{
    if (family.isEmpty())
        return false;
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    return systems.contains(QFontDatabase::Latin) && systems.contains(QFontDatabase::Cyrillic) &&
           QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0;
}

// The font Windows itself puts in place of `family` («MS Shell Dlg» is Tahoma or Microsoft
// Sans Serif); empty when it names none.
QString SubstituteOf(const QString &family)
{
    const QSettings substitutes(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
                       "FontSubstitutes"),
        QSettings::NativeFormat);
    // Some values carry a character set after a comma ("Tahoma,204").
    return substitutes.value(family).toString().section(u',', 0, 0).trimmed();
}

// The face for text asked in `family`: that family where it draws both alphabets, else what
// Windows substitutes for it, else the first common sans face the system has. Empty when
// nothing here does (Qt's own choice then stands).
QString FaceFor(const QString &family)
{
    if (DrawsBoth(family))
        return family;
    if (const QString substitute = SubstituteOf(family); DrawsBoth(substitute))
        return substitute;
    for (const char *common : {"Segoe UI", "Tahoma", "Microsoft Sans Serif", "Arial", "Verdana",
                               "DejaVu Sans", "Liberation Sans", "Noto Sans"}) {
        if (DrawsBoth(QString::fromLatin1(common)))
            return QString::fromLatin1(common);
    }
    return {};
}

QFont Mended(QFont font)
{
    const QString face = FaceFor(font.family());
    if (!face.isEmpty() && face != font.family())
        font.setFamilies({face});
    return font;
}

// The class fonts Windows' theme gives Qt (menus, message boxes, tooltips, the status bar,
// title bars, item views): each keeps its size and weight, only its face is mended.
constexpr const char *kClassFonts[] = {"QMenu",
                                       "QMenuBar",
                                       "QMenuItem",
                                       "QMessageBox",
                                       "QTipLabel",
                                       "QStatusBar",
                                       "QLabel",
                                       "QMdiSubWindowTitleBar",
                                       "QDockWidgetTitle",
                                       "QAbstractItemView",
                                       "QListView",
                                       "QTreeView",
                                       "QHeaderView",
                                       "QPushButton",
                                       "QCheckBox",
                                       "QRadioButton",
                                       "QToolButton",
                                       "QComboMenuItem",
                                       "QComboLineEdit",
                                       "QSmallFont",
                                       "QMiniFont"};

void MendFonts()
{
    const QFont general = QApplication::font();
    // Setting the application's font drops the class fonts: they are taken first, put back
    // after.
    QList<QPair<const char *, QFont>> classes;
    for (const char *name : kClassFonts) {
        const QFont font = QApplication::font(name);
        if (font != general)
            classes.append({name, font});
    }
    QApplication::setFont(Mended(general));
    for (const auto &[name, font] : std::as_const(classes))
        QApplication::setFont(Mended(font), name);
}

// The relative luminance of a colour and the contrast of two, as the web's accessibility
// guidelines define them: 1 for the same colour, 21 for black on white.
double Luminance(const QColor &color)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What the guidelines ask of body text.
constexpr double kLegible = 4.5;

// The Vista style gives each tooltip the text colour of the system's visual theme; Wine's light
// theme has a pale grey there, on white. A tooltip whose text is not legible on its background
// takes the system's tooltip text colour instead (black, or white on a dark background when
// that is not legible either).
class LegibleTips : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("QTipLabel"))
            Mend(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void Mend(QWidget *tip)
    {
        QPalette palette = tip->palette();
        const QColor back = palette.color(QPalette::ToolTipBase);
        if (Contrast(palette.color(QPalette::ToolTipText), back) >= kLegible)
            return;
        QColor text = QToolTip::palette().color(QPalette::ToolTipText);
        if (Contrast(text, back) < kLegible)
            text = Luminance(back) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
        palette.setColor(QPalette::ToolTipText, text);
        tip->setPalette(palette);
    }
};

} // namespace

void UseSystemLook(QApplication &application)
{
    MendFonts();
    application.installEventFilter(new LegibleTips(&application));
}
