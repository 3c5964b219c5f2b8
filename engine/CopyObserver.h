#pragma once
// What the copy engine tells and asks while it works. The engine calls it on its own thread;
// an implementation that shows dialogs forwards each call to the user-interface thread.
// The defaults are those of a run with nobody to ask: errors skip the file.
#include "engine/CopyTypes.h"

class CopyObserver {
public:
    virtual ~CopyObserver() = default;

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
