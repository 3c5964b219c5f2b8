#pragma once
// One copy of a playlist into a folder, as both front ends run it: the playlist, the folder and
// the options as one value; then the plan (the folder's record and the conversion probes: the
// part that reads the disks), its question through the observer, the work through the one
// gate of every act, and the result: the lines to show and the exit status. The window and
// the console differ only in how they ask and show.
#include "convert/ConversionStep.h"
#include "engine/ActGate.h"
#include "engine/CopyEngine.h"
#include "engine/CopyText.h"
#include "playlist/PlaylistCopy.h"
#include "playlist/PlaylistEntry.h"
#include "session/DeviceCheck.h"
#include "update/FolderPlan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class FolderLock;

// How far a plan has come, and its cancel, shared with the thread that shows it.
struct PlanControl {
    std::atomic<qsizetype> found{0};
    std::atomic<qsizetype> checked{0};
    std::atomic<bool> cancel{false};
    // True while the plan waits for another run to finish with the folder (WaitText).
    std::atomic<bool> waiting{false};
};

// How a session waits for its folder while another run writes into it.
struct FolderWait {
    bool wait = true;                // false: Busy at once
    std::function<bool()> cancelled; // asked while it waits; true ends the wait
    std::function<void()> waiting;   // called once, when the wait begins
};
// The folder is the session's (or cannot be locked here and is taken without a lock), another
// run holds it and the session was not to wait, or the wait was cancelled.
enum class FolderTurn { Taken, Busy, Cancelled };

struct CopySessionRequest {
    PlaylistEntries entries; // as the reader gave them
    QByteArray playlistFile;
    bool damaged = false; // the playlist was read only up to a fault: nothing is removed
    QByteArray folder;
    PlaylistCopyOptions options; // numbering, the playlist beside the copies, an update
    // How the files are converted; none (or one that converts nothing): copied as they are.
    std::shared_ptr<ConversionStep> conversion;
};

// The work as the engine takes it, whole: what the session decided.
struct CopyWork {
    QByteArray folder;
    QList<QByteArray> sources;
    CopyOptions options;
};
// How the work is done: CopyFiles, or the window's request to the shell's file operation.
using EngineStep = std::function<CopyReport(const CopyWork &, CopyObserver &)>;

struct RunChoices {
    CopyOptions base;    // the policies: clashes, the questions before the start
    bool dryRun = false; // the plan's acts skipped at the gate, and shown
    ReportForm form = ReportForm::Console;
    EngineStep engine; // none: CopyFiles
};

struct CopySessionResult {
    // Why the copy did not start (names that the playlist's form cannot hold); nothing changed.
    QString problem;
    // What to show: the dry run's acts, or what the work did (in the form asked for).
    QList<ReportLine> lines;
    // 0: every listed file is in the folder; 1: a failure, a missing file, a damaged list;
    // 3: cancelled, or nothing changed because the consent was not given.
    int exitStatus = 0;
    std::optional<CopyReport> report; // when the work ran
    QList<FolderAct> acts;            // at the gate: skipped in a dry run, done in a run
};

class CopySession {
public:
    explicit CopySession(CopySessionRequest request);
    ~CopySession();

    // Why a copy of `request` must not start (a playlist form that cannot hold a name),
    // whatever its folder; empty when it may.
    static QString Problem(const CopySessionRequest &request);
    const CopySessionRequest &Request() const { return request_; }

    // Takes the folder for this session alone, until the session ends: one run at a time
    // surveys a folder and writes into it, so that none writes its record over another's.
    // Plan takes it, waiting, when it has not been taken yet.
    FolderTurn TakeFolder(const FolderWait &wait = {});
    // «Папку «…» обновляет другая копия программы; ждём…»
    QString WaitText() const;

    // Probes the converted entries and plans the folder. Reads the disks, so the window runs
    // it on a worker beside its event loop; everything below needs it done. With a control,
    // `found` is the present entries, `checked` those looked at so far, `waiting` is set while
    // another run has the folder, and a cancel makes it return false with nothing planned.
    bool Plan(PlanControl *control = nullptr);
    bool Planned() const { return plan_ != nullptr; }
    // Problem for the names that the plan gives (from the tags where asked, in Latin letters,
    // numbered): the names the copy writes.
    // A device whose limits the copy cannot keep stops it too (DeviceCheck).
    QString PlannedProblem() const;

    // «скопировать 3 (1,2 МБ), переименовать 0, оставить 5, удалить 1 (4,0 МБ)»
    QString Counts() const;
    // What a person should know before the work (a damaged record, changed files).
    // With a device's limits, what they change and what the device will find.
    const QStringList &Notes() const { return notes_; }
    // The update removes files: the person (or --yes) has to agree first.
    bool NeedsConsent() const { return plan_->Counts().remove > 0; }
    // «Удалить из папки 2 файла (4,0 МБ)?»
    QString RemovalQuestion() const;
    // What the removals are, for the question: files gone from the list, files made again
    // another way, or both.
    QString RemovalReason() const;
    // The files to be removed, as full paths.
    QList<QByteArray> Removals() const { return plan_->Removals(); }
    // Per removal: made again rather than gone from the list (FolderPlan::RemovalsRemade).
    const QList<bool> &RemovalsRemade() const { return plan_->RemovalsRemade(); }

    // The work as the engine takes it: the sources and, on top of the policies in `base`
    // (clashes, the questions before the start), the names, the copies kept, the removals,
    // the playlist, the record and the conversion.
    const QList<QByteArray> &Sources() const { return plan_->Sources(); }
    CopyOptions Options(CopyOptions base = {}) const;

    // The whole copy: plans when not planned yet (waiting for the folder), asks the plan's
    // question through `observer` (AskUpdate), then does the work with the engine's questions
    // asked through it too, every act passing one gate; or, in a dry run, passes the plan's
    // acts through that gate, skipped.
    CopySessionResult Run(CopyObserver &observer, const RunChoices &choices = {});

private:
    UpdateQuestion Question(bool dryRun) const;
    void Summarize(const CopyReport &report, ReportForm form, CopySessionResult &result) const;

    CopySessionRequest request_;
    std::unique_ptr<FolderLock> lock_; // none where the folder cannot be locked
    bool folderTaken_ = false;
    std::unique_ptr<FolderPlan> plan_;
    DeviceVerdict device_; // of the planned copy, for a device with limits
    QStringList notes_;
    void CheckDeviceLimits();
};
