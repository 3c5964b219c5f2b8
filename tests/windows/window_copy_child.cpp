// window_copy_child [-platform offscreen] PLAYLIST FOLDER: the window's copy of a playlist
// into FOLDER converting every file to MP3, with a playlist beside them, as «Копировать» makes
// it after «Параметры» (the session's plan, then the shell's file operation with its progress
// window and its summary, which is closed as a person would), without the dialogs that choose
// the folder; then the program ends as the window's does (its application object gone, main
// returned). Prints «скопировано: N» once the copy has
// returned; its exit code is the engine's result (0: done).
#include "app/CopyWithShell.h"
#include "app/UpdateQuestion.h"
#include "convert/EntryConversion.h"
#include "core/CrashExit.h"
#include "platform/shell/CopyDialogs.h"
#include "platform/widgets/Application.h"
#include "playlist/PlaylistReader.h"
#include "session/CopySession.h"
#include "tests/widgets/ModalDriver.h"

#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    EndOnCrash();
    TApplication application(argc, argv);
    // The arguments as the system gave them (UTF-16 on Windows), not argv's code page.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 64;
    const QByteArray list = QDir::fromNativeSeparators(arguments[1]).toUtf8(),
                     folder = QDir::fromNativeSeparators(arguments[2]).toUtf8();
    PlaylistReadResult playlist = ReadPlaylist(list);
    if (!playlist.Opened)
        return 65;
    convert::ConvertChoice choice;
    choice.when = convert::When::All;
    CopySessionRequest request{
        playlist.Entries, list, false,
        folder,           {},   std::make_shared<convert::ChoiceConversion>(choice)};
    request.options.WritePlaylist = true;
    int result = 66;
    {
        const ModalAnswer summary =
            EveryModal<CopySummaryDialog>([](CopySummaryDialog *dialog) { dialog->accept(); });
        CopySession session(std::move(request));
        if (!session.Plan())
            return 67;
        TUpdateQuestions questions(nullptr);
        RunChoices choices;
        choices.form = ReportForm::Dialog;
        choices.engine = [](const CopyWork &work, CopyObserver &observer) {
            return CopyWithShell(work, observer);
        };
        const CopySessionResult copied = session.Run(questions, choices);
        if (!copied.report)
            return 68;
        result = int(copied.report->result);
        std::printf("скопировано: %d\n", int(session.Sources().size()));
        std::fflush(stdout);
    }
    return result;
}
