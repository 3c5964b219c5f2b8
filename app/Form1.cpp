#include "app/Form1.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QToolButton>

TForm1::TForm1(QWidget *parent) : QMainWindow(parent), OpenDialog1(this)
{
    setupUi(this);
    setWindowIcon(ApplicationIcon());
    ApplyButtonPictures();
    M3FileList->SetSmallImages(&ImageList1);
    AddStatusPanels();
    // The same label twice, as players name both formats; the first is selected.
    OpenDialog1.Filter = {QStringLiteral("Winamp Play List (*.m3u *.m3u8)"),
                          QStringLiteral("Winamp Play List (*.pls)")};
    OpenDialog1.FilterIndex = 0;
    // The toolbar's buttons are 36 high and the panel that holds it 40.
    MToolBar->layout()->setContentsMargins(2, 2, 2, 2);
    // With a font wider than the one the form was drawn with, start wide enough for every button.
    resize(qMax(width(), MToolBar->sizeHint().width()), height());
}

// Each toolbar button names its picture in the form definition by its ImageIndex property.
void TForm1::ApplyButtonPictures()
{
    for (QToolButton *button : MToolBar->findChildren<QToolButton *>()) {
        const QVariant index = button->property("ImageIndex");
        if (index.isValid())
            button->setIcon(ImageList1.Icon(index.toInt()));
    }
}

// The form definition lists the panels as children of the status bar, in order.
void TForm1::AddStatusPanels()
{
    for (QLabel *panel : StatusBar1->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        StatusBar1->addWidget(panel);
}

// Centred when first shown, once the window system has put its frame around the window.
void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!placed_) {
        placed_ = true;
        PlaceAtScreenCentre();
    }
}

void TForm1::PlaceAtScreenCentre()
{
    if (const QScreen *desktop = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::ButtExitClick()
{
    close();
}

void TForm1::ButtOpenClick()
{
}

void TForm1::ButtCopyClick()
{
}

void TForm1::ToolButton1Click()
{
}
