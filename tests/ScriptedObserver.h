#pragma once
// The observer every test that runs the copy or the session uses: it answers the session's and
// the engine's questions from a script, keeps what it was asked and told, and cancels when the
// test says.
//
// Each list of answers is taken in order; once it runs out, the unscripted answer stands. By
// default (Stop) a question the test did not script stops the run where it shows: a clash or an
// error cancels, low space and files too large for FAT are not accepted, FAT names cancel. GoOn
// goes on past every question: a clash or an error skips the file, low space is accepted, too
// large files are left out, FAT names are made safe. Unasked answers as a run with nobody to
// ask (CopyObserver's own defaults): a clash or an error skips the file, low space and too
// large files are not accepted, FAT names cancel. The session's removals are agreed to only
// when `agreeToRemovals` says so, in every preset.
#include "engine/CopyObserver.h"

#include <QList>
#include <QStringList>

#include <functional>

class ScriptedObserver : public CopyObserver {
public:
    enum Unscripted { Stop, GoOn, Unasked };
    explicit ScriptedObserver(Unscripted unscripted = Stop)
    {
        if (unscripted != Stop) {
            unansweredClash = ClashAnswer::Skip;
            unansweredError = ErrorAnswer::Skip;
        }
        if (unscripted == GoOn) {
            lowSpace = fatTooLarge = true;
            fatNames = FatNameAnswer::Rename;
        }
    }

    // The script.
    bool agreeToRemovals = false;
    QList<ClashAnswer> clashAnswers;
    ClashAnswer unansweredClash = ClashAnswer::Cancel;
    QList<ErrorAnswer> errorAnswers;
    ErrorAnswer unansweredError = ErrorAnswer::Cancel;
    bool lowSpace = false, fatTooLarge = false;
    FatNameAnswer fatNames = FatNameAnswer::Cancel;
    int cancelAtCheck = -1; // cancel on this call of CancelRequested (1-based)
    // Cancels from the first report it returns true for on.
    std::function<bool(const CopyProgress &)> cancelWhen;

    // What it was asked and told.
    QList<UpdateQuestion> updates;
    QList<ClashQuestion> clashes;
    QList<ErrorQuestion> errors;
    QList<CopyProgress> progress;
    int fatQuestions = 0, spaceQuestions = 0;
    int checks = 0; // calls of CancelRequested
    bool cancelled = false;

    // Hooks into the run, called on the engine's thread.
    std::function<void()> onCopyingStarts; // at each report on the first file
    std::function<void()> onError;         // before an error is answered
    std::function<void(int)> onCheck;      // with the number of the check, before each block

    // The texts of the errors asked about.
    QStringList ErrorTexts() const
    {
        QStringList texts;
        for (const ErrorQuestion &q : errors)
            texts.append(q.text);
        return texts;
    }

    bool AskUpdate(const UpdateQuestion &q) override
    {
        updates.append(q);
        return agreeToRemovals || !q.NeedsConsent();
    }
    void Progress(const CopyProgress &p) override
    {
        progress.append(p);
        if (cancelWhen && cancelWhen(p))
            cancelled = true;
        if (p.phase == CopyProgress::Copying && p.fileIndex == 0 && onCopyingStarts)
            onCopyingStarts();
    }
    bool CancelRequested() override
    {
        ++checks;
        if (onCheck)
            onCheck(checks);
        return cancelled || checks == cancelAtCheck;
    }
    ClashAnswer AskClash(const ClashQuestion &q) override
    {
        clashes.append(q);
        return clashAnswers.isEmpty() ? unansweredClash : clashAnswers.takeFirst();
    }
    ErrorAnswer AskError(const ErrorQuestion &q) override
    {
        errors.append(q);
        if (onError)
            onError();
        return errorAnswers.isEmpty() ? unansweredError : errorAnswers.takeFirst();
    }
    bool AskLowSpace(const SpaceQuestion &) override { return ++spaceQuestions, lowSpace; }
    bool AskFatTooLarge(const QList<QByteArray> &) override { return ++fatQuestions, fatTooLarge; }
    FatNameAnswer AskFatNames(const QList<QByteArray> &) override
    {
        return ++fatQuestions, fatNames;
    }
};
