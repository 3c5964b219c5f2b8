#pragma once
// The engine's maker of converted files: as many conversions at once as the machine has
// cores, started in list order ahead of the engine's one writer, never more than a few files
// or a byte budget ahead of it, each into a private temporary folder on the local disk (not
// on the device) and removed once the engine has written it. One pool serves one copy.
#include "engine/SourceMaker.h"
#include "media/Convert.h"
#include "media/TrackConvert.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTemporaryDir;

namespace convert {

class Leveler;

// How far the pool may run ahead of the writer, and how wide.
struct PoolLimits {
    int threads = 0;    // conversions at once; 0: one per core
    int aheadFiles = 0; // files made or being made ahead of the writer; 0: twice the threads
    qint64 aheadBytes = qint64(256) << 20; // finished files waiting for the writer
    QString tempParent = {}; // where the private folder goes; empty: the system's temporary one
};

class ConverterPool final : public SourceMaker {
public:
    // `titles`: per listed source, the title a file without one gets (the playlist's);
    // empty ones fall back to the file's name.
    explicit ConverterPool(media::ConvertOptions options, QList<QString> titles = {},
                           PoolLimits limits = {});
    ~ConverterPool() override; // stops and joins every conversion
    ConverterPool(const ConverterPool &) = delete;
    ConverterPool &operator=(const ConverterPool &) = delete;

    // Each file's gain for even loudness, asked before its conversion; none: no leveling.
    void SetLeveler(std::shared_ptr<Leveler> leveler) { leveler_ = std::move(leveler); }
    // The listed sources (by index) that are tracks of album images: each made from its span.
    void SetTracks(QHash<int, media::ImageTrack> tracks) { tracks_ = std::move(tracks); }

    void Start(const QList<Request> &requests) override;
    Result Take(int index, const std::function<bool()> &keepWaiting) override;
    void Redo(int index) override;
    void Release(int index) override;
    qint64 AudioMsDone() const override;
    void Stop() override;

    int Threads() const { return threads_; }
    // The audio made so far of the listed source `index`: how far its conversion came.
    qint64 AudioMsDone(int index) const;
    // The private folder while the pool works, empty before Start() and after Stop().
    QString TempPath() const;

private:
    enum class State { Pending, Running, Done, Failed, Cancelled, Released };
    struct Job {
        int index = 0;
        QByteArray source, out;
        QString title;
        State state = State::Pending;
        media::ConvertResult result;
        qint64 bytes = 0; // of the finished file, while it waits
        std::atomic<qint64> msDone{0};
        std::atomic<bool> abandon{false};
    };

    void Work();
    media::ConvertResult Make(Job &job, const std::function<bool(qint64)> &progress);
    Job *NextJob();       // under mutex_
    Job *Find(int index); // under mutex_
    qsizetype Position(const Job *job) const;

    const media::ConvertOptions options_;
    const QList<QString> titles_;
    QHash<int, media::ImageTrack> tracks_;
    const int threads_;
    const int aheadFiles_;
    const qint64 aheadBytes_;
    const QString tempParent_;
    std::shared_ptr<Leveler> leveler_;

    mutable std::mutex mutex_;
    std::condition_variable work_; // a job may start, or stop
    std::condition_variable done_; // a job ended
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<std::thread> workers_;
    std::unique_ptr<QTemporaryDir> temp_;
    qsizetype cursor_ = 0; // the position the writer takes next
    qint64 held_ = 0;      // bytes of finished files waiting
    std::atomic<bool> stop_{false};
};

} // namespace convert
