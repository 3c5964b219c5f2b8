#pragma once
// The fault campaign's tools: running listhauler-cli as a separate process under limits,
// mounting the small file systems the cases need, building fixture files, and checking after
// every run that nothing the user had was lost or damaged. Helpers return a text that says
// what went wrong (empty when all is well) so that each test states its own verdict.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "tests/TestSystem.h" // WriteFile

namespace rel {

// ---- running the console front end ----

struct RunOptions {
    int timeoutMs = 180000;    // generous: the process must end, not end quickly
    qint64 memoryLimitMiB = 0; // 0: no limit; otherwise a hard cap the run must stay under
    bool asNobody = false;     // run as uid/gid 65534 (only when we are root)
    int killAfterMs = -1;      // send killSignal this long after the start (the kill campaign)
    int killSignal = 9;        // SIGKILL; SIGTERM asks the program to cancel
    // Polled every few milliseconds with the process id while the process runs; true sends
    // killSignal at once. It may also act on the world itself (cut a source, kill a mount's
    // process) and answer false.
    std::function<bool(qint64 pid)> killWhen;
    QByteArray workingDir; // empty: the test's own
};

struct RunResult {
    bool started = false;
    bool timedOut = false;
    bool killed = false;     // ended by a signal (ours or another)
    bool signalSent = false; // the kill moment came before the process ended
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
    qint64 pid = 0;
    // One line for a failure message: how it ended and the start of standard error.
    QString describe() const;
};

QString CliPath();
RunResult RunCli(const QStringList &args, const RunOptions &options = {});

// True when this build carries AddressSanitizer, so the address-space cap cannot be used and
// the sanitizer's own resident-memory cap stands in for it.
bool UnderAsan();

// ---- mounts ----

// Why the machine cannot mount what the case needs, or empty when it can.
QString CannotMountTmpfs();
QString CannotMountFat();
// The same for the kind named, "fat" or "tmpfs"; and the case skipped with the reason.
QString CannotMount(const QString &kind);
inline void SkipWithoutMount(const QString &kind)
{
    if (const QString why = CannotMount(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
}

// A mounted file system that is unmounted when the object goes, whatever the test's outcome.
class Mount {
public:
    ~Mount();
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    const QByteArray &path() const { return path_; }
    // Unmount now (for example to reopen a FAT image); returns an error text or empty.
    QString unmount();

    // The FUSE process that serves the mount (to kill it as a stick pulled out ends it), or 0.
    qint64 fuseProcess() const;

    static std::unique_ptr<Mount> Tmpfs(const QByteArray &mountPoint, qint64 bytes, QString *error);
    // Makes a FAT image of the given size and mounts it read-write through FUSE.
    static std::unique_ptr<Mount> Fat(const QByteArray &image, const QByteArray &mountPoint,
                                      qint64 bytes, QString *error);
    // Mounts an existing FAT image again, as it was left (or as RepairFat left it).
    static std::unique_ptr<Mount> FatImage(const QByteArray &image, const QByteArray &mountPoint,
                                           QString *error);
    // A volume of `bytes` of the kind named, "fat" (the image `run`/fat.img) or "tmpfs", at
    // `run`/mnt; null, with the reason warned, when it cannot be mounted.
    static std::unique_ptr<Mount> OfKind(const QString &kind, const QByteArray &run, qint64 bytes);

private:
    Mount(QByteArray path, bool fuse) : path_(std::move(path)), fuse_(fuse) {}
    QByteArray path_;
    bool fuse_;
    bool mounted_ = true;
};

// exFAT through exfat-fuse, which wants a block device: a loop device over an image. Unmounted
// and its loop device released when the object goes, whatever the test's outcome.
class ExFatVolume {
public:
    ExFatVolume() = default;
    ~ExFatVolume();
    ExFatVolume(const ExFatVolume &) = delete;
    ExFatVolume &operator=(const ExFatVolume &) = delete;
    // Why the machine cannot make one (a loop device needs root), or empty when it can.
    static QString Cannot();
    // A fresh image of `bytes`, formatted and mounted on `mountPoint`; an error text or empty.
    QString Make(const QByteArray &image, const QByteArray &mountPoint, qint64 bytes = 64 << 20);
    // Mounts it again (exfat-fuse lists a folder in its memory's order until then).
    QString Mount();
    void Unmount();
    const QByteArray &path() const { return mountPoint_; }

private:
    QByteArray loop_, mountPoint_;
    bool mounted_ = false;
};

// Lists the names in the root folder of an unmounted FAT image in the order of its directory
// entries on the device, with each entry's attributes («A», «H», …), read by mtools' mdir and
// mattrib: a reader independent of the driver that wrote it. Empty with `error` set when it
// cannot be read.
struct FatEntry {
    QByteArray name;
    QByteArray attributes;
};
QList<FatEntry> ReadFatRoot(const QByteArray &image, QString *error);
QString CannotReadFat();

// Repairs an unmounted FAT image with fsck.vfat, as after a stick was pulled out: lost
// clusters freed, a file whose chain is shorter than its size cut to its chain. Returns an error
// text, or empty.
QString RepairFat(const QByteArray &image);

// Unmounts what an earlier, killed run of a reliability test left mounted under the temporary
// folder (mount points carry the owning process id, see MountRoot).
void SweepStaleMounts();
// A fresh folder under the temporary folder, named after this process, for mount points.
QByteArray MountRoot();

// ---- fixtures ----

QByteArray RandomBytes(quint64 seed, qint64 size);
// A file of the given size whose content is a pure function of the seed, written in chunks.
QString WriteRandomFile(const QByteArray &path, quint64 seed, qint64 size);
QString SetModificationTime(const QByteArray &path, qint64 secondsSinceEpoch);
// An extended M3U naming the given path lines, each with a title made from its index.
QByteArray ExtendedM3u(const QList<QByteArray> &pathLines);

// ---- reading results ----

struct TsvEntry {
    bool present = false;
    QByteArray title, path, location;
};
// Parses `list --tsv` output; on malformed output returns false and says why.
bool ParseTsv(const QByteArray &out, QList<TsvEntry> *entries, QString *error);

struct FileState {
    qint64 size = -1;
    QByteArray digest;
    bool regular = false;
};
using Snapshot = QMap<QByteArray, FileState>; // every entry of a folder, hidden ones included

Snapshot TakeSnapshot(const QByteArray &dir);
FileState StateOf(const QByteArray &path);
QByteArray FileName(const QByteArray &path);
// The folder's entries in directory order, as `ls -f` lists them (what players go by).
QList<QByteArray> DirectoryOrder(const QByteArray &dir);
// Whether the first size bytes of path equal those of reference.
bool IsPrefixOf(const QByteArray &path, const QByteArray &reference, qint64 size);

// ---- the invariants ----

struct Source {
    QByteArray path;             // where it lives (never to change)
    QList<QByteArray> destNames; // the names a copy of it may have in the destination
    FileState state;             // recorded when the fixture was made
};

struct CheckOptions {
    // FAT: a file under its own name may hold the first bytes of its source, for the one file
    // that was being written when the run ended.
    bool allowOnePartial = false;
    // FAT: names that differ only in case are one name (a replaced «A.MP3» may become «a.mp3»).
    bool foldCase = false;
    // Right after a SIGKILL: a hidden file (a temporary name that the process had no chance
    // to remove) is reported in `leftovers` instead of failing; the next run must clear it.
    bool tolerateHidden = false;
};

struct CheckReport {
    QString violation;           // empty when every invariant holds
    QList<QByteArray> complete;  // names that now hold a complete copy (new or replaced)
    QList<QByteArray> partial;   // names left partial (only with allowOnePartial)
    QList<QByteArray> leftovers; // hidden names left (only with tolerateHidden)
};

// Sources unchanged byte for byte; every destination file either exactly as before the run or
// a complete copy of its source; nothing lost; nothing else (no temporary file) present.
CheckReport CheckInvariants(const QList<Source> &sources, const Snapshot &before,
                            const QByteArray &destDir, const CheckOptions &options = {});

Source MakeSource(const QByteArray &path, const QList<QByteArray> &destNames = {});

// `count` files of random bytes, "track1.flac"… in `dir` (made when missing), each a little
// larger than the one before so that no file is a prefix of another by accident, and an
// extended M3U of them at `playlist`. No sources when a file cannot be written.
struct Tracks {
    QList<Source> sources;
    QByteArray playlist;
};
Tracks MakeTracks(const QByteArray &dir, const QByteArray &playlist, int count, qint64 size,
                  quint64 seed);

// How far the running copy `pid` has come through `sources` (copied in list order), seen from
// its own open files alone, so that other writers on the disk cannot move it: the sizes of the
// sources before the one it reads now, plus the size of the file it has open for writing.
// -1 while it is not writing a file of the list (starting, between files, flushing).
qint64 CopiedBytes(qint64 pid, const QList<Source> &sources);

// The folder a test case of the campaign works in: its own, under MountRoot so that a later
// sweep finds what a run that died left mounted there, with a number for each run's folder.
class CaseFolder {
protected:
    // From initTestCase: the program is built and the folder made; mounts that dead runs left
    // are taken away.
    void OpenCaseFolder()
    {
        QVERIFY(QFile::exists(CliPath()));
        QVERIFY(tmp_.isValid());
        d_ = QFile::encodeName(tmp_.path());
        SweepStaleMounts();
    }
    // The next run's folder (not made): `prefix` and its number after the case's folder.
    QByteArray NextRun(const char *prefix = "/run")
    {
        return d_ + prefix + QByteArray::number(++runs_);
    }

    QTemporaryDir tmp_{QFile::decodeName(MountRoot())};
    QByteArray d_;
    int runs_ = 0;
};

} // namespace rel
