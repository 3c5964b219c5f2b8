#pragma once
// The application object: a QApplication with a title and an exception display. What escapes an
// event handler is caught in the event dispatch and shown, and the program goes on.
#include <QApplication>
#include <QString>

#include <stdexcept>

// The base class of the exceptions this program throws; its text is shown as it stands.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message);
    QString Message() const;
};

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    // The title of the taskbar entry and the caption of every message box.
    void SetTitle(const QString &title);
    QString Title() const;

    // Loads Qt's own Russian texts (dialog buttons, the file dialogs), so that they speak the
    // language of the window. Returns false when the translation file is not installed.
    bool LoadRussianTranslations();

    // The standard exception display: a message box with the title and the exception's text.
    static void ShowException(const std::exception &e);
    // Anything that is not a std::exception is shown as an exception with an empty message.
    static void ShowUnknownException();

    bool notify(QObject *receiver, QEvent *event) override;
};
