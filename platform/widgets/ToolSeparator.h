#pragma once
// A separator of a toolbar with a width of its own (a fixed gap between buttons), drawn as the
// style draws a toolbar separator, in its middle.
#include <QWidget>

class TToolSeparator : public QWidget {
    Q_OBJECT
public:
    explicit TToolSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
