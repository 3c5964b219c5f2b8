#include "platform/widgets/OpenDialog.h"

#include <QFile>
#include <QFileDialog>

TOpenDialog::TOpenDialog(QWidget *owner) : owner_(owner)
{
}

bool TOpenDialog::Execute()
{
    QFileDialog dialog(owner_, Title, InitialDir);
    // Qt's own dialog on every platform: the same filters and matching everywhere, and tests
    // can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilters(Filter);
    if (FilterIndex >= 0 && FilterIndex < Filter.size())
        dialog.selectNameFilter(Filter.at(FilterIndex));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = QFile::encodeName(dialog.selectedFiles().constFirst());
    return true;
}
