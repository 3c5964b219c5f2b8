/*
 * Wraps QApplication so that an exception escaping any event handler is caught in notify and shown
 * in the error message box, and the event loop goes on. The title is stored as both the
 * application name and the display name, and Russian texts for Qt's own widgets are loaded only
 * when asked for.
 */
#include "platform/widgets/Application.h"

#include "platform/widgets/Dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Exception::Exception(const QString &message) : std::runtime_error(message.toStdString())
{
}

QString Exception::Message() const
{
    return QString::fromUtf8(what());
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

void TApplication::SetTitle(const QString &title)
{
    setApplicationName(title);
    setApplicationDisplayName(title);
}

QString TApplication::Title() const
{
    return applicationDisplayName();
}

bool TApplication::LoadRussianTranslations()
{
    // The default locale is set before the translator is tried, so it stays Russian even when the
    // load fails and false is returned.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto *qtTexts = new QTranslator(this);
    if (!qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is deleted at once rather than kept as a child of the
        // application until exit.
        delete qtTexts;
        return false;
    }
    return installTranslator(qtTexts);
}

void TApplication::ShowException(const std::exception &e)
{
    ShowErrorMessage(QString::fromUtf8(e.what()));
}

void TApplication::ShowUnknownException()
{
    ShowErrorMessage(QString());
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(e);
    } catch (...) {
        ShowUnknownException();
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}
