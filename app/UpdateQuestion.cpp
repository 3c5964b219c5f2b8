#include "app/UpdateQuestion.h"

#include "core/DisplayText.h"
#include "engine/CopyText.h"
#include "update/FolderPlan.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

bool ConfirmUpdate(QWidget *parent, const FolderPlan &plan)
{
    const FolderPlan::Counts &c = plan.Plan();
    if (c.remove == 0 && plan.Notes().isEmpty())
        return true;
    QString text = QStringLiteral("Обновление папки: скопировать %1 (%2), переименовать %3, "
                                  "оставить %4, удалить %5 (%6).")
                       .arg(c.copy)
                       .arg(FormatSize(c.copyBytes))
                       .arg(c.rename)
                       .arg(c.keep)
                       .arg(c.remove)
                       .arg(FormatSize(c.freedBytes));
    for (const QString &note : plan.Notes())
        text += QStringLiteral("\n\n") + note;
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("updateQuestion"));
    box.setWindowTitle(QApplication::applicationName());
    box.setText(text);
    if (c.remove == 0) {
        // Nothing to agree to: only what the user should know.
        box.setIcon(QMessageBox::Information);
        box.addButton(QMessageBox::Ok);
        box.exec();
        return true;
    }
    box.setIcon(QMessageBox::Question);
    box.setInformativeText(
        QStringLiteral("Файлы, которые программа записала в папку для этого списка и которых в "
                       "нём больше нет, будут удалены. Их список — в подробностях."));
    QStringList removed;
    for (const QByteArray &path : plan.Removals())
        removed.append(DisplayPath(path));
    box.setDetailedText(removed.join(QLatin1Char('\n')));
    QPushButton *update = box.addButton(QStringLiteral("Обновить"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    update->setObjectName(QStringLiteral("updateButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == update;
}
