#include "platform/widgets/OpenDialog.h"
#include "core/DisplayText.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

TOpenDialog::TOpenDialog(QWidget *owner) : owner_(owner)
{
}

bool TOpenDialog::Execute()
{
    // Qt's dialog would otherwise start where any other file dialog of the program was last.
    const QString start = !InitialDir.isEmpty()    ? InitialDir
                          : !lastFolder_.isEmpty() ? lastFolder_
                                                   : QDir::currentPath();
    QFileDialog dialog(owner_, Title, start);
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
    const QString chosen = dialog.selectedFiles().constFirst();
    FileName = QtPathBytes(chosen);
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return true;
}
