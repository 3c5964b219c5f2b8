/*
 * Makes converted files on worker threads ahead of one consumer, which calls Take for each index
 * in turn. Start builds one Job per request, writing to <index>.mp3 in a fresh per-process
 * temporary folder, and starts the workers. Workers pick Pending jobs through NextJob, within a
 * window that starts at cursor_ and is limited by a file count and a byte budget. Take moves
 * cursor_ and waits, while Release and Redo free a finished file or queue it again. Jobs, cursor_
 * and held_ are guarded by mutex_; work_ wakes workers and done_ wakes Take.
 */
#include "convert/ConverterPool.h"

#include "convert/Leveler.h"
#include "convert/ProcessState.h"

#include "core/DisplayText.h"
#include "media/FileIo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

namespace convert {

namespace {

// The cores this process may run on (taskset, a container's share), not all the machine has.
int CoreCount()
{
    // Clamped so the pool never gets zero threads.
    return qMax(1, QThread::idealThreadCount());
}

QString TitleFromName(const QByteArray &path)
{
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    // dot > 0 keeps a leading dot: ".hidden" stays whole, and "a.b.flac" gives "a.b".
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return DecodeForDisplay(name);
}

constexpr QLatin1StringView kTempPrefix("listhauler-convert-");

// A killed run leaves its folder behind (its files have no other trace); the folder names the
// process, so a later pool removes those of processes that are gone.
void RemoveStaleFolders(const QString &parent)
{
    // Names follow Start's pattern of prefix, pid, a dash and random letters, so
    // "<prefix>4321-ab12cd" yields pid 4321.
    const QStringList names = QDir(parent).entryList({kTempPrefix + u'*'}, QDir::Dirs);
    for (const QString &name : names) {
        const QString rest = name.mid(kTempPrefix.size());
        bool ok = false;
        const qint64 pid = rest.left(rest.indexOf(u'-')).toLongLong(&ok);
        // Unparsable names and this process's own folders are never removed.
        if (ok && pid > 0 && pid != OwnProcessId() && ProcessIsGone(pid))
            QDir(parent + u'/' + name).removeRecursively();
    }
}

} // namespace

ConverterPool::ConverterPool(media::ConvertOptions options, QList<QString> titles,
                             PoolLimits limits)
    : options_(options), titles_(std::move(titles)),
      threads_(limits.threads > 0 ? limits.threads : CoreCount()),
      aheadFiles_(limits.aheadFiles > 0 ? limits.aheadFiles : qMax(2 * threads_, 2)),
      aheadBytes_(limits.aheadBytes),
      tempParent_(limits.tempParent.isEmpty() ? QDir::tempPath() : limits.tempParent)
{
}

ConverterPool::~ConverterPool()
{
    Stop();
}

QString ConverterPool::TempPath() const
{
    std::lock_guard lock(mutex_);
    return temp_ ? temp_->path() : QString();
}

void ConverterPool::Start(const QList<Request> &requests)
{
    // Stopping first joins any earlier workers and drops their folder, so the pool can be started
    // again.
    Stop();
    std::lock_guard lock(mutex_);
    stop_ = false;
    jobs_.clear();
    cursor_ = 0;
    held_ = 0;
    RemoveStaleFolders(tempParent_);
    temp_ = std::make_unique<QTemporaryDir>(tempParent_ + u'/' + kTempPrefix +
                                            QString::number(OwnProcessId()) + u"-XXXXXX");
    // An empty dir means the folder could not be made. Every job then starts Failed, and with none
    // Pending the workers only wait.
    const QByteArray dir = temp_->isValid() ? media::PathOfQtFileName(temp_->path()) : QByteArray();
    for (const Request &r : requests) {
        auto job = std::make_unique<Job>();
        job->index = r.index;
        job->source = r.source;
        // Titles are looked up by the request's index, not its position.
        job->title = r.index < titles_.size() && !titles_[r.index].isEmpty()
                         ? titles_[r.index]
                         : TitleFromName(r.source);
        if (dir.isEmpty()) {
            job->state = State::Failed;
            job->result.error = QStringLiteral("не удалось создать временный каталог в «%1»")
                                    .arg(QDir::toNativeSeparators(tempParent_));
        } else {
            job->out = dir + '/' + QByteArray::number(r.index) + ".mp3";
        }
        jobs_.push_back(std::move(job));
    }
    // No more threads than jobs, so zero requests start none.
    const int count = static_cast<int>(qMin<qsizetype>(threads_, jobs_.size()));
    for (int i = 0; i < count; ++i)
        workers_.emplace_back([this] { Work(); });
}

ConverterPool::Job *ConverterPool::Find(int index)
{
    for (auto &job : jobs_) {
        if (job->index == index)
            return job.get();
    }
    return nullptr;
}

qsizetype ConverterPool::Position(const Job *job) const
{
    for (qsizetype i = 0; i < qsizetype(jobs_.size()); ++i) {
        if (jobs_[i].get() == job)
            return i;
    }
    return -1;
}

// The writer's next file always may start; those after it only within the look-ahead.
ConverterPool::Job *ConverterPool::NextJob()
{
    // The scan stops at the first Pending job. If that job is not at the cursor while held_ has
    // reached aheadBytes_, nothing later starts either.
    const qsizetype end = qMin<qsizetype>(jobs_.size(), cursor_ + aheadFiles_);
    for (qsizetype i = cursor_; i < end; ++i) {
        Job &job = *jobs_[i];
        if (job.state != State::Pending)
            continue;
        if (i == cursor_ || held_ < aheadBytes_)
            return &job;
        return nullptr;
    }
    return nullptr;
}

// One file: its gain first where the copy levels (measuring it, or its album, when nothing
// knows it yet), then the conversion.
media::ConvertResult ConverterPool::Make(Job &job, const std::function<bool(qint64)> &progress)
{
    const auto track = tracks_.constFind(job.index);
    const bool isTrack = track != tracks_.cend();
    // A track is cut from its image and leveled by its own loudness, or by its album's (the
    // sheet's images, measured whole) as the leveler finds it; what it measures of itself is
    // no image's, so the leveler does not learn it.
    const bool asked = leveler_ && (!isTrack || options_.level == media::Level::Album);
    media::FileGain gain;
    if (asked) {
        const std::optional<media::FileGain> found =
            leveler_->GainFor(job.index, [&progress] { return progress(0); });
        if (!found) {
            media::ConvertResult cancelled;
            cancelled.status = media::ConvertResult::Cancelled;
            return cancelled;
        }
        gain = *found;
    }
    if (isTrack)
        return media::ConvertImageTrack(job.source, *track, job.out, options_, progress, gain);
    media::ConvertResult result =
        media::ConvertToMp3(job.source, job.out, options_, job.title, progress, gain);
    if (leveler_ && gain.Measured())
        leveler_->Learn(job.index, result.measured);
    return result;
}

void ConverterPool::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        Job *job = NextJob();
        if (!job) {
            work_.wait(lock);
            continue;
        }
        job->state = State::Running;
        job->msDone = 0;
        job->abandon = false;
        // The lock is released for the conversion. The progress callback touches only the atomics
        // msDone, stop_ and abandon.
        lock.unlock();
        const auto progress = [this, job](qint64 ms) {
            job->msDone = ms;
            return !stop_ && !job->abandon;
        };
        media::ConvertResult result = Make(*job, progress);
        qint64 bytes = 0;
        if (result.status == media::ConvertResult::Done)
            bytes = QFile(media::QtFileName(job->out)).size();
        else
            QFile::remove(media::QtFileName(job->out));
        lock.lock();
        // Given up while it ran (the writer moved on, or everything stops): not kept.
        if (result.status == media::ConvertResult::Done && (stop_ || job->abandon)) {
            QFile::remove(media::QtFileName(job->out));
            result.status = media::ConvertResult::Cancelled;
        }
        job->result = result;
        switch (result.status) {
        case media::ConvertResult::Done:
            job->state = State::Done;
            job->bytes = bytes;
            job->msDone = qMax<qint64>(result.durationMs, job->msDone);
            // held_ shrinks again only in Release, Redo or Stop.
            held_ += bytes;
            break;
        case media::ConvertResult::Failed: job->state = State::Failed; break;
        case media::ConvertResult::Cancelled:
            // abandon comes from Release and gives Released; a stop gives Cancelled.
            job->state = job->abandon ? State::Released : State::Cancelled;
            break;
        }
        done_.notify_all();
    }
}

SourceMaker::Result ConverterPool::Take(int index, const std::function<bool()> &keepWaiting)
{
    std::unique_lock lock(mutex_);
    Job *job = Find(index);
    if (!job)
        return {Result::Failed, {}, QStringLiteral("файл не был передан на преобразование"), -1};
    // The cursor follows the taken job, even backwards, so NextJob's window restarts there and a
    // waiting worker may start it.
    cursor_ = Position(job);
    work_.notify_all();
    while (job->state == State::Pending || job->state == State::Running) {
        // The 40 ms timeout polls keepWaiting, which is called without the lock.
        done_.wait_for(lock, std::chrono::milliseconds(40));
        if (job->state != State::Pending && job->state != State::Running)
            break;
        lock.unlock();
        const bool goOn = keepWaiting();
        lock.lock();
        // Giving up leaves the job as it is; a Done file stays until Release.
        if (!goOn)
            return {Result::Cancelled, {}, {}, -1};
    }
    switch (job->state) {
    // The file stays held until Release, Redo or Stop removes it.
    case State::Done: return {Result::Done, job->out, {}, job->result.durationMs};
    case State::Failed: return {Result::Failed, {}, job->result.error, -1};
    default: return {Result::Cancelled, {}, {}, -1};
    }
}

void ConverterPool::Redo(int index)
{
    std::lock_guard lock(mutex_);
    Job *job = Find(index);
    // Unknown, running and pending jobs are left alone.
    if (!job || job->state == State::Running || job->state == State::Pending)
        return;
    if (job->state == State::Done) {
        held_ -= job->bytes;
        job->bytes = 0;
        QFile::remove(media::QtFileName(job->out));
    }
    // An empty `out` means no folder, so the job stays Failed.
    job->state = job->out.isEmpty() ? State::Failed : State::Pending;
    job->msDone = 0;
    work_.notify_all();
}

void ConverterPool::Release(int index)
{
    std::lock_guard lock(mutex_);
    Job *job = Find(index);
    if (!job)
        return;
    const qsizetype at = Position(job);
    // The cursor only moves forward here, past the released job.
    if (cursor_ <= at)
        cursor_ = at + 1;
    if (job->state == State::Running || job->state == State::Pending) {
        // A running job's result is discarded by its worker once it ends.
        job->abandon = true;
        if (job->state == State::Pending)
            job->state = State::Released;
    } else if (job->state != State::Released) {
        if (job->state == State::Done) {
            held_ -= job->bytes;
            job->bytes = 0;
            QFile::remove(media::QtFileName(job->out));
        }
        job->state = State::Released;
    }
    work_.notify_all();
}

qint64 ConverterPool::AudioMsDone() const
{
    std::lock_guard lock(mutex_);
    qint64 sum = 0;
    for (const auto &job : jobs_)
        sum += job->msDone;
    return sum;
}

qint64 ConverterPool::AudioMsDone(int index) const
{
    std::lock_guard lock(mutex_);
    for (const auto &job : jobs_) {
        if (job->index == index)
            return job->msDone;
    }
    return 0;
}

void ConverterPool::Stop()
{
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the lock so a worker about to wait cannot miss the notify. Running
        // conversions see it through their progress callback.
        stop_ = true;
        work_.notify_all();
    }
    // The workers are joined without the lock, because they need mutex_ to finish.
    for (std::thread &worker : workers_)
        worker.join();
    workers_.clear();
    std::lock_guard lock(mutex_);
    // The folder goes with every file still in it.
    temp_.reset();
    held_ = 0;
    for (auto &job : jobs_) {
        // Done jobs become Cancelled as well, since their files went with the folder.
        if (job->state != State::Released && job->state != State::Failed)
            job->state = State::Cancelled;
    }
}

} // namespace convert
