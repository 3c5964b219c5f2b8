#pragma once
// Makes, for some listed sources, the file that the copy writes in their place (an MP3
// converted from a FLAC file, say). The engine knows nothing of how: it tells the maker which
// files it will ask for, in the order it will ask, then takes each finished local file in turn
// and writes it into the folder as it writes any copy. Making may run ahead of the writer on
// other threads; the engine itself calls the maker from its one thread.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class SourceMaker {
public:
    // A listed source to be made: its index in the list and its path.
    struct Request {
        int index = 0;
        QByteArray source;
    };
    struct Result {
        enum Status { Done, Failed, Cancelled } status = Failed;
        QByteArray path;        // Done: the finished file, local, until Release()
        QString reason;         // Failed: the Russian reason, without the file name
        qint64 durationMs = -1; // Done: the length of the audio it holds
    };

    virtual ~SourceMaker() = default;

    // The files the engine will take, in that order. Called once per copy operation.
    virtual void Start(const QList<Request> &requests) = 0;
    // The made file of `index`, waiting until it is ready. `keepWaiting` is called every few
    // tens of milliseconds while it waits; false gives Cancelled at once.
    virtual Result Take(int index, const std::function<bool()> &keepWaiting) = 0;
    // Makes `index` again after it failed (the user's "retry"); Take() then waits for it.
    virtual void Redo(int index) = 0;
    // The engine is done with `index` (written, skipped or failed): its file may go.
    virtual void Release(int index) = 0;
    // The milliseconds of audio made so far, over every file, for the time left.
    virtual qint64 AudioMsDone() const = 0;
    // Stops all making within a moment and removes every file not yet released. The engine
    // calls it when its copy ends, however it ends.
    virtual void Stop() = 0;
};

// What the caller knows of a listed source that the maker makes, in CopyOptions::made.
struct MadeSource {
    bool made = false;       // written from the maker's file instead of the source
    qint64 sizeEstimate = 0; // the bytes it will have, for the free space and the progress
    qint64 durationMs = 0;   // the audio it holds, for the time left
};
