#pragma once
// What a copy of a playlist into a folder is asked to do: the list, the folder, how each entry
// is written. The survey (FolderSurvey) reads the disks for it and the plan (FolderPlan) decides
// from it and the survey.
#include "playlist/PlaylistCopy.h"
#include "playlist/PlaylistEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

// What the conversion measured of the sources during a run, by the source's path, for the
// record written at its end; filled from the conversion's threads.
class SourceMeasures {
public:
    void Set(const QByteArray &source, const QByteArray &measure)
    {
        std::lock_guard lock(mutex_);
        bySource_.insert(source, measure);
    }
    QByteArray Get(const QByteArray &source) const
    {
        std::lock_guard lock(mutex_);
        return bySource_.value(source);
    }

private:
    mutable std::mutex mutex_;
    QHash<QByteArray, QByteArray> bySource_;
};

struct FolderPlanRequest {
    PlaylistEntries entries;
    QByteArray playlistFile;
    PlaylistCopyOptions options;
    // An update makes the folder match the list; a plain copy only adds to it.
    bool update = false;
    // The playlist was read only up to a fault: nothing is removed.
    bool damaged = false;
    QByteArray folder;
    // Per entry: written converted (named .mp3) instead of copied; empty: none is. `settings`
    // names how, so that a converted file made the same way is kept on a re-run.
    QList<bool> convert;
    QByteArray settings;
    QList<qint64> lengthsMs; // per entry: a converted file's length as probed, for the playlist
    EntryNaming naming;      // names and titles from the files' tags, where they were read
    std::shared_ptr<SourceMeasures> measures; // kept in the record with each file; may be null
    // A window's survey: the present entries looked at so far, and a cancel (the plan is then
    // not to be used). Null: none.
    std::atomic<qsizetype> *checked = nullptr;
    const std::atomic<bool> *cancel = nullptr;
    QList<qint64> madeSizes = {}; // per entry: the bytes a made file will take, or -1
    // Per entry, where one differs from `settings` (an album leveled as one names its tracks).
    QList<QByteArray> entrySettings = {};
    QStringList notes = {}; // what the conversion's probes found a person should know

    // How entry i is written: empty for a copy, the conversion's settings otherwise.
    QByteArray How(qsizetype i) const
    {
        if (i >= convert.size() || !convert[i])
            return {};
        return i < entrySettings.size() && !entrySettings[i].isEmpty() ? entrySettings[i]
                                                                       : settings;
    }
};
