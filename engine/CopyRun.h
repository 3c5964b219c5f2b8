#pragma once
// One copy operation, private to the engine: CopyFiles makes a CopyRun and calls Run(), which
// goes through the phases below in this order. Each phase keeps its state in a small type of its
// own (after Item and Made below); the run's inputs, the folder, its kind, the items and the
// report are the whole run's.
//
//  1. Open (CopyEngine.cpp, Run): the destination opened and its kind learnt (or taken from the
//     options), the hidden files of a killed run removed. Leaves folder_, kind_.
//  2. Plan the sources (CopyPlan.cpp, Plan): one Item per listed source: its status, its name in
//     the folder, its copy already there (an update's `have`), a duplicate of an earlier entry,
//     or a name that cannot be. Reads the options' sources, names, stats, `have` and `made`;
//     leaves items_, one NotCopied outcome per source in report_.files, targets_.sourceFiles.
//  3. Ask about FAT (CopyPlan.cpp, AskFat): files too large for FAT and names that the folder
//     refuses, asked about once for all. Leaves the items' actions and names.
//  4. Plan the targets (CopyPlan.cpp, PlanTargets; the questions in CopyQuestions.cpp): what the
//     folder holds under each name, copies that stay kept, clashes settled by the policy or the
//     user's answer. Reads the items, the options' removals and own names; leaves each item's
//     action and final name, targets_ (whose each name is), moves_.removals and answers_.
//  5. Pass the gate (CopyActs.cpp, GateActs): each planned write, replace and rename offered
//     to the options' gate (the dry run's and the consent's); one it refuses leaves the file as
//     it is. The removals pass it one by one in RemoveFiles. Leaves the items' actions.
//  6. Plan the moves (CopyMoves.cpp, PlanMoves): which copies in the folder are renamed straight
//     to their names and which go round the staging sub-folder (on FAT and exFAT all of them,
//     for the order). Leaves the items' `direct` and `staged`, fatOrder_.fillGaps.
//  7. Plan the made files (CopyMadeFile.cpp, PlanMadeFiles): the playlist and the record, made
//     from the outcomes the plan promises and planned as one more file each. Leaves made_.
//  8. Check the space (CopyQuestions.cpp, CheckSpace): asked about when the planned bytes do not
//     fit. Reads the items and made_; leaves a refusal in report_, or nothing.
//  9. Copy (CopyWrite.cpp, CopyAll): the changes in their order: the removals first when asked,
//     the copies that move staged (CopyMoves.cpp), the exFAT asides (CopyFatOrder.cpp), the
//     straight renames, then each listed file written, made by the maker or put in place, with
//     its questions; the journal before the first change and as files complete
//     (CopyJournal.cpp), the FAT gaps filled before what comes in (CopyFatOrder.cpp); then the
//     staged copies left and the removals. Leaves report_.files and report_.removals as far as
//     they were done, copying_, progress_, journal_, fatOrder_, moves_.
// 10. Settle the outcomes (CopyEngine.cpp, SettleOutcomes): what became of the files that were
//     not written (kept, duplicates, skipped, failed). Reads the items; completes report_.files.
// 11. Write the made files (CopyMadeFile.cpp, WriteMadeFiles): the journal's room given back,
//     the playlist and the record made again from the run's outcomes and written (the record
//     after a cancel too); the placeholders and the staging folder removed. Leaves
//     report_.madeFile and report_.record.
// 12. Flush (CopyEngine.cpp, Run): the folder synced when anything changed, and the run's
//     result decided. Leaves report_, which Run returns.
#include "engine/CopyEngine.h"
#include "engine/WorkEstimate.h"
#include "engine/fs/FileSystem.h"
#include "engine/fs/FileSystemKind.h"
#include "engine/fs/FileWriter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace copyengine {

enum class Action { Write, Replace, Keep, Duplicate, Skip, Fail };

struct Item {
    QByteArray source;
    FileStat st;
    bool statOk = false;
    QByteArray name; // the name in the destination
    Action action = Action::Write;
    QString reason;
    bool named = false; // the caller gave the name: it is fitted to the file system's limit
    int first = -1;     // for a Duplicate: the item that copies it
    // Its copy already in the folder: renamed to `name` (move) or kept as it is.
    QByteArray have;
    FileStat haveSt;
    bool move = false;
    QByteArray staged;                // where the move waits in between
    bool targetFree = false;          // nothing had its name when the plan was made
    bool direct = false;              // renamed straight to its name, not through staging
    std::optional<FileStat> existing; // what the folder held under `name` when planned
    bool made = false; // written from the maker's file: `size` is the maker's estimate
    qint64 size = 0;   // the bytes it writes
    qint64 durationMs = 0;
};

// What a file ends as when its action writes nothing; nullopt for Write and Replace, whose
// result only the write can tell.
inline std::optional<FileResult> UnwrittenResult(Action action)
{
    switch (action) {
    case Action::Keep: return FileResult::Identical;
    case Action::Duplicate: return FileResult::Duplicate;
    case Action::Skip: return FileResult::Skipped;
    case Action::Fail: return FileResult::Failed;
    default: return std::nullopt;
    }
}

// What an existing destination entry or a source looks like to the user.
inline FileFacts Facts(const FileStat &st)
{
    return {st.size, st.mtimeSec, st.symlink, st.mtimeNsec};
}

// A file that the operation makes itself (the playlist of the copies, the folder's record).
struct Made {
    const MadeFile *file = nullptr; // what the caller asked to have made
    Item item;
    QByteArray content;
    QList<FileOutcome> plannedFrom; // the outcomes `content` was made from
    bool planned = false;
};

// --- Each phase's state ---

// The plan of targets (phases 2 to 7): which name in the folder ends as whose. Keys are
// NameKey's, so that two spellings of one name on FAT or Windows are one.
struct TargetPlan {
    QHash<QByteArray, QByteArray> taken;       // name key -> the source that will be there
    QSet<QByteArray> kept;                     // name keys of files left as they are
    QSet<QByteArray> movingAway;               // name keys of copies that move to other names
    QSet<QByteArray> ownKeys;                  // name keys of the program's own files
    QSet<QPair<quint64, quint64>> sourceFiles; // the listed sources, by device and inode
};

// The answers that hold for the rest of the run, from the policies or the user.
struct Answers {
    std::optional<ClashAnswer> clashAll; // «for all» of a clash
    bool skipAllErrors = false;
    bool cancelled = false;
};

// An update's moves and removals (CopyMoves.cpp): the staging sub-folder, and which of the
// files the caller wants removed are done.
struct Moves {
    bool staging = false;            // the staging sub-folder was made
    QHash<QByteArray, int> removals; // name key -> index in options_.remove
    QSet<int> removed;               // removals already done (replaced or removed)
};

// The order of entries on FAT and exFAT (CopyFatOrder.cpp).
struct FatOrder {
    bool fillGaps = false;          // FAT: gaps filled so that new entries come after
    bool gapsFailed = false;        // a placeholder could not be made: given up
    QList<QByteArray> placeholders; // made by FillGaps, removed at the end
    int placeholderNumber = 0;
    QByteArray playlistAside; // exFAT: where the playlist waits while the files come back
    QHash<int, QByteArray> replacedAside; // exFAT: item -> where its old copy waits
};

// The journal (CopyJournal.cpp): the record written before the first change and as files
// complete, with room kept after it for the made files.
struct Journal {
    bool prepared = false; // the journal and the room were taken before a change
    qint64 textSize = -1;  // the journal's length before its room, while it holds it
    FileStat written;      // the journal as written, so that no other record is cut
    bool wrote = false;    // a journal was written by this run
    qint64 lastMs = 0;     // how long its last write took
    QElapsedTimer since;
};

// The copying (CopyWrite.cpp): the writer and what the end of the run needs to know of it.
struct Copying {
    std::unique_ptr<FileWriter> writer;
    std::function<void(qint64)> writeBehind; // told of the bytes of each file written
    bool uncancellable = false; // the record is being written: a cancel does not stop it
    bool changed = false;       // something in the folder changed: it needs a sync
};

// What the progress reports count (Emit).
struct Progress {
    int fileIndex = 0, fileCount = 0;
    qint64 bytesBefore = 0, bytesTotal = 0;
    qint64 audioTotal = 0;
    qint64 audioBefore = 0;               // of the made files done with
    qint64 lastAudioMs = 0, makingMs = 0; // the maker's audio, and when it last grew
    WorkEstimate estimate;
    QElapsedTimer sinceStart, sinceEmit, sinceMaker;
};

// The made files (CopyMadeFile.cpp), planned after the listed files and written after them.
struct MadeFiles {
    Made playlist, record;
};

class CopyRun {
public:
    CopyRun(const QList<QByteArray> &sources, const QByteArray &destination, CopyObserver &observer,
            const CopyOptions &options)
        : sources_(sources), destination_(destination), observer_(observer), options_(options)
    {
    }

    CopyReport Run();

private:
    // 2, 3. The sources and the FAT questions (CopyPlan.cpp).
    bool Plan();
    bool AskFat();
    // 4. The targets (CopyPlan.cpp). What the folder holds under an item's name, for
    // PlanTargets; looked false: not looked at.
    struct Look {
        bool looked = false;
        int err = 0;
        FileStat st;
    };
    std::vector<Look> LookAtTargets() const;
    bool PlanTargets();
    bool SameNameOtherwise(int index, const QByteArray &key) const;
    bool Identical(const FileStat &src, const FileStat &dst) const;
    bool ClearedByPlan(const QByteArray &key, const FileStat &dst, Item &item); // CopyMoves.cpp
    // 5. Each planned act of the listed files through the gate, before anything changes: one
    // it skips leaves the file as it is (CopyActs.cpp).
    void GateActs();
    bool Gated(const FolderAct &act);
    // 4, 8. The plan's questions (CopyQuestions.cpp).
    bool Settle(Item &item, const ClashQuestion &question, bool targetIsSource);
    QByteArray FreeName(const Item &item) const;
    bool CheckSpace();
    // 6, 9. An update's moves and removals around the listed files (CopyMoves.cpp).
    void PlanMoves();
    bool ChangesFolder() const;
    void StageMoves();
    bool PlaceMove(Item &item, FileOutcome &out);
    void PlaceLeftMoves();
    void PlaceDirectMoves();
    void RemoveFiles();
    void NoteReplaced(const QByteArray &name);
    void NoteInFolder(FileOutcome &out, const QByteArray &name);
    // 7, 11. The made files (CopyMadeFile.cpp): planned after the listed files, written after
    // them.
    QList<FileOutcome> PlannedOutcomes() const;
    bool PlanMadeFiles();
    bool PlanMadeFile(Made &made, std::optional<FileOutcome> &outcome,
                      const QList<FileOutcome> &planned);
    void WriteMadeFiles(bool listed);
    void WriteMadeFile(Made &made, std::optional<FileOutcome> &outcome,
                       const QList<FileOutcome> &files);
    bool IsProtected(const FileStat &dst) const;
    // 9. The copying (CopyWrite.cpp).
    void CopyAll();
    bool CopyOne(Item &item, FileOutcome &out, const QByteArray &from,
                 const QByteArray *content = nullptr, qint64 size = -1);
    // A file the maker makes: taken from it, then written as any copy.
    void StartMaker();
    bool CopyFromMaker(int index, Item &item, FileOutcome &out);
    bool GiveUp(ErrorAnswer answer, FileOutcome &out, const QString &text);
    // 9. The journal (CopyJournal.cpp).
    void BeforeFirstChange();
    void WriteJournal();
    void WriteJournalOf(const QList<FileOutcome> &outcomes);
    void JournalProgress(bool made);
    qint64 RoomForMadeFiles() const;
    void ReleaseRoom();
    // 9, 11. On FAT, nothing between the list's files and the playlist after them; on exFAT,
    // the playlist and the program's own copies aside meanwhile (CopyFatOrder.cpp).
    bool Stands(const QByteArray &name) const;
    int LastStanding(const QList<QByteArray> &names, const QByteArray &except) const;
    bool StandsLast(const QByteArray &name) const;
    void FillGaps();
    void PutAfterOthers(Item &item, const QByteArray &staged);
    void PutWrittenAfterOthers(Item &item, FileOutcome &out, int index);
    void PlaylistAfterOthers(Made &made, bool same, QByteArray &aside);
    void RemovePlaceholders();
    void SetPlaylistAside();
    void SetReplacedAside();
    void PutReplacedBack(int index, bool written);
    void PutPlaylistBack(bool written);
    // 10. The outcomes of the files not written (CopyEngine.cpp).
    void SettleOutcomes();
    // Used by every phase.
    QByteArray Key(const QByteArray &name) const;
    QByteArray Target(const QByteArray &name) const;
    // `making`: the file is being made (converted) for the writer, not yet written.
    void Emit(CopyProgress::Phase phase, const QByteArray &file, qint64 fileDone, bool force,
              bool making = false);

    // The whole run's.
    const QList<QByteArray> &sources_;
    QByteArray destination_;
    CopyObserver &observer_;
    CopyOptions options_;
    CopyReport report_;
    QList<Item> items_;
    std::unique_ptr<Folder> folder_;
    FileSystemKind kind_ = FileSystemKind::Ordinary;
    // Each phase's.
    TargetPlan targets_;
    Answers answers_;
    Moves moves_;
    MadeFiles made_;
    Copying copying_;
    Progress progress_;
    Journal journal_;
    FatOrder fatOrder_;
};

} // namespace copyengine
