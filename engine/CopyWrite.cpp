// Copying: every change to the folder in its order, each listed file written (or made, or
// put in place) with its questions, until the list is done or the user cancels.
#include "core/ErrorText.h"
#include "engine/CopyRun.h"

#include <cerrno>
#include <memory>

namespace copyengine {

namespace {

// After a file failed with `err`: the one message for a whole volume that is gone, or empty
// when only this file failed.
QString LostVolumeText(int err, const Folder &folder, const QByteArray &source)
{
    if (!IsLostVolumeError(err) && err != ENOENT)
        return {};
    if (const int lost = folder.Lost())
        return FileErrorText(QStringLiteral("Не удалось продолжить копирование в каталог"),
                             folder.Path(), lost);
    if (!IsLostVolumeError(err))
        return {};
    const qsizetype slash = source.lastIndexOf('/');
    const QByteArray sourceFolder = slash > 0 ? source.left(slash) : slash == 0 ? "/" : ".";
    if (const int lost = CheckVolume(sourceFolder))
        return FileErrorText(QStringLiteral("Не удалось продолжить копирование из каталога"),
                             sourceFolder, lost);
    return {};
}

} // namespace

// The maker learns, before the first file is written, which files it will be asked for.
void CopyRun::StartMaker()
{
    if (!options_.maker)
        return;
    QList<SourceMaker::Request> requests;
    for (int i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        if (item.made && !item.move &&
            (item.action == Action::Write || item.action == Action::Replace))
            requests.append({i, item.source});
    }
    if (!requests.isEmpty()) {
        options_.maker->Start(requests);
        progress_.sinceMaker.start();
    }
}

// A made file: waited for (a cancel still acts within a moment), written as a copy of the
// maker's file under the item's name, and released whatever became of it. A failure to make
// it is asked about as any copy error, and "retry" makes it again. False when the user
// cancelled.
bool CopyRun::CopyFromMaker(int index, Item &item, FileOutcome &out)
{
    SourceMaker &maker = *options_.maker;
    // While it waits the progress follows the converter's audio, and a cancel reaches the
    // maker at once: Take() gives up, and Stop() ends every conversion.
    const auto keepWaiting = [&] {
        if (observer_.CancelRequested())
            return false;
        Emit(CopyProgress::Copying, item.source, 0, false, true);
        return true;
    };
    for (;;) {
        const SourceMaker::Result made = maker.Take(index, keepWaiting);
        if (made.status == SourceMaker::Result::Cancelled) {
            maker.Release(index);
            return false;
        }
        if (made.status == SourceMaker::Result::Done) {
            FileStat madeSt;
            const qint64 size = StatPath(made.path, madeSt) == 0 ? madeSt.size : -1;
            const bool goOn = CopyOne(item, out, made.path, nullptr, size);
            if (out.result == FileResult::Copied)
                out.durationMs = made.durationMs;
            maker.Release(index);
            return goOn;
        }
        const QString text = FileErrorText(QStringLiteral("Не удалось преобразовать файл"),
                                           item.source, made.reason);
        const ErrorAnswer answer =
            answers_.skipAllErrors ? ErrorAnswer::Skip : observer_.AskError({item.source, text});
        if (answer == ErrorAnswer::Retry) {
            maker.Redo(index);
            continue;
        }
        maker.Release(index);
        return GiveUp(answer, out, text);
    }
}

void CopyRun::CopyAll()
{
    for (const Item &item : items_) {
        if (item.action == Action::Write || item.action == Action::Replace) {
            ++progress_.fileCount;
            progress_.bytesTotal += item.move ? 0 : item.size;
            progress_.audioTotal += item.made && !item.move ? item.durationMs : 0;
        }
    }
    // The playlist and the record weigh their bytes, but the files counted («1 из 4») are the
    // listed ones that a person asked for.
    const int listedCount = progress_.fileCount;
    for (const Made *made : {&made_.playlist, &made_.record}) {
        if (made->planned &&
            (made->item.action == Action::Write || made->item.action == Action::Replace))
            progress_.bytesTotal += made->content.size();
    }
    progress_.estimate.SetTotals(progress_.bytesTotal, progress_.audioTotal);
    progress_.sinceStart.start();
    Emit(CopyProgress::Copying, {}, 0, true);
    // On FAT a file is written in the staging folder and comes into the folder when complete.
    copying_.writer = std::make_unique<FileWriter>(*folder_, options_.method, options_.blockSize,
                                                   options_.maxBlockSize, kStagingFolder);
    if (options_.removeFirst)
        RemoveFiles();
    StageMoves();
    SetPlaylistAside();
    SetReplacedAside();
    PlaceDirectMoves();
    StartMaker();
    for (int i = 0; i < items_.size() && !answers_.cancelled; ++i) {
        Item &item = items_[i];
        if (item.action != Action::Write && item.action != Action::Replace)
            continue;
        ++progress_.fileIndex;
        if (fatOrder_.fillGaps && !item.move)
            FillGaps();
        const bool goOn = item.direct                           ? true // renamed already
                          : item.move && !item.staged.isEmpty() ? PlaceMove(item, report_.files[i])
                          : item.move                           ? true
                          : item.made ? CopyFromMaker(i, item, report_.files[i])
                                      : CopyOne(item, report_.files[i], item.source);
        PutReplacedBack(i, report_.files[i].result == FileResult::Copied);
        if (!goOn) {
            answers_.cancelled = true;
            break;
        }
        if (!item.move)
            PutWrittenAfterOthers(item, report_.files[i], i);
        progress_.bytesBefore += item.move ? 0 : item.size;
        progress_.audioBefore += item.made && !item.move ? item.durationMs : 0;
        if (copying_.writeBehind && !item.move)
            copying_.writeBehind(item.size);
        if (report_.files[i].result == FileResult::Copied && progress_.fileIndex < listedCount)
            JournalProgress(item.made);
    }
    if (!answers_.cancelled)
        Emit(CopyProgress::Copying, {}, 0, true);
    // However the copy ended, nothing is made any more and no made file stays behind.
    if (options_.maker)
        options_.maker->Stop();
    for (const int i : fatOrder_.replacedAside.keys())
        PutReplacedBack(i, false); // not reached: the old copy rather than none
    PlaceLeftMoves();
    if (!options_.removeFirst && !answers_.cancelled && report_.result == CopyResult::Ok)
        RemoveFiles();
}

// One file, read from `from` (or made of `content`), with its questions. `size`: of `from`
// when it is not the source that was planned. False when the user cancelled.
bool CopyRun::CopyOne(Item &item, FileOutcome &out, const QByteArray &from,
                      const QByteArray *content, qint64 size)
{
    const auto onBlock = [&](qint64 fileDone) {
        if (observer_.CancelRequested() && !copying_.uncancellable)
            return false;
        Emit(CopyProgress::Copying, item.source, fileDone, false);
        return true;
    };
    if (!content)
        BeforeFirstChange();
    for (;;) {
        const bool replace = item.action == Action::Replace;
        QElapsedTimer writing;
        writing.start();
        const WriteOutcome w =
            content ? copying_.writer->WriteContent(*content, item.name, replace, onBlock)
                    : copying_.writer->Write(from, item.name, replace, onBlock);
        if (w.status == WriteOutcome::Done)
            progress_.estimate.NoteWrite(content     ? content->size()
                                         : size >= 0 ? size
                                                     : item.st.size,
                                         writing.elapsed());
        switch (w.status) {
        case WriteOutcome::Done: {
            out.result = FileResult::Copied;
            out.target = Target(item.name);
            NoteInFolder(out, item.name);
            NoteReplaced(item.name);
            return true;
        }
        case WriteOutcome::Cancelled: return false;
        case WriteOutcome::Exists: {
            // The name appeared after the plan was made: the same question as then.
            FileStat dst;
            ClashQuestion q{item.source, Facts(item.st), Target(item.name), {}, {}};
            if (folder_->Stat(item.name, dst) == 0)
                q.targetFacts = Facts(dst);
            if (!Settle(item, q, IsProtected(dst)))
                return false;
            if (item.action == Action::Skip || item.action == Action::Fail) {
                out.result = item.action == Action::Skip ? FileResult::Skipped : FileResult::Failed;
                out.reason = item.reason;
                return true;
            }
            continue;
        }
        case WriteOutcome::Failed: break;
        }
        // A volume that went away fails every file after this one too: one message, no
        // question per file, and the copy ends here.
        const QString lost = LostVolumeText(w.err, *folder_, item.source);
        if (!lost.isEmpty()) {
            report_.result = CopyResult::DeviceLost;
            report_.error = lost;
            return false;
        }
        const QString text = w.Text();
        const ErrorAnswer answer =
            answers_.skipAllErrors ? ErrorAnswer::Skip : observer_.AskError({w.file, text});
        if (answer == ErrorAnswer::Retry)
            continue;
        return GiveUp(answer, out, text);
    }
}

// A file's error that the user did not retry: false when the answer cancels the copy;
// otherwise the file fails with `text`, and «skip all» holds from now on.
bool CopyRun::GiveUp(ErrorAnswer answer, FileOutcome &out, const QString &text)
{
    if (answer == ErrorAnswer::Cancel)
        return false;
    answers_.skipAllErrors = answers_.skipAllErrors || answer == ErrorAnswer::SkipAll;
    out.result = FileResult::Failed;
    out.reason = text;
    return true;
}

} // namespace copyengine
