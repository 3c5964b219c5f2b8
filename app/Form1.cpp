#include "app/Form1.h"
#include "core/DisplayText.h"

#include "app/ConversionSettings.h"
#include "app/CopyWithShell.h"
#include "app/OpenProgress.h"
#include "app/OptionsDialog.h"
#include "app/PlaylistRows.h"
#include "app/UpdateQuestion.h"
#include "app/WorkProgress.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/SysUtils.h"
#include "playlist/PlaylistReader.h"
#include "session/CopySession.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QScreen>
#include <QToolButton>
#include <optional>

namespace {

// Marks one command as running for as long as it runs; a step of a command that is already
// running (Open after its dialog) leaves the mark to that command.
class TCommandScope {
public:
    explicit TCommandScope(bool &running) : running_(running), before_(std::exchange(running, true))
    {
    }
    ~TCommandScope() { running_ = before_; }
    TCommandScope(const TCommandScope &) = delete;
    TCommandScope &operator=(const TCommandScope &) = delete;

private:
    bool &running_;
    const bool before_;
};

// The busy cursor while a large playlist is read and shown.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// The first local file of a drag, as the file system's bytes; empty when there is none.
QByteArray DroppedFile(const QMimeData *data)
{
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                return QtPathBytes(url.toLocalFile());
    return {};
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent), OpenDialog1(this), conversion_(std::make_unique<ConversionSettings>()),
      copyOptions_(LoadCopyOptions())
{
    setupUi(this);
    setWindowIcon(ApplicationIcon());
    ApplyButtonPictures();
    M3FileList->SetSmallImages(ImageList1);
    AddStatusPanels();
    // Every playlist the reader knows first, and selected: the reader goes by the content, not
    // the name; then each format by its own name.
    OpenDialog1.Filter = {
        QStringLiteral("Все списки воспроизведения (*.m3u *.m3u8 *.pls *.xspf *.wpl *.asx *.wax "
                       "*.wvx)"),
        QStringLiteral("Списки M3U (*.m3u *.m3u8)"), QStringLiteral("Списки PLS (*.pls)"),
        QStringLiteral("Списки XSPF, WPL и ASX (*.xspf *.wpl *.asx *.wax *.wvx)")};
    OpenDialog1.FilterIndex = 0;
    // The toolbar's buttons are 36 high and the panel that holds it 40.
    MToolBar->layout()->setContentsMargins(2, 2, 2, 2);
    // With a font wider than the one the form was drawn with, start wide enough for every button.
    resize(qMax(width(), MToolBar->sizeHint().width()), height());
}

TForm1::~TForm1() = default;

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

void TForm1::ButtOpenClick()
{
    if (commandRunning_)
        return;
    TCommandScope command(commandRunning_);
    if (OpenDialog1.Execute())
        OpenPlaylist(OpenDialog1.FileName);
}

void TForm1::OpenPlaylist(const QByteArray &fileName)
{
    // The read runs on a worker thread while this window paints; no other command meanwhile.
    TCommandScope command(commandRunning_);
    std::optional<PlaylistReadResult> playlist = TOpenProgress::Read(this, fileName);
    if (!playlist)
        return; // cancelled: the window stays exactly as it was
    if (!playlist->Opened) {
        ShowWarning(playlist->Error); // and nothing changes, as after a cancelled Open
        return;
    }
    std::optional<TBusyCursor> busy(std::in_place);
    M3FileList->Items()->Clear();
    Panel3->setText(QStringLiteral("0"));
    CopyList = playlist->Entries;
    ShowEntries(playlist->Entries);
    playlistFile_ = fileName;
    playlistDamaged_ = !playlist->Warning.isEmpty();
    Panel1->setText(QString::number(M3FileList->Items()->Count()));
    ButtCopy->setEnabled(CopyList->MissingCount() < CopyList->size());
    busy.reset();
    if (!playlist->Warning.isEmpty())
        ShowWarning(playlist->Warning); // a damaged playlist: the entries before the fault stay
}

void TForm1::ShowEntries(const PlaylistEntries &entries)
{
    M3FileList->Items()->SetRows(std::make_shared<TPlaylistRows>(entries));
    Panel3->setText(QString::number(StrToInt(Panel3->text()) + entries.MissingCount()));
}

std::optional<QByteArray> TForm1::PendingCopyList() const
{
    if (!CopyList)
        return std::nullopt;
    return CopyList->CopyList();
}

void TForm1::ButtCopyClick()
{
    if (commandRunning_ || !CopyList)
        return;
    TCommandScope command(commandRunning_);
    CopySessionRequest request{*CopyList, playlistFile_, playlistDamaged_,
                               {},        copyOptions_,  conversion_->Step()};
    if (const QString problem = CopySession::Problem(request); !problem.isEmpty()) {
        // Nothing started: Copy stays, for another form chosen in «Параметры».
        ShowWarning(problem);
        return;
    }
    if (SelectDirectory(QStringLiteral("Выберите каталог :"), QString(), request.folder)) {
        // The plan looks at the folder, its record and every source, beside the window; its
        // «Отмена» leaves the window as it was, ready to copy.
        CopySession session(std::move(request));
        PlanControl control;
        if (!TWorkProgress::Run(this, QStringLiteral("Подготовка копирования"),
                                {control.found, control.checked, control.cancel},
                                [&] { session.Plan(&control); },
                                {&control.waiting, session.WaitText()}))
            return;
        TUpdateQuestions questions(this);
        RunChoices choices;
        choices.form = ReportForm::Dialog; // the shell's summary shows what went wrong
        choices.engine = [](const CopyWork &work, CopyObserver &observer) {
            return CopyWithShell(work, observer);
        };
        const CopySessionResult result = session.Run(questions, choices);
        if (!result.problem.isEmpty()) {
            ShowWarning(result.problem); // names from the tags that the form cannot hold
            return;
        }
        if (result.report && result.report->result == CopyResult::Ok)
            ShowMessage(QStringLiteral("Скопированно..."));
    }
    ButtCopy->setEnabled(false);
    CopyList.reset();
}

void TForm1::ButtOptionsClick()
{
    if (commandRunning_)
        return;
    TCommandScope command(commandRunning_);
    TOptionsDialog dialog(copyOptions_, this, conversion_.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    copyOptions_ = dialog.Options();
    SaveCopyOptions(copyOptions_);
    conversion_->SaveGroup(dialog.ConvertGroup());
}

void TForm1::ToolButton1Click()
{
    // Three lines, as ever: the licence goes on the last credit line. The version is the
    // build's, as `--version` of both programs gives it.
    ShowMessage(
        QStringLiteral("Listhauler ver " LISTHAULER_VERSION "\n"
                       "Собирает файлы списка воспроизведения в одну папку\n"
                       "Сделано на C++ и Qt. Лицензия: GNU GPL версии 3 или более поздней"));
}

void TForm1::ButtExitClick()
{
    if (!commandRunning_)
        close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (commandRunning_)
        event->ignore(); // the copy is stopped from its own dialog
    else
        QMainWindow::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!commandRunning_ && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QByteArray fileName = DroppedFile(event->mimeData());
    if (commandRunning_ || fileName.isEmpty())
        return;
    event->acceptProposedAction();
    TCommandScope command(commandRunning_);
    OpenPlaylist(fileName);
}
