/*
 * Modal question dialogs for file copying. CopyQuestionDialog shows a plain-text message above a
 * right-aligned row of buttons. Each button added with addChoice stores its own value and accepts
 * the dialog, and reject stores the escape value, so every way of closing leaves one choice. The
 * clash, error, notice and summary dialogs each pass their own title and text, add their buttons
 * in display order, mark one as the default and choose what Escape means.
 */
#include "platform/shell/CopyDialogs.h"

#include "core/DisplayText.h"
#include "engine/CopyText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The size, followed by the modification time.
QString Facts(const FileFacts &f)
{
    return FormatSize(f.size) + QStringLiteral(", изменён ") + FormatDate(f.mtimeSec);
}

QString ClashText(const ClashQuestion &q)
{
    // The part after the last slash; a target without a slash is used whole.
    const QByteArray name = q.target.mid(q.target.lastIndexOf('/') + 1);
    QString text;
    // An empty earlierSource means the clash is with a file already in the folder. Otherwise
    // another file of this same copy is going to the same name, and targetFacts then describe that
    // earlier file.
    if (q.earlierSource.isEmpty()) {
        text = QStringLiteral("В папке уже есть файл ") + QuotedName(name) +
               QStringLiteral(".\n\n") + QStringLiteral("Имеющийся: ") + QuotedName(q.target) +
               QStringLiteral("\n") + Facts(q.targetFacts) +
               (q.targetFacts.symlink ? QStringLiteral(" (символическая ссылка)") : QString());
    } else {
        text = QStringLiteral("Под именем ") + QuotedName(name) +
               QStringLiteral(" в папку уже копируется другой файл.\n\nКопируемый раньше: ") +
               QuotedName(q.earlierSource) + QStringLiteral("\n") + Facts(q.targetFacts);
    }
    return text + QStringLiteral("\n\nНовый: ") + QuotedName(q.source) + QStringLiteral("\n") +
           Facts(q.sourceFacts);
}

} // namespace

CopyQuestionDialog::CopyQuestionDialog(const QString &title, const QString &message,
                                       QWidget *parent)
    : QDialog(parent), message_(new QLabel(message)), buttons_(new QHBoxLayout)
{
    setWindowTitle(title);
    setModal(true);
    message_->setObjectName(QStringLiteral("messageLabel"));
    message_->setWordWrap(true);
    // Plain text, so file names containing markup are shown literally.
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    // The stretch comes before the buttons, pushing them to the right.
    buttons_->addStretch();
    layout->addLayout(buttons_);
}

QString CopyQuestionDialog::message() const
{
    return message_->text();
}

void CopyQuestionDialog::addChoice(const QString &objectName, const QString &text, int value,
                                   bool isDefault)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setDefault(isDefault);
    buttons_->addWidget(button);
    // Each button keeps its own value; clicking it records that value and closes the dialog as
    // accepted.
    connect(button, &QPushButton::clicked, this, [this, value] {
        choice_ = value;
        accept();
    });
}

// Escape and the window's close button both end here and record the escape choice.
void CopyQuestionDialog::reject()
{
    choice_ = escape_;
    QDialog::reject();
}

ClashDialog::ClashDialog(const ClashQuestion &q, QWidget *parent)
    : CopyQuestionDialog(QStringLiteral("Файл уже существует"), ClashText(q), parent)
{
    addChoice(QStringLiteral("replaceButton"), QStringLiteral("Заменить"),
              int(ClashAnswer::Replace));
    addChoice(QStringLiteral("replaceAllButton"), QStringLiteral("Заменить все"),
              int(ClashAnswer::ReplaceAll));
    // Skip is the default button, so Enter never replaces a file.
    addChoice(QStringLiteral("skipButton"), QStringLiteral("Пропустить"), int(ClashAnswer::Skip),
              true);
    addChoice(QStringLiteral("skipAllButton"), QStringLiteral("Пропустить все"),
              int(ClashAnswer::SkipAll));
    addChoice(QStringLiteral("keepBothButton"), QStringLiteral("Оставить оба"),
              int(ClashAnswer::KeepBoth));
    addChoice(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), int(ClashAnswer::Cancel));
    setEscapeChoice(int(ClashAnswer::Cancel));
}

CopyErrorDialog::CopyErrorDialog(const ErrorQuestion &q, QWidget *parent)
    : CopyQuestionDialog(QStringLiteral("Ошибка копирования"), q.text, parent)
{
    addChoice(QStringLiteral("retryButton"), QStringLiteral("Повторить"), int(ErrorAnswer::Retry),
              true);
    addChoice(QStringLiteral("skipButton"), QStringLiteral("Пропустить"), int(ErrorAnswer::Skip));
    addChoice(QStringLiteral("skipAllButton"), QStringLiteral("Пропустить все"),
              int(ErrorAnswer::SkipAll));
    addChoice(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), int(ErrorAnswer::Cancel));
    setEscapeChoice(int(ErrorAnswer::Cancel));
}

// The buttons follow the kind. LowSpace gets Continue and Cancel, with Cancel as the default.
// FatNames gets Rename (the default), Skip and Cancel. Any other kind gets Skip and Cancel, and
// Skip is the default for FatTooLarge.
CopyNoticeDialog::CopyNoticeDialog(Kind kind, const QString &message, QWidget *parent)
    : CopyQuestionDialog(kind == LowSpace ? QStringLiteral("Недостаточно места")
                                          : QStringLiteral("Диск FAT"),
                         message, parent)
{
    // Values: 1 goes on (for names: rename), 2 skips those files, 0 cancels.
    if (kind == LowSpace)
        addChoice(QStringLiteral("continueButton"), QStringLiteral("Продолжить"), 1);
    if (kind == FatNames)
        addChoice(QStringLiteral("renameButton"), QStringLiteral("Заменить знаки на «_»"), 1, true);
    if (kind != LowSpace)
        addChoice(QStringLiteral("skipButton"), QStringLiteral("Пропустить эти файлы"), 2,
                  kind == FatTooLarge);
    addChoice(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), 0, kind == LowSpace);
    setEscapeChoice(0);
}

CopySummaryDialog::CopySummaryDialog(const CopyReport &report, QWidget *parent)
    : CopyQuestionDialog(QStringLiteral("Копирование завершено"),
                         QStringLiteral("Не всё скопировано:\n") +
                             SummaryLines(report).join(QLatin1Char('\n')),
                         parent)
{
    // The only choice is OK, and Escape gives the same value.
    addChoice(QStringLiteral("okButton"), QStringLiteral("OK"), 1, true);
    setEscapeChoice(1);
}
