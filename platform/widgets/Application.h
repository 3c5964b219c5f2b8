#pragma once
// The application object: a QApplication whose event dispatch shows what escapes a handler.
#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
