/*
 * Runs one playlist copy for both front ends. TakeFolder locks the folder. Plan surveys the folder
 * into plan_, then CheckDeviceLimits rebuilds notes_ and device_ from that plan. Run asks the
 * plan's question through the observer, then does one of two things: in a dry run it passes the
 * plan's acts through a skipping gate, otherwise it hands CopyWork to the engine and turns the
 * report into lines and an exit status. Every method that reads plan_ needs Plan to have returned
 * true first; Run calls Plan itself when nothing is planned yet.
 */
#include "session/CopySession.h"

#include "core/DisplayText.h"
#include "engine/CopyText.h"
#include "engine/fs/FolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>

CopySession::CopySession(CopySessionRequest request) : request_(std::move(request))
{
}
CopySession::~CopySession() = default;

QString CopySession::Problem(const CopySessionRequest &request)
{
    return PlaylistCopy::ProblemOf(request.entries, request.playlistFile, request.options);
}

FolderTurn CopySession::TakeFolder(const FolderWait &wait)
{
    // A second call returns Taken at once, so Plan and a front end may both call this without
    // locking twice.
    if (folderTaken_)
        return FolderTurn::Taken;
    // A wait in the system's own call could not be cancelled: the lock is asked for again
    // every few hundredths of a second, and the cancel looked at in between.
    constexpr auto kRetry = std::chrono::milliseconds(50);
    for (bool told = false;;) {
        int err = 0;
        lock_ = FolderLock::TryTake(request_.folder, err);
        // Any error other than EBUSY ends the loop too, with lock_ left empty.
        if (lock_ || err != EBUSY)
            break; // taken, or not to be had here: the engine says what is wrong with the folder
        if (!wait.wait)
            return FolderTurn::Busy;
        // `told` keeps `waiting` to a single call for the whole wait, however many retries follow.
        if (!told && wait.waiting)
            wait.waiting();
        told = true;
        // The cancel is looked at both before and after the sleep, so a cancel that comes during
        // the sleep ends the wait without one more attempt at the lock.
        if (wait.cancelled && wait.cancelled())
            return FolderTurn::Cancelled;
        std::this_thread::sleep_for(kRetry);
        if (wait.cancelled && wait.cancelled())
            return FolderTurn::Cancelled;
    }
    // Also reached with no lock, and a later call then returns Taken at once.
    folderTaken_ = true;
    return FolderTurn::Taken;
}

QString CopySession::WaitText() const
{
    return QStringLiteral("Папку ") + QuotedName(request_.folder) +
           QStringLiteral(" обновляет другая копия программы; ждём…");
}

bool CopySession::Plan(PlanControl *control)
{
    if (!folderTaken_) {
        // Without a control this FolderWait keeps wait true and has no `cancelled`, so the retries
        // go on until the lock is taken or fails with something other than EBUSY.
        FolderWait wait;
        if (control) {
            wait.cancelled = [control] { return control->cancel.load(); };
            wait.waiting = [control] { control->waiting = true; };
        }
        const FolderTurn turn = TakeFolder(wait);
        // Cleared whatever the turn, so a front end stops showing WaitText even after a cancel.
        if (control)
            control->waiting = false;
        if (turn != FolderTurn::Taken)
            return false;
    }
    FolderPlanRequest plan;
    if (control) {
        // Set before any probing, so the front end has the total that `checked` counts up to.
        control->found = request_.entries.size() - request_.entries.MissingCount();
        plan.checked = &control->checked;
        plan.cancel = &control->cancel;
    }
    // False whenever there is no control, so an uncontrolled Plan never stops at these checks.
    const auto cancelled = [control] { return control && control->cancel.load(); };
    plan.entries = request_.entries;
    plan.playlistFile = request_.playlistFile;
    plan.options = request_.options;
    plan.update = request_.options.Update;
    plan.damaged = request_.damaged;
    plan.folder = request_.folder;
    // The conversion adjusts the plan before the survey, because the survey works from the plan.
    if (request_.conversion)
        request_.conversion->Plan(plan);
    if (cancelled())
        return false;
    FolderSurvey survey = SurveyFolder(plan);
    auto planned = std::make_unique<FolderPlan>(std::move(plan), std::move(survey));
    // plan_ is assigned only after this check. A cancelled Plan leaves Planned() false while the
    // folder stays taken, so the next Plan or Run surveys again without waiting.
    if (cancelled())
        return false;
    plan_ = std::move(planned);
    CheckDeviceLimits();
    return true;
}

// What the device will find on the stick after this copy, against its limits.
void CopySession::CheckDeviceLimits()
{
    notes_ = plan_->Notes();
    device_ = {};
    const DeviceLimits &limits = request_.options.Device;
    if (limits.IsNone())
        return;
    DeviceCopyFacts facts;
    facts.volume = VolumeOf(request_.folder);
    // The whole stick is walked only where its folders are counted.
    if (facts.volume.known && limits.folders > 0)
        facts.onVolume = CountOnVolume(facts.volume.root);
    const PlanCounts &c = plan_->Counts();
    const qsizetype listed = plan_->Names().Listed().size();
    if (limits.playlistEntries > 0 && request_.options.WritePlaylist)
        facts.playlistParts = (listed + limits.playlistEntries - 1) / limits.playlistEntries;
    // When WritePlaylist is set but there is no entry limit, playlistParts keeps its default of 1.
    const qsizetype playlists = request_.options.WritePlaylist ? facts.playlistParts : 0;
    // The folder's record is a file to the device too.
    facts.files = c.copy + c.rename + c.keep + playlists + 1;
    // What is in the folder now and is not the copy's stays, and the device counts it.
    const QDir folder(QFile::decodeName(request_.folder));
    const qsizetype now =
        folder.exists() ? folder.entryList(QDir::Files | QDir::Hidden | QDir::System).size() : 0;
    // The copy's own files now in the folder are subtracted: renamed, kept, removed and playlist
    // files. With 20 files now, 1 renamed, 10 kept, 3 removed and 2 playlist parts, 4 others stay.
    // The result never goes below 0.
    facts.othersInFolder = std::max<qsizetype>(0, now - c.rename - c.keep - c.remove - playlists);
    // The names the limits change: those that differ from the names without them.
    PlaylistCopyOptions free = request_.options;
    free.Device = {};
    const PlaylistCopy unlimited(request_.entries, request_.playlistFile, free);
    const PlaylistCopy limited(request_.entries, request_.playlistFile, request_.options);
    for (qsizetype k = 0; k < limited.TargetNames().size(); ++k)
        if (limited.TargetNames()[k] != unlimited.TargetNames().value(k))
            ++facts.namesChanged;
    device_ = CheckDevice(limits, facts);
    for (const QString &change : device_.changes)
        notes_.append(QStringLiteral("Для устройства: ") + change + QLatin1Char('.'));
    notes_.append(device_.notes);
}

QString CopySession::PlannedProblem() const
{
    // A name problem takes precedence over the device's refusal, and only one of them is returned.
    if (QString problem = plan_->Names().Problem(); !problem.isEmpty())
        return problem;
    return device_.refusal.isEmpty() ? QString()
                                     : device_.refusal + QStringLiteral(" Копирование не начато.");
}

QString CopySession::Counts() const
{
    const PlanCounts &c = plan_->Counts();
    return QStringLiteral("скопировать %1 (%2), переименовать %3, оставить %4, удалить %5 (%6)")
        .arg(c.copy)
        .arg(FormatSize(c.copyBytes))
        .arg(c.rename)
        .arg(c.keep)
        .arg(c.remove)
        .arg(FormatSize(c.freedBytes));
}

QString CopySession::RemovalQuestion() const
{
    return QStringLiteral("Удалить из папки %1 (%2)?")
        .arg(FilesCount(plan_->Counts().remove))
        .arg(FormatSize(plan_->Counts().freedBytes));
}

QString CopySession::RemovalReason() const
{
    const QList<bool> &remade = plan_->RemovalsRemade();
    // With remade {true, false, false}, again is 1 and gone is 2, so the third sentence is used
    // and it gives both counts.
    const qsizetype again = remade.count(true), gone = remade.size() - again;
    const QString goneText = QStringLiteral("которые программа записала в папку для этого списка "
                                            "и которых в нём больше нет, будут удалены");
    const QString againText = QStringLiteral("записанные раньше по-другому (другое преобразование "
                                             "или выравнивание громкости), будут записаны заново, "
                                             "а прежние копии удалены");
    if (again == 0)
        return QStringLiteral("Файлы, ") + goneText + QLatin1Char('.');
    if (gone == 0)
        return QStringLiteral("Файлы списка, ") + againText + QLatin1Char('.');
    return QStringLiteral("Файлы, ") + goneText +
           QStringLiteral(" (%1); файлы списка, ").arg(FilesCount(gone)) + againText +
           QStringLiteral(" (%1).").arg(FilesCount(again));
}

CopyOptions CopySession::Options(CopyOptions base) const
{
    CopyOptions options = plan_->Options(std::move(base));
    // Apply runs after the plan has filled the options, so the conversion works on the names and
    // removals the plan set.
    if (request_.conversion)
        request_.conversion->Apply(*plan_, request_.entries, options);
    return options;
}

UpdateQuestion CopySession::Question(bool dryRun) const
{
    UpdateQuestion q;
    q.counts = Counts();
    q.update = request_.options.Update;
    q.dryRun = dryRun;
    q.removeFirst = plan_->RemoveFirst();
    q.notes = Notes();
    // The removal fields stay empty unless files are to be removed, which keeps a question without
    // removals short.
    if (NeedsConsent()) {
        q.removals = Removals();
        q.remade = RemovalsRemade();
        q.question = RemovalQuestion();
        q.reason = RemovalReason();
    }
    return q;
}

CopySessionResult CopySession::Run(CopyObserver &observer, const RunChoices &choices)
{
    CopySessionResult result;
    // Planned() is tested first, so a plan that a front end already made (with its own control) is
    // used as it is.
    if (!Planned() && !Plan()) {
        result.exitStatus = 3; // the wait for the folder was cancelled: nothing changed
        return result;
    }
    if (result.problem = PlannedProblem(); !result.problem.isEmpty()) {
        result.exitStatus = 1;
        return result;
    }
    const UpdateQuestion question = Question(choices.dryRun);
    // The observer is asked only when there is an update, a dry run, a note or a removal to agree
    // to. Otherwise the work starts without AskUpdate, and a refusal gives status 3.
    if ((question.update || question.dryRun || !question.notes.isEmpty() ||
         question.NeedsConsent()) &&
        !observer.AskUpdate(question)) {
        result.exitStatus = 3;
        return result;
    }
    auto gate =
        std::make_shared<ActGate>(choices.dryRun ? ActGate::Mode::Skip : ActGate::Mode::Act);
    // A dry run calls no engine and builds no CopyWork: report stays empty and exitStatus stays 0.
    if (choices.dryRun) {
        for (const FolderAct &act : plan_->Acts())
            gate->Pass(act);
        result.acts = gate->Skipped();
        for (const FolderAct &act : std::as_const(result.acts))
            result.lines.append({false, nullptr, {}, ActText(act)});
        return result;
    }
    CopyWork work{request_.folder, Sources(), Options(choices.base)};
    // The gate is told to allow exactly the names in options.remove, and only once AskUpdate has
    // agreed to removals.
    if (question.NeedsConsent()) {
        QList<QByteArray> agreed;
        for (const Removal &r : std::as_const(work.options.remove))
            agreed.append(r.name);
        gate->AgreeToRemovals(agreed);
    }
    work.options.gate = gate;
    // The engine step in choices takes precedence; without one, CopyFiles gets the same folder,
    // sources and options.
    result.report = choices.engine ? choices.engine(work, observer)
                                   : CopyFiles(work.sources, work.folder, observer, work.options);
    // The acts the gate let through while the engine worked.
    result.acts = gate->Passed();
    Summarize(*result.report, choices.form, result);
    return result;
}

void CopySession::Summarize(const CopyReport &report, ReportForm form,
                            CopySessionResult &result) const
{
    ReportCounts counts;
    const PlaylistEntries &entries = request_.entries;
    if (form == ReportForm::Console) {
        // Only the console form lists each missing entry, showing its location or, when that is
        // empty, its path. Other forms just take the count.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.Present(i))
                continue;
            ++counts.missing;
            const QByteArray location = entries.Location(i);
            result.lines.append(
                MissingLine(location.isEmpty() ? entries.Path(i).toByteArray() : location));
        }
    } else {
        counts.missing = entries.MissingCount();
    }
    // ReportLines receives the counts with missing already filled in.
    result.lines.append(ReportLines(report, form, request_.folder, &counts));
    if (form == ReportForm::Console)
        result.lines.append({false, nullptr, {}, CountsLine(counts, request_.options.Update)});
    // A cancel gives 3 even when files are missing or failed. Otherwise only an Ok result with
    // nothing missing, nothing failed and an undamaged playlist gives 0.
    if (report.result == CopyResult::Cancelled)
        result.exitStatus = 3;
    else
        // A removal that failed is an error too, though every listed file is in place.
        result.exitStatus = report.result == CopyResult::Ok && counts.missing == 0 &&
                                    counts.failed == 0 && !request_.damaged
                                ? 0
                                : 1;
}
