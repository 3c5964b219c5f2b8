#include "app/UpdateQuestion.h"

#include "core/DisplayText.h"
#include "session/CopySession.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

bool ConfirmUpdate(QWidget *parent, const CopySession &session)
{
    if (!session.NeedsConsent() && session.Notes().isEmpty())
        return true;
    QString text = QStringLiteral("Обновление папки: ") + session.Counts() + QLatin1Char('.');
    for (const QString &note : session.Notes())
        text += QStringLiteral("\n\n") + note;
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("updateQuestion"));
    box.setWindowTitle(QApplication::applicationName());
    box.setText(text);
    if (!session.NeedsConsent()) {
        // Nothing to agree to: only what the user should know.
        box.setIcon(QMessageBox::Information);
        box.addButton(QMessageBox::Ok);
        box.exec();
        return true;
    }
    box.setIcon(QMessageBox::Question);
    box.setInformativeText(session.RemovalReason() +
                           QStringLiteral(" Их список — в подробностях."));
    QStringList removed;
    const QList<bool> &remade = session.RemovalsRemade();
    const QList<QByteArray> removals = session.Removals();
    for (qsizetype i = 0; i < removals.size(); ++i)
        removed.append(DisplayPath(removals[i]) +
                       (remade.value(i) ? QStringLiteral(" (будет записан заново)") : QString()));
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
