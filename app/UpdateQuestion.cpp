/*
 * Shows the update plan before a copy and returns whether the copy may go on. With nothing to
 * agree to, no notes and no dry run, it returns true without asking. With notes or a dry run but
 * no consent needed, it only informs, with OK. Otherwise it asks, listing each file to be removed
 * in the details.
 */
#include "app/UpdateQuestion.h"

#include "core/DisplayText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

bool ConfirmUpdate(QWidget *parent, const UpdateQuestion &q)
{
    // A plain update, as planned: nothing to know, nothing to agree to.
    if (!q.NeedsConsent() && q.notes.isEmpty() && !q.dryRun)
        return true;
    QString text = QStringLiteral("Обновление папки: ") + q.counts + QLatin1Char('.');
    for (const QString &note : q.notes)
        text += QStringLiteral("\n\n") + note;
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("updateQuestion"));
    box.setWindowTitle(QApplication::applicationName());
    box.setText(text);
    if (!q.NeedsConsent()) {
        // Nothing to agree to: only what the user should know.
        box.setIcon(QMessageBox::Information);
        box.addButton(QMessageBox::Ok);
        box.exec();
        return true;
    }
    box.setIcon(QMessageBox::Question);
    box.setInformativeText(q.reason + QStringLiteral(" Их список — в подробностях."));
    QStringList removed;
    for (qsizetype i = 0; i < q.removals.size(); ++i)
        removed.append(DisplayPath(q.removals[i]) +
                       (q.remade.value(i) ? QStringLiteral(" (будет записан заново)") : QString()));
    box.setDetailedText(removed.join(QLatin1Char('\n')));
    QPushButton *update = box.addButton(QStringLiteral("Обновить"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    update->setObjectName(QStringLiteral("updateButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is both the default and the escape button, so Enter or Esc leaves the folder as it
    // is.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == update;
}
