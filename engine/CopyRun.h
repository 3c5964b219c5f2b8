#pragma once
// The state of one copy operation, shared by its two halves: CopyPlan.cpp decides what happens
// to each file before anything is written, CopyEngine.cpp writes them. Private to the engine.
#include "engine/CopyEngine.h"
#include "engine/FileSystemKind.h"
#include "engine/WorkEstimate.h"
#include "engine/fs/FileSystem.h"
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

class CopyRun {
public:
    CopyRun(const QList<QByteArray> &sources, const QByteArray &destination, CopyObserver &observer,
            const CopyOptions &options)
        : sources_(sources), destination_(destination), observer_(observer), options_(options)
    {
    }

    CopyReport Run();

private:
    bool Plan();
    bool AskFat();
    // What the folder holds under an item's name, for PlanTargets; looked false: not looked at.
    struct Look {
        bool looked = false;
        int err = 0;
        FileStat st;
    };
    std::vector<Look> LookAtTargets() const;
    bool PlanTargets();
    bool CheckSpace();
    void CopyAll();
    bool CopyOne(Item &item, FileOutcome &out, const QByteArray &from,
                 const QByteArray *content = nullptr, qint64 size = -1);
    // A file the maker makes: taken from it, then written as any copy.
    void StartMaker();
    bool CopyFromMaker(int index, Item &item, FileOutcome &out);
    bool Settle(Item &item, const ClashQuestion &question, bool targetIsSource);
    bool SameNameOtherwise(int index, const QByteArray &key) const;
    bool Identical(const FileStat &src, const FileStat &dst) const;
    // An update's steps around the listed files (CopyMoves.cpp).
    void PlanMoves();
    // Each planned act of the listed files through the gate, before anything changes: one it
    // skips leaves the file as it is (CopyActs.cpp).
    void GateActs();
    bool Gated(const FolderAct &act);
    bool ClearedByPlan(const QByteArray &key, const FileStat &dst, Item &item);
    void BeforeFirstChange();
    void WriteJournal();
    void WriteJournalOf(const QList<FileOutcome> &outcomes);
    void JournalProgress(bool made);
    qint64 RoomForMadeFiles() const;
    void ReleaseRoom();
    void StageMoves();
    bool PlaceMove(Item &item, FileOutcome &out);
    void PlaceLeftMoves();
    void PlaceDirectMoves();
    void RemoveFiles();
    bool ChangesFolder() const;
    // On FAT, nothing between the list's files and the playlist after them (CopyMoves.cpp).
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
    void NoteInFolder(FileOutcome &out, const QByteArray &name);
    QByteArray Key(const QByteArray &name) const;
    QByteArray FreeName(const Item &item) const;
    void SettleOutcomes();
    // The made file (CopyMadeFile.cpp): planned after the listed files, written after them.
    QList<FileOutcome> PlannedOutcomes() const;
    bool PlanMadeFiles();
    bool PlanMadeFile(Made &made, std::optional<FileOutcome> &outcome,
                      const QList<FileOutcome> &planned);
    void WriteMadeFiles(bool listed);
    void WriteMadeFile(Made &made, std::optional<FileOutcome> &outcome,
                       const QList<FileOutcome> &files);
    bool IsProtected(const FileStat &dst) const;
    QByteArray Target(const QByteArray &name) const;
    // `making`: the file is being made (converted) for the writer, not yet written.
    void Emit(CopyProgress::Phase phase, const QByteArray &file, qint64 fileDone, bool force,
              bool making = false);

    const QList<QByteArray> &sources_;
    QByteArray destination_;
    CopyObserver &observer_;
    CopyOptions options_;
    CopyReport report_;
    QList<Item> items_;
    std::unique_ptr<Folder> folder_;
    FileSystemKind kind_ = FileSystemKind::Ordinary;
    QHash<QByteArray, QByteArray> taken_; // name key -> the source that will be there
    QSet<QByteArray> kept_;               // name keys of files left as they are
    QSet<QByteArray> movingAway_;         // name keys of copies that move to other names
    QHash<QByteArray, int> removals_;     // name key -> index in options_.remove
    QSet<int> removed_;                   // removals already done (replaced or removed)
    QSet<QByteArray> ownKeys_;
    bool staging_ = false;           // the staging sub-folder was made
    bool fillGaps_ = false;          // FAT: gaps filled so that new entries come after
    bool gapsFailed_ = false;        // a placeholder could not be made: given up
    QList<QByteArray> placeholders_; // made by FillGaps, removed at the end
    QByteArray playlistAside_;       // exFAT: where the playlist waits while the files come back
    QHash<int, QByteArray> replacedAside_; // exFAT: item -> where its old copy waits
    int placeholderNumber_ = 0;
    bool prepared_ = false;   // the journal and the room were taken before a change
    qint64 journalText_ = -1; // the journal's length before its room, while it holds it
    FileStat journal_;        // the journal as written, so that no other record is cut
    bool journaled_ = false;  // a journal was written by this run
    qint64 journalMs_ = 0;    // how long its last write took
    QElapsedTimer sinceJournal_;
    bool uncancellable_ = false; // the record is being written: a cancel does not stop it
    std::unique_ptr<FileWriter> writer_;
    std::function<void(qint64)> writeBehind_; // told of the bytes of each file written
    Made playlist_, record_;
    bool changed_ = false; // something in the folder changed: it needs a sync
    QSet<QPair<quint64, quint64>> sourceFiles_;
    std::optional<ClashAnswer> clashAll_;
    bool skipAllErrors_ = false;
    bool cancelled_ = false;
    int fileIndex_ = 0, fileCount_ = 0;
    qint64 bytesBefore_ = 0, bytesTotal_ = 0;
    qint64 audioTotal_ = 0;
    qint64 audioBefore_ = 0;                // of the made files done with
    qint64 lastAudioMs_ = 0, makingMs_ = 0; // the maker's audio, and when it last grew
    WorkEstimate estimate_;
    QElapsedTimer sinceStart_, sinceEmit_, sinceMaker_;
};

} // namespace copyengine
