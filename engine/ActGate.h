#pragma once
// The one gate that every act changing what a folder holds under a name passes before it is
// done: a listed file written (over a file the plan cleared, or to a free name), a copy
// renamed to its new name, a file removed. The engine asks it before each act; the dry run
// passes the plan's own acts through it and has them all skipped; a removal passes only when
// the person agreed to it. What passed and what was skipped is kept, in order.
#include <QByteArray>
#include <QList>
#include <QSet>

#include <mutex>

struct FolderAct {
    enum Kind { Copy, Replace, Rename, Remove };
    Kind kind = Copy;
    QByteArray name; // in the folder: what the act makes or removes
    QByteArray from; // Copy, Replace: the source's path; Rename: the name it had
    friend bool operator==(const FolderAct &, const FolderAct &) = default;
};

class ActGate {
public:
    enum class Mode { Act, Skip }; // Skip: a dry run, nothing is done
    explicit ActGate(Mode mode = Mode::Act) : mode_(mode) {}

    // The removals (names in the folder) the person agreed to; until called, none is agreed,
    // and every removal is skipped.
    void AgreeToRemovals(const QList<QByteArray> &names);

    // True when `act` is to be done now; either way it is kept, as passed or as skipped.
    bool Pass(const FolderAct &act);

    bool DryRun() const { return mode_ == Mode::Skip; }
    QList<FolderAct> Passed() const;
    QList<FolderAct> Skipped() const;

private:
    const Mode mode_;
    mutable std::mutex mutex_; // the engine asks from its own thread
    QSet<QByteArray> agreed_;
    QList<FolderAct> passed_, skipped_;
};
