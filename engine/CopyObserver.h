#pragma once
// What a copy tells and asks: the session's question before the work (on the thread that runs
// the session), then the engine's while it works (on its own thread; an implementation that
// shows dialogs forwards each call to the user-interface thread). One interface, answered by a
// widget side and a console side. The defaults are those of a run with nobody to ask: errors
// skip the file, and nothing is removed.
#include "engine/CopyTypes.h"

#include <QStringList>

// Before the work of a copy into a folder, or instead of it in a dry run: what the plan will
// do, what a person should know, and the removals to agree to.
struct UpdateQuestion {
    QString counts; // «скопировать 3 (1,2 МБ), переименовать 0, оставить 5, удалить 1 (4,0 МБ)»
    bool update = false;        // the folder is made to match the list
    bool dryRun = false;        // only shown: nothing is done, nothing to agree to
    bool removeFirst = false;   // the removals come before the copies, for their room
    QStringList notes;          // a damaged record, changed files, why nothing is removed
    QList<QByteArray> removals; // full paths; empty: nothing to agree to
    QList<bool> remade;         // per removal: made again another way, not gone from the list
    QString question;           // «Удалить из папки 2 файла (4,0 МБ)?»
    QString reason;             // what the removals are
    bool NeedsConsent() const { return !dryRun && !removals.isEmpty(); }
};

class CopyObserver {
public:
    virtual ~CopyObserver() = default;

    // Asked once the plan is made, before anything changes, where there is something to say or
    // to agree to (an update, notes, a dry run). True goes on; with removals, it is the
    // consent to exactly those.
    virtual bool AskUpdate(const UpdateQuestion &q) { return !q.NeedsConsent(); }

    // At most every 150 ms while copying, and once when each phase begins.
    virtual void Progress(const CopyProgress &) {}
    // Checked between blocks of at most a MiB: true stops the copy as soon as it can.
    virtual bool CancelRequested() { return false; }

    // Asked only under ClashPolicy::Ask.
    virtual ClashAnswer AskClash(const ClashQuestion &) { return ClashAnswer::Skip; }
    virtual ErrorAnswer AskError(const ErrorQuestion &) { return ErrorAnswer::Skip; }
    // Asked only under PreStartPolicy::Ask; true means "go on".
    virtual bool AskLowSpace(const SpaceQuestion &) { return false; }
    // The files larger than plain FAT can hold: true skips them and goes on.
    virtual bool AskFatTooLarge(const QList<QByteArray> &) { return false; }
    virtual FatNameAnswer AskFatNames(const QList<QByteArray> &) { return FatNameAnswer::Cancel; }
    // The same with the file system named (FAT or exFAT), for the question's words; the
    // engine asks this one.
    virtual FatNameAnswer AskFatNamesOn(const QList<QByteArray> &files, FileSystemKind)
    {
        return AskFatNames(files);
    }
};
