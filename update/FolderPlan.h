#pragma once
// What a copy of a playlist into a folder will do there, worked out before anything changes,
// from the playlist, the folder and the folder's record: which files are copied, which copies
// already there are kept or renamed to their new place, and (for an update) which of the
// program's own files left the list and are removed. One plan serves the dry run, the
// question before removing anything and the work, which the copy engine does from it.
#include "engine/CopyEngine.h"
#include "playlist/PlaylistCopy.h"
#include "update/FolderRecord.h"
#include "update/FolderSurvey.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

class FolderPlan {
public:
    // Surveys the folder for the request (SurveyFolder), then plans from what it found.
    explicit FolderPlan(FolderPlanRequest request);
    // Plans from a survey alone, without looking at any disk. A folder that could not be
    // opened gives a plain copy, and the engine then says why it cannot copy there.
    FolderPlan(FolderPlanRequest request, FolderSurvey survey);
    ~FolderPlan();
    FolderPlan(const FolderPlan &) = delete;
    FolderPlan &operator=(const FolderPlan &) = delete;

    // What the record holds of listed source j as it is now (its loudness), or empty.
    QByteArray RecordedMeasure(qsizetype j) const;
    // Whether listed source j is written converted.
    bool Converted(qsizetype j) const { return !SettingsOf(j).isEmpty(); }
    // The names and the written playlist, for the listed entries.
    const PlaylistCopy &Copy() const { return *copy_; }

    // The request to the engine: one source per listed entry, its name, the copies already
    // there, the removals, the program's own names, the playlist and the record.
    const QList<QByteArray> &Sources() const { return sources_; }
    CopyOptions Options(CopyOptions base) const;

    struct Counts {
        int copy = 0, rename = 0, keep = 0, remove = 0;
        qint64 copyBytes = 0, freedBytes = 0;
    };
    const Counts &Plan() const { return counts_; }
    bool RemoveFirst() const { return removeFirst_; }
    // One act per file to be copied, renamed or removed: what the engine's gate is to see.
    QList<FolderAct> Acts() const;
    // One line per act, for a dry run (ActText).
    QStringList Lines() const;
    // The files to be removed, as full paths.
    QList<QByteArray> Removals() const;
    // Per removal: its source is still listed, and the file is made again another way (another
    // conversion or leveling) rather than gone from the list.
    const QList<bool> &RemovalsRemade() const { return remade_; }
    // What a person should know before the work: a damaged record, files left because they
    // changed since they were written, why nothing is removed.
    const QStringList &Notes() const { return notes_; }

    // The record's text after a run, from its outcomes (the listed files, then the playlist's).
    std::optional<QByteArray> RecordText(const QList<FileOutcome> &files) const;
    // The record written before anything changes, from the planned outcomes.
    std::optional<QByteArray> JournalText(const QList<FileOutcome> &files) const;
    // The record's text `content` just before it replaces the record in the folder, with the
    // lines that another program added to that record since the survey read it.
    QByteArray RefreshRecord(const QByteArray &content) const;

private:
    struct Located;
    void TakeRecord();
    void Locate();
    void Match();
    void NameApart();
    void PlanRemovals();
    QByteArray Target(const QByteArray &name) const;
    QByteArray NameOf(qsizetype j) const;
    QByteArray ListedName(qsizetype j) const;
    QByteArray SettingsOf(qsizetype j) const;
    QByteArray SourceIdOf(qsizetype j) const;
    void ReadSourceIds(const QList<FileOutcome> &files) const;
    int MatchRenamed(qsizetype j, const QByteArray &how, const std::vector<char> &used) const;
    // `name`: the outcome's name in the folder (NameInFolder).
    RecordedFile Entry(qsizetype j, const FileOutcome &out, const QByteArray &name,
                       bool journal) const;
    std::optional<QByteArray> Compose(const QList<FileOutcome> &files, bool journal) const;

    FolderPlanRequest request_;
    FolderSurvey survey_;
    QStringList notes_;
    FileSystemKind kind_ = FileSystemKind::Ordinary;
    QByteArray playlistKey_; // the name the record gives this playlist
    QByteArray identity_;    // what makes a record's playlist this one (PlaylistIdentity)
    // An update of a list none of whose files is there (the library not mounted): every copy
    // stays as it is, under its name, and nothing in the folder is written.
    bool frozen_ = false;
    std::optional<FolderRecord> record_; // none, or it could not be trusted
    bool trusted_ = true;                // the record was valid (or there was none)
    bool mayRemove_ = false;
    std::vector<Located> located_; // one per record entry
    std::vector<bool> ours_;       // per record entry: this playlist's
    std::unique_ptr<PlaylistCopy> copy_;
    QList<QByteArray> sources_;
    QList<FolderCopy> have_;
    QList<int> matched_;          // per listed entry: the record entry it keeps, or -1
    QHash<qsizetype, int> apart_; // listed entries named «name (n)» apart from an earlier one
    QList<qsizetype> listed_;     // per listed entry: its index in the playlist
    QList<FileStat> sourceStats_;
    QList<Removal> removals_;
    QList<bool> remade_; // per removal
    QSet<QByteArray> own_;
    bool removeFirst_ = false;
    Counts counts_;
    QHash<QByteArray, QList<int>> measured_;         // record entries with a measure, by source
    mutable QHash<qsizetype, QByteArray> sourceIds_; // per listed entry, read after the run
    mutable QByteArray written_;  // the record's text as last handed to the engine to write
    mutable bool merged_ = false; // it kept lines that another program wrote meanwhile
};
