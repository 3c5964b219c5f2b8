#pragma once
// One run per folder at a time: the system's own exclusive lock on the destination folder,
// held for as long as the object lives and gone with the process that held it (a killed run
// leaves nothing that stays locked). On Linux it is a flock on the folder itself, so nothing is
// added to it; on Windows a hidden lock file in the folder (kFileName) under LockFileEx, which
// the system deletes once no run has it open.
#include <QByteArray>

#include <cstdint>
#include <memory>

class FolderLock {
public:
    // The lock file where the system needs one: never a file of the user's, never copied,
    // listed or removed.
    static constexpr const char *kFileName = ".listhauler.lock";

    // Takes the lock on `folder` without waiting. Null when it is not taken: err is EBUSY while
    // another run holds it; any other error means that this folder cannot be locked here (it
    // cannot be opened, its file system keeps no locks), and the run goes on without one.
    static std::unique_ptr<FolderLock> TryTake(const QByteArray &folder, int &err);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    explicit FolderLock(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

// True for a name of the folder that is the lock's own file.
bool IsFolderLockName(const QByteArray &name);
