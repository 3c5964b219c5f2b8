#pragma once
// What a copy of a playlist into a folder will do there, worked out before anything changes,
// from the request and the survey of the disks alone: which files are copied, which copies
// already there are kept or renamed to their new place, and (for an update) which of the
// program's own files left the list and are removed. One plan serves the dry run, the
// question before removing anything and the work, which the copy engine does from it. The plan
// reads nothing: the survey (FolderSurvey) has read the disks for it, and what the record
// written at the end needs to know of them then is read by SurveyForRecord.
//
// It is decided in three parts, a file each: the matching of the listed entries with the copies
// in the folder (PlanMatch.cpp), the removals (PlanRemovals.cpp) and the record's text
// (PlanRecord.cpp); FolderPlan.cpp holds what ties them and the engine's request.
#include "engine/CopyEngine.h"
#include "playlist/PlaylistCopy.h"
#include "update/FolderPlanRequest.h"
#include "update/FolderRecord.h"
#include "update/FolderSurvey.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// What a plan will do, counted: for the dry run, the question and the summary.
struct PlanCounts {
    int copy = 0, rename = 0, keep = 0, remove = 0;
    qint64 copyBytes = 0, freedBytes = 0;
};

class FolderPlan {
public:
    // Plans from the request and its survey (SurveyFolder) alone. A folder that could not be
    // opened gives a plain copy, and the engine then says why it cannot copy there.
    FolderPlan(FolderPlanRequest request, FolderSurvey survey);
    ~FolderPlan();
    FolderPlan(const FolderPlan &) = delete;
    FolderPlan &operator=(const FolderPlan &) = delete;

    // What the record holds of listed source j as it is now (its loudness), or empty.
    QByteArray RecordedMeasure(qsizetype j) const;
    // Whether listed source j is written converted.
    bool Converted(qsizetype j) const { return !SettingsOf(j).isEmpty(); }
    // The names the listed entries get and the playlist written of them.
    const PlaylistCopy &Names() const { return *copy_; }

    // The request to the engine: one source per listed entry, its name, the copies already
    // there, the removals, the program's own names, the playlist and the record.
    const QList<QByteArray> &Sources() const { return sources_; }
    CopyOptions Options(CopyOptions base) const;

    const PlanCounts &Counts() const { return counts_; }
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

    // What the record at the end of a run needs to know of the disks then, for its outcomes
    // `files`: the ids of the sources it copied, the folder's files it may keep (SurveyForRecord).
    RecordSurveyRequest RecordNeeds(const QList<FileOutcome> &files) const;
    // The record's text after a run, from its outcomes (the listed files, then the playlist's)
    // and what SurveyForRecord found for RecordNeeds.
    std::optional<QByteArray> RecordText(const QList<FileOutcome> &files,
                                         const RecordSurvey &now) const;
    // The record written before anything changes, from the planned outcomes.
    std::optional<QByteArray> JournalText(const QList<FileOutcome> &files) const;

private:
    struct Located;
    // FolderPlan.cpp
    void TakeRecord();
    void Locate();
    QByteArray Target(const QByteArray &name) const;
    QByteArray NameOf(qsizetype j) const;
    QByteArray ListedName(qsizetype j) const;
    QByteArray SettingsOf(qsizetype j) const;
    // PlanMatch.cpp
    void Match();
    void NameApart();
    int MatchRenamed(qsizetype j, const QByteArray &how, const std::vector<char> &used) const;
    // PlanRemovals.cpp
    void PlanRemovals();
    // Record entry k is this playlist's file in the folder, and no listed entry keeps it.
    bool LeftOver(qsizetype k) const;
    std::vector<char> CopiesOfFailedEntries(const QList<FileOutcome> &files) const;
    // PlanRecord.cpp. `name`: the outcome's name in the folder (NameInFolder); `sourceId`: its
    // source's id as read after the run, when it was copied.
    const RecordedFile *SameSource(qsizetype j) const;
    RecordedFile RecordLine(qsizetype j, const FileOutcome &out, const QByteArray &name,
                            bool journal, const QByteArray &sourceId) const;
    std::optional<QByteArray> Compose(const QList<FileOutcome> &files,
                                      const RecordSurvey *now) const;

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
    std::vector<bool> ofThisList_; // per record entry: this playlist's
    std::unique_ptr<PlaylistCopy> copy_;
    QList<QByteArray> sources_;
    QList<FolderCopy> have_;
    QList<int> matched_;          // per listed entry: the record entry it keeps, or -1
    std::vector<char> kept_;      // per record entry: a listed entry keeps it
    QHash<qsizetype, int> apart_; // listed entries named «name (n)» apart from an earlier one
    QList<qsizetype> listed_;     // per listed entry: its index in the playlist
    QList<FileStat> sourceStats_;
    QList<Removal> removals_;
    QList<bool> remade_;        // per removal
    QSet<QByteArray> ownNames_; // the folder's names the engine may replace without a question
    bool removeFirst_ = false;
    PlanCounts counts_;
    QHash<QByteArray, QList<int>> measured_; // record entries with a measure, by source
};
