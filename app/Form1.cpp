#include "app/Form1.h"

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Listhauler"));
    resize(513, 348);
}
