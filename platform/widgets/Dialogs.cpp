#include "platform/widgets/Dialogs.h"
#include "core/DisplayText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

namespace {

// A parentless dialog would be placed over the active window; these boxes belong in the middle
// of the screen, wherever the window is.
class TCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        const QWidget *active = QApplication::activeWindow();
        const QScreen *where = active ? active->screen() : QGuiApplication::primaryScreen();
        if (where) {
            QRect box = frameGeometry();
            box.moveCenter(where->availableGeometry().center());
            move(box.topLeft());
        }
    }
};

void ShowBox(QMessageBox::Icon icon, const QString &text)
{
    TCentredMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

void ShowMessage(const QString &Msg)
{
    ShowBox(QMessageBox::NoIcon, Msg);
}

void ShowWarning(const QString &Msg)
{
    ShowBox(QMessageBox::Warning, Msg);
}

void ShowErrorMessage(const QString &Msg)
{
    ShowBox(QMessageBox::Critical, Msg);
}

bool SelectDirectory(const QString &Caption, const QString &Root, QByteArray &Directory)
{
    QFileDialog dialog(nullptr, Caption, Root.isEmpty() ? QDir::homePath() : Root);
    // Qt's own dialog on every platform: the same choices everywhere, and tests can drive it.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly |
                      QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Directory = QtPathBytes(dialog.selectedFiles().constFirst());
    return true;
}
