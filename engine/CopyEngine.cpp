// The run from its start to its end (CopyRun.h lists the phases): the folder opened, the
// phases in order, the outcomes settled, the made files written, the folder flushed.
#include "engine/CopyEngine.h"

#include "core/ErrorText.h"
#include "engine/CopyRun.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace copyengine {

namespace {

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
            copying_.writeBehind = [&writeBehind](qint64 bytes) { writeBehind.Wrote(bytes); };
            CopyAll();
            copying_.writeBehind = nullptr;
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
               report_.result != CopyResult::DeviceLost &&
               (progress_.fileIndex > 0 || copying_.changed);
    };
    std::optional<SyncBeside> copiesFlushed;
    if (copying_.writer && report_.result != CopyResult::DeviceLost) {
        // The copies go to the device while the playlist and the record are made, which takes
        // a while (the record reads the start and end of every new copy's source); the sync
        // after them then has little left to write.
        if (flushes())
            copiesFlushed.emplace(*folder_);
        WriteMadeFiles(true);
        RemovePlaceholders();
        // Where the files were written before they were named: empty now, unless a move
        // that failed left a copy there for the next run.
        if (kind_ != FileSystemKind::Ordinary || moves_.staging)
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
        if (answers_.cancelled)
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
    if (!force && progress_.sinceEmit.isValid() &&
        progress_.sinceEmit.elapsed() < options_.progressIntervalMs)
        return;
    progress_.sinceEmit.start();
    CopyProgress p;
    p.phase = phase;
    p.file = file;
    p.making = making;
    p.fileIndex = progress_.fileIndex;
    p.fileCount = progress_.fileCount;
    p.bytesDone = progress_.bytesBefore + fileDone;
    p.bytesTotal = progress_.bytesTotal;
    p.elapsedMs = progress_.sinceStart.isValid() ? progress_.sinceStart.elapsed() : 0;
    if (progress_.audioTotal > 0) {
        p.audioMsTotal = progress_.audioTotal;
        // The files written count whole, whatever the maker measured of them.
        p.audioMsDone = std::min(std::max(options_.maker->AudioMsDone(), progress_.audioBefore),
                                 progress_.audioTotal);
    }
    // The converter's rate is measured up to its last audio, not over the writer's tail.
    if (p.audioMsDone > progress_.lastAudioMs) {
        progress_.lastAudioMs = p.audioMsDone;
        progress_.makingMs = progress_.sinceMaker.isValid() ? progress_.sinceMaker.elapsed() : 0;
    }
    const WorkEstimate::Figures f =
        progress_.estimate.At(p.bytesDone, p.audioMsDone, p.elapsedMs, progress_.makingMs);
    p.workDone = f.done;
    p.workTotal = f.total;
    p.remainingMs = f.remainingMs;
    observer_.Progress(p);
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
