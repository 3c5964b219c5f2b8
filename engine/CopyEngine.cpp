#include "engine/CopyEngine.h"

#include "core/ErrorText.h"
#include "engine/CopyRun.h"
#include "engine/CopyText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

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

// The folder's Sync on a thread of its own, waited for on every way out (an exception's too).
class SyncBeside {
public:
    explicit SyncBeside(Folder &folder) : thread_([this, &folder] { err_ = folder.Sync(); }) {}
    ~SyncBeside() { Wait(); }
    SyncBeside(const SyncBeside &) = delete;
    SyncBeside &operator=(const SyncBeside &) = delete;

    // The sync's result, once it has returned.
    int Wait()
    {
        if (thread_.joinable())
            thread_.join();
        return err_;
    }

private:
    int err_ = 0;
    std::thread thread_;
};

// The copies go to the device while the next ones are made: a sync of the folder's file
// system on a thread of its own after every 16 MiB written, one at a time. Without it the
// system holds a folder of small files back (for up to half a minute) and the copy then waits
// at its end for all of their bytes at once, which on a USB stick is most of the copy.
class WriteBehind {
public:
    explicit WriteBehind(QByteArray folder) : folder_(std::move(folder)) {}
    ~WriteBehind() { Wait(); }
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    void Wrote(qint64 bytes)
    {
        since_ += bytes;
        if (since_ < kEvery || state_->running.load())
            return;
        since_ = 0;
        Wait(); // the last one has returned
        state_->running = true;
        // A handle of its own, so that a sync left behind (Abandon) needs nothing of the run.
        thread_ = std::thread([folder = folder_, state = state_] {
            int err = 0;
            if (const std::unique_ptr<Folder> f = Folder::Open(folder, err))
                f->Sync(); // what fails is said by the sync at the end
            state->running = false;
        });
    }
    void Wait()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // A volume that is gone may never answer a sync: the run does not wait for it.
    void Abandon()
    {
        if (thread_.joinable())
            thread_.detach();
    }

private:
    static constexpr qint64 kEvery = qint64(16) << 20;
    struct State {
        std::atomic<bool> running{false};
    };
    QByteArray folder_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
    qint64 since_ = 0;
};

} // namespace

CopyReport CopyRun::Run()
{
    if (sources_.isEmpty()) {
        report_.result = CopyResult::EmptySource;
        report_.error = QStringLiteral("Нет ни одного файла для копирования");
        return report_;
    }
    int err = 0;
    folder_ = Folder::Open(destination_, err);
    if (!folder_) {
        report_.result = CopyResult::BadDestination;
        report_.error =
            FileErrorText(QStringLiteral("Не удалось открыть каталог"), destination_, err);
        return report_;
    }
    kind_ = options_.fileSystem ? *options_.fileSystem : folder_->Kind();
    // A killed run cannot remove its hidden temporary file; the next one does.
    folder_->RemoveStaleTemps(kStagingFolder);
    Emit(CopyProgress::Preparing, {}, 0, true);
    WriteBehind writeBehind(destination_);
    if (Plan() && AskFat() && PlanTargets()) {
        GateActs();
        PlanMoves();
        if (PlanMadeFiles() && CheckSpace()) {
            writeBehind_ = [&writeBehind](qint64 bytes) { writeBehind.Wrote(bytes); };
            CopyAll();
            writeBehind_ = nullptr;
        }
    }
    if (report_.result == CopyResult::DeviceLost)
        writeBehind.Abandon();
    else
        writeBehind.Wait();
    SettleOutcomes();
    // Even after a cancel: what was completed should be on the device when we say so.
    // A volume that is gone has nothing to flush, and a dead mount may not even answer.
    const auto flushes = [this] {
        return report_.result != CopyResult::NotEnoughSpace &&
               report_.result != CopyResult::DeviceLost && (fileIndex_ > 0 || changed_);
    };
    std::optional<SyncBeside> copiesFlushed;
    if (writer_ && report_.result != CopyResult::DeviceLost) {
        // The copies go to the device while the playlist and the record are made, which takes
        // a while (the record reads the start and end of every new copy's source); the sync
        // after them then has little left to write.
        if (flushes())
            copiesFlushed.emplace(*folder_);
        WriteMadeFiles(true);
        RemovePlaceholders();
        // Where the files were written before they were named: empty now, unless a move
        // that failed left a copy there for the next run.
        if (kind_ != FileSystemKind::Ordinary || staging_)
            folder_->RemoveFolder(kStagingFolder);
    }
    const int copiesErr = copiesFlushed ? copiesFlushed->Wait() : 0;
    if (flushes()) {
        Emit(CopyProgress::Flushing, {}, 0, true);
        const int err = copiesErr ? copiesErr : folder_->Sync();
        if (err != 0 && report_.result == CopyResult::Ok) {
            report_.result = CopyResult::FlushFailed;
            report_.error = FileErrorText(QStringLiteral("Не удалось записать данные на диск"),
                                          destination_, err);
        }
    }
    folder_.reset();
    if (report_.result == CopyResult::Ok) {
        if (cancelled_)
            report_.result = CopyResult::Cancelled;
        else if (std::any_of(report_.files.cbegin(), report_.files.cend(),
                             [](const FileOutcome &f) { return f.result == FileResult::Failed; }) ||
                 (report_.madeFile && report_.madeFile->result == FileResult::Failed))
            report_.result = CopyResult::FilesFailed;
    }
    return report_;
}

// What became of the files that were not written: left as they were, duplicates, skipped.
void CopyRun::SettleOutcomes()
{
    for (int i = 0; i < items_.size(); ++i) {
        FileOutcome &out = report_.files[i];
        const Item &item = items_[i];
        if (out.result != FileResult::NotCopied)
            continue;
        out.reason = item.reason;
        if (const std::optional<FileResult> result = UnwrittenResult(item.action))
            out.result = *result;
        if (out.result == FileResult::Identical) {
            out.target = Target(item.name);
            if (item.existing)
                out.inFolder = Facts(*item.existing);
            else if (!item.have.isEmpty())
                out.inFolder = Facts(item.haveSt);
        }
        // A move the user skipped, or that failed: the copy is still there under its old name.
        if (!item.have.isEmpty() && !item.move) {
            out.from = item.have;
        } else if (!item.have.isEmpty() && out.result == FileResult::Skipped) {
            out.result = FileResult::Identical;
            out.target = Target(item.have);
            out.inFolder = Facts(item.haveSt);
        }
        // A duplicate is in the folder where, and only if, the copy it shares is.
        if (out.result == FileResult::Duplicate && item.first >= 0) {
            out.target = report_.files[item.first].target;
            out.durationMs = report_.files[item.first].durationMs;
        }
    }
}

void CopyRun::Emit(CopyProgress::Phase phase, const QByteArray &file, qint64 fileDone, bool force,
                   bool making)
{
    if (!force && sinceEmit_.isValid() && sinceEmit_.elapsed() < options_.progressIntervalMs)
        return;
    sinceEmit_.start();
    CopyProgress p;
    p.phase = phase;
    p.file = file;
    p.making = making;
    p.fileIndex = fileIndex_;
    p.fileCount = fileCount_;
    p.bytesDone = bytesBefore_ + fileDone;
    p.bytesTotal = bytesTotal_;
    p.elapsedMs = sinceStart_.isValid() ? sinceStart_.elapsed() : 0;
    if (audioTotal_ > 0) {
        p.audioMsTotal = audioTotal_;
        // The files written count whole, whatever the maker measured of them.
        p.audioMsDone =
            std::min(std::max(options_.maker->AudioMsDone(), audioBefore_), audioTotal_);
    }
    // The converter's rate is measured up to its last audio, not over the writer's tail.
    if (p.audioMsDone > lastAudioMs_) {
        lastAudioMs_ = p.audioMsDone;
        makingMs_ = sinceMaker_.isValid() ? sinceMaker_.elapsed() : 0;
    }
    const WorkEstimate::Figures f =
        estimate_.At(p.bytesDone, p.audioMsDone, p.elapsedMs, makingMs_);
    p.workDone = f.done;
    p.workTotal = f.total;
    p.remainingMs = f.remainingMs;
    observer_.Progress(p);
}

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
        sinceMaker_.start();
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
            skipAllErrors_ ? ErrorAnswer::Skip : observer_.AskError({item.source, text});
        if (answer == ErrorAnswer::Retry) {
            maker.Redo(index);
            continue;
        }
        maker.Release(index);
        if (answer == ErrorAnswer::Cancel)
            return false;
        skipAllErrors_ = skipAllErrors_ || answer == ErrorAnswer::SkipAll;
        out.result = FileResult::Failed;
        out.reason = text;
        return true;
    }
}

void CopyRun::CopyAll()
{
    for (const Item &item : items_) {
        if (item.action == Action::Write || item.action == Action::Replace) {
            ++fileCount_;
            bytesTotal_ += item.move ? 0 : item.size;
            audioTotal_ += item.made && !item.move ? item.durationMs : 0;
        }
    }
    // The playlist and the record weigh their bytes, but the files counted («1 из 4») are the
    // listed ones that a person asked for.
    const int listedCount = fileCount_;
    for (const Made *made : {&playlist_, &record_}) {
        if (made->planned &&
            (made->item.action == Action::Write || made->item.action == Action::Replace))
            bytesTotal_ += made->content.size();
    }
    estimate_.SetTotals(bytesTotal_, audioTotal_);
    sinceStart_.start();
    Emit(CopyProgress::Copying, {}, 0, true);
    // On FAT a file is written in the staging folder and comes into the folder when complete.
    writer_ = std::make_unique<FileWriter>(*folder_, options_.method, options_.blockSize,
                                           options_.maxBlockSize, kStagingFolder);
    if (options_.removeFirst)
        RemoveFiles();
    StageMoves();
    SetPlaylistAside();
    SetReplacedAside();
    PlaceDirectMoves();
    StartMaker();
    for (int i = 0; i < items_.size() && !cancelled_; ++i) {
        Item &item = items_[i];
        if (item.action != Action::Write && item.action != Action::Replace)
            continue;
        ++fileIndex_;
        if (fillGaps_ && !item.move)
            FillGaps();
        const bool goOn = item.direct                           ? true // renamed already
                          : item.move && !item.staged.isEmpty() ? PlaceMove(item, report_.files[i])
                          : item.move                           ? true
                          : item.made ? CopyFromMaker(i, item, report_.files[i])
                                      : CopyOne(item, report_.files[i], item.source);
        PutReplacedBack(i, report_.files[i].result == FileResult::Copied);
        if (!goOn) {
            cancelled_ = true;
            break;
        }
        if (!item.move)
            PutWrittenAfterOthers(item, report_.files[i], i);
        bytesBefore_ += item.move ? 0 : item.size;
        audioBefore_ += item.made && !item.move ? item.durationMs : 0;
        if (writeBehind_ && !item.move)
            writeBehind_(item.size);
        if (report_.files[i].result == FileResult::Copied && fileIndex_ < listedCount)
            JournalProgress(item.made);
    }
    if (!cancelled_)
        Emit(CopyProgress::Copying, {}, 0, true);
    // However the copy ended, nothing is made any more and no made file stays behind.
    if (options_.maker)
        options_.maker->Stop();
    for (const int i : replacedAside_.keys())
        PutReplacedBack(i, false); // not reached: the old copy rather than none
    PlaceLeftMoves();
    if (!options_.removeFirst && !cancelled_ && report_.result == CopyResult::Ok)
        RemoveFiles();
}

// One file, read from `from` (or made of `content`), with its questions. `size`: of `from`
// when it is not the source that was planned. False when the user cancelled.
bool CopyRun::CopyOne(Item &item, FileOutcome &out, const QByteArray &from,
                      const QByteArray *content, qint64 size)
{
    const auto onBlock = [&](qint64 fileDone) {
        if (observer_.CancelRequested() && !uncancellable_)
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
        const WriteOutcome w = content
                                   ? writer_->WriteContent(*content, item.name, replace, onBlock)
                                   : writer_->Write(from, item.name, replace, onBlock);
        if (w.status == WriteOutcome::Done)
            estimate_.NoteWrite(content     ? content->size()
                                : size >= 0 ? size
                                            : item.st.size,
                                writing.elapsed());
        switch (w.status) {
        case WriteOutcome::Done: {
            out.result = FileResult::Copied;
            out.target = Target(item.name);
            NoteInFolder(out, item.name);
            const auto removal = removals_.constFind(Key(item.name));
            if (removal != removals_.cend() && !removed_.contains(*removal)) {
                removed_.insert(*removal);
                report_.removals.append(
                    {options_.remove[*removal].name, RemovalResult::Removed, {}});
            }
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
            skipAllErrors_ ? ErrorAnswer::Skip : observer_.AskError({w.file, text});
        if (answer == ErrorAnswer::Retry)
            continue;
        if (answer == ErrorAnswer::Cancel)
            return false;
        skipAllErrors_ = skipAllErrors_ || answer == ErrorAnswer::SkipAll;
        out.result = FileResult::Failed;
        out.reason = text;
        return true;
    }
}

} // namespace copyengine

QByteArray NameInFolder(const FileOutcome &outcome)
{
    const bool there =
        outcome.result == FileResult::Copied || outcome.result == FileResult::Identical ||
        outcome.result == FileResult::Moved || outcome.result == FileResult::Duplicate;
    return there ? outcome.target.mid(outcome.target.lastIndexOf('/') + 1) : QByteArray();
}

QList<QByteArray> SplitSourceList(const char *list)
{
    QList<QByteArray> paths;
    if (!list)
        return paths;
    for (const char *p = list; *p; p += std::strlen(p) + 1)
        paths.append(QByteArray(p));
    return paths;
}

CopyReport CopyFiles(const QList<QByteArray> &sources, const QByteArray &destination,
                     CopyObserver &observer, const CopyOptions &options)
{
    return copyengine::CopyRun(sources, destination, observer, options).Run();
}
