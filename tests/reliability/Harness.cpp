/*
 * Supports reliability tests of the command-line program under test. It runs that program as a
 * child process with an optional memory cap and privilege drop, optionally signals it after a
 * delay or when a condition holds, and reports how it ended. It builds and removes scratch volumes
 * (tmpfs, FUSE-mounted FAT images and loop-backed exFAT) under mount points whose names carry the
 * test's pid, so SweepStaleMounts can remove those left behind by dead runs. Fixture files come
 * from seeded generators. After a run, CheckInvariants compares a snapshot of the destination
 * (size, type, content digest) with the one taken before and with the sources, and sorts each
 * entry into unchanged, complete, one allowed partial, tolerated leftover or problem.
 */
#include "tests/reliability/Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rel {

namespace {

// Prefix of every mount-point root made by MountRoot. SweepStaleMounts recognises its own mounts
// by this prefix followed by the owning pid and a dash.
constexpr char kMountPrefix[] = "lh-reliability-";

QString Errno(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Runs a helper program (mkfs.vfat, fusefat, fusermount) and returns its failure, if any.
QString RunTool(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    // Channels are merged so a failure message carries whatever the tool printed on either stream.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return program + QStringLiteral(": не запускается: ") + p.errorString();
    if (!p.waitForFinished(timeoutMs)) {
        // A tool that overran is killed and reaped before returning, so no child outlives the
        // call.
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(": не завершился за отведённое время");
    }
    // A crash counts as a failure even when the exit code reads 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": код ") +
               QString::number(p.exitCode()) + QStringLiteral(": ") +
               QString::fromLocal8Bit(p.readAll()).trimmed();
    // An empty string means success, and callers test it with isEmpty().
    return {};
}

// Index 4 of each mountinfo line is the mount point. It is compared both as given and with
// symlinks resolved, since the table lists resolved paths. An unreadable table reads as nothing
// mounted.
bool IsMounted(const QByteArray &mountPoint)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray canonical =
        QFile::encodeName(QFileInfo(QFile::decodeName(mountPoint)).canonicalFilePath());
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && (fields[4] == mountPoint || fields[4] == canonical))
            return true;
    }
    return false;
}

// Retries up to 50 times, 100 ms apart (about 5 s), while the path is still listed, then falls
// back to a lazy detach. Returns empty if the normal attempts removed the mount. Otherwise it
// returns a "lazy only" message when the detach removed it, or a failure message.
QString UnmountPath(const QByteArray &path, bool fuse)
{
    // A process that was just killed may still hold the mount busy for a moment.
    for (int attempt = 0; attempt < 50 && IsMounted(path); ++attempt) {
        // FUSE mounts go through fusermount and kernel mounts through umount2, and success of
        // either ends the loop.
        if (fuse) {
            if (RunTool(QStringLiteral("fusermount"),
                        {QStringLiteral("-u"), QFile::decodeName(path)})
                    .isEmpty())
                break;
        } else if (::umount2(path.constData(), 0) == 0) {
            break;
        }
        QThread::msleep(100);
    }
    if (!IsMounted(path))
        return {};
    // Last resort: detach it so that no mount outlives the test.
    if (fuse)
        RunTool(QStringLiteral("fusermount"),
                {QStringLiteral("-u"), QStringLiteral("-z"), QFile::decodeName(path)});
    else
        ::umount2(path.constData(), MNT_DETACH);
    return IsMounted(path)
               ? QStringLiteral("не удалось размонтировать ") + QFile::decodeName(path)
               : QStringLiteral("размонтировано только отложенно: ") + QFile::decodeName(path);
}

} // namespace

// ---- running ----

QString RunResult::describe() const
{
    // The first matching case wins, in this order: not started, timed out, ended by a signal,
    // normal exit. So a timed-out run is described only as a timeout, even though it was also
    // killed.
    QString how;
    if (!started)
        how = QStringLiteral("did not start");
    else if (timedOut)
        how = QStringLiteral("timed out after %1 ms").arg(elapsedMs);
    else if (killed)
        how = QStringLiteral("ended by a signal after %1 ms").arg(elapsedMs);
    else
        how = QStringLiteral("exit %1 after %2 ms").arg(exitCode).arg(elapsedMs);
    // Stderr is cut to its first 600 bytes so that failure messages stay short.
    return how + QStringLiteral("; stderr: ") + QString::fromUtf8(err.left(600));
}

QString CliPath()
{
    // When the variable is unset, the result is the absolute path /cli/listhauler-cli.
    return qEnvironmentVariable("LISTHAULER_BUILD_DIR") + QStringLiteral("/cli/listhauler-cli");
}

// Detection happens at compile time. GCC defines __SANITIZE_ADDRESS__, Clang answers
// __has_feature(address_sanitizer), and any other compiler counts as not sanitized.
bool UnderAsan()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Starts the program with the given arguments and applies the memory limit and optional privilege
// drop inside the child. It may send options.killSignal, either after killAfterMs or as soon as
// killWhen(pid) returns true. It then waits out the rest of timeoutMs before force-killing.
// signalSent records that a signal went out, independently of how the process ended.
RunResult RunCli(const QStringList &args, const RunOptions &options)
{
    RunResult result;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale keeps the program's output independent of the host's locale settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const qint64 limit = options.memoryLimitMiB;
    if (limit > 0 && UnderAsan()) {
        // The sanitizer reserves terabytes of address space, so it caps resident memory
        // instead; a small quarantine keeps freed blocks from counting against the cap.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.isEmpty())
            asan += QLatin1Char(':');
        // With memoryLimitMiB 512 and an existing ASAN_OPTIONS of detect_leaks=0, this yields
        // detect_leaks=0:hard_rss_limit_mb=512:quarantine_size_mb=8.
        asan += QStringLiteral("hard_rss_limit_mb=%1:quarantine_size_mb=8").arg(limit);
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    }
    p.setProcessEnvironment(env);
    if (!options.workingDir.isEmpty())
        p.setWorkingDirectory(QFile::decodeName(options.workingDir));
    // Without the sanitizer, the cap becomes an address-space rlimit instead, so exactly one of
    // the two limits is ever applied.
    const bool capAddressSpace = limit > 0 && !UnderAsan();
    // The drop is attempted only when the test itself runs as root. Otherwise asNobody has no
    // effect.
    const bool dropToNobody = options.asNobody && ::geteuid() == 0;
    p.setChildProcessModifier([capAddressSpace, limit, dropToNobody] {
        // Runs in the child between fork and exec: only async-signal-safe calls here.
        if (capAddressSpace) {
            struct rlimit rl;
            // Soft and hard limits are both set, so the child cannot raise its own cap. For
            // example, 512 MiB gives 536870912 bytes.
            rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit) * 1024 * 1024;
            ::setrlimit(RLIMIT_AS, &rl);
        }
        if (dropToNobody) {
            ::setgroups(0, nullptr);
            // Groups go first, then the gid, then the uid, because after the uid is dropped the
            // process could no longer change its groups. On failure the child exits with 125
            // before exec, rather than running the program with root rights.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(125);
        }
    });
    QElapsedTimer timer;
    timer.start();
    p.start(CliPath(), args);
    // A start failure returns with started false and Qt's error text in err.
    if (!p.waitForStarted(30000)) {
        result.err = p.errorString().toUtf8();
        return result;
    }
    result.started = true;
    result.pid = p.processId();
    p.closeWriteChannel(); // standard input at end of file: nobody answers questions
    // killAfterMs >= 0 takes precedence over killWhen. A process that finishes before the delay is
    // not signalled, and signalSent stays false.
    if (options.killAfterMs >= 0) {
        if (!p.waitForFinished(options.killAfterMs)) {
            ::kill(static_cast<pid_t>(p.processId()), options.killSignal);
            result.signalSent = true;
        }
    } else if (options.killWhen) {
        // Polls killWhen about every 2 ms until the process ends or timeoutMs has passed. The
        // predicate receives the pid so it can inspect the live process.
        while (p.state() != QProcess::NotRunning && timer.elapsed() < options.timeoutMs) {
            if (options.killWhen(result.pid)) {
                ::kill(static_cast<pid_t>(p.processId()), options.killSignal);
                result.signalSent = true;
                break;
            }
            p.waitForFinished(2);
        }
    }
    // The rest of timeoutMs is spent waiting, clamped to at least 1 ms, because a negative timeout
    // would make waitForFinished wait forever.
    const qint64 left = options.timeoutMs - timer.elapsed();
    if (p.state() != QProcess::NotRunning &&
        !p.waitForFinished(static_cast<int>(qMax<qint64>(left, 1)))) {
        // timedOut is set even if killSignal was already sent earlier; the process is then killed
        // and reaped.
        result.timedOut = true;
        p.kill();
        p.waitForFinished(30000);
    }
    result.elapsedMs = timer.elapsed();
    // Any signal death, including the one sent above or the final kill, is a CrashExit, and its
    // exit code is reported as -1.
    result.killed = p.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.killed ? -1 : p.exitCode();
    // Stdout and stderr stay separate because the channels were not merged.
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

// ---- mounts ----

QString CannotMountTmpfs()
{
    if (::geteuid() != 0)
        return QStringLiteral("not root: cannot mount a tmpfs");
    return {};
}

namespace {

// The first of the tools that is not installed, said so; empty when all are there.
QString MissingTool(std::initializer_list<const char *> tools)
{
    // Each tool is looked up in PATH and then in /usr/sbin and /sbin, which a non-root PATH often
    // lacks. The first tool found in neither place is named.
    for (const char *tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup.sh installs it)")
                .arg(QString::fromLatin1(tool));
    return {};
}

} // namespace

QString CannotMountFat()
{
    // Reasons are checked in order (root, then /dev/fuse access, then tools), and only the first
    // one found is returned.
    if (::geteuid() != 0)
        return QStringLiteral("not root: cannot mount a FAT image");
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return QStringLiteral("no usable /dev/fuse: cannot mount a FAT image through FUSE");
    return MissingTool({"mkfs.vfat", "fusefat", "fusermount"});
}

Mount::~Mount()
{
    // Going out of scope tries to take the mount with it, and any error text is dropped here.
    unmount();
}

QString Mount::unmount()
{
    if (!mounted_)
        return {};
    // mounted_ is cleared before the attempt, so a second call returns empty even if the first one
    // failed. The returned text is the only report.
    mounted_ = false;
    return UnmountPath(path_, fuse_);
}

// Mounts a tmpfs capped at exactly `bytes` bytes, with nosuid and nodev, and with its root
// directory at mode 0755.
std::unique_ptr<Mount> Mount::Tmpfs(const QByteArray &mountPoint, qint64 bytes, QString *error)
{
    if (!QDir().mkpath(QFile::decodeName(mountPoint))) {
        *error = QStringLiteral("cannot create ") + QFile::decodeName(mountPoint);
        return nullptr;
    }
    const QByteArray data = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, data.constData()) !=
        0) {
        *error = QStringLiteral("mount -t tmpfs: ") + Errno(errno);
        return nullptr;
    }
    return std::unique_ptr<Mount>(new Mount(mountPoint, false));
}

// Truncates or creates the image and resizes it to `bytes`, formats it with mkfs.vfat, then mounts
// it through FatImage. Any step's failure returns null with the reason in *error, and an existing
// image at that path is overwritten.
std::unique_ptr<Mount> Mount::Fat(const QByteArray &image, const QByteArray &mountPoint,
                                  qint64 bytes, QString *error)
{
    QFile img(QFile::decodeName(image));
    if (!img.open(QIODevice::WriteOnly | QIODevice::Truncate) || !img.resize(bytes)) {
        *error = QStringLiteral("cannot create the image ") + img.fileName();
        return nullptr;
    }
    img.close();
    if (!QDir().mkpath(QFile::decodeName(mountPoint))) {
        *error = QStringLiteral("cannot create ") + QFile::decodeName(mountPoint);
        return nullptr;
    }
    // Falls back to /usr/sbin because PATH may not include it.
    QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"));
    if (mkfs.isEmpty())
        mkfs = QStringLiteral("/usr/sbin/mkfs.vfat");
    *error = RunTool(mkfs, {QFile::decodeName(image)});
    if (!error->isEmpty())
        return nullptr;
    return FatImage(image, mountPoint, error);
}

QString CannotMount(const QString &kind)
{
    // Any kind other than "fat" is treated as tmpfs.
    return kind == QLatin1String("fat") ? CannotMountFat() : CannotMountTmpfs();
}

// Inside the run directory, fat uses run/fat.img mounted on run/mnt, while tmpfs mounts straight
// on run/mnt. A failure is logged as a warning and returns null.
std::unique_ptr<Mount> Mount::OfKind(const QString &kind, const QByteArray &run, qint64 bytes)
{
    QString error;
    auto mount = kind == QLatin1String("fat")
                     ? Mount::Fat(run + "/fat.img", run + "/mnt", bytes, &error)
                     : Mount::Tmpfs(run + "/mnt", bytes, &error);
    if (!mount)
        qWarning("%s", qPrintable(error));
    return mount;
}

// Mounts an already formatted image read-write through fusefat, so an image can be mounted again
// without being reformatted.
std::unique_ptr<Mount> Mount::FatImage(const QByteArray &image, const QByteArray &mountPoint,
                                       QString *error)
{
    *error = RunTool(QStringLiteral("fusefat"),
                     {QStringLiteral("-o"), QStringLiteral("rw+"), QFile::decodeName(image),
                      QFile::decodeName(mountPoint)});
    if (!error->isEmpty())
        return nullptr;
    // fusefat's exit status is not relied on alone: the mount table must show the mount as well.
    if (!IsMounted(mountPoint)) {
        *error = QStringLiteral("fusefat reported success but nothing is mounted on ") +
                 QFile::decodeName(mountPoint);
        return nullptr;
    }
    return std::unique_ptr<Mount>(new Mount(mountPoint, true));
}

namespace {

// A tool's standard output, trimmed; empty with `error` set when it failed.
QByteArray ToolOutput(const QString &program, const QStringList &args, QString *error,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A tool still running after 60 s counts as failed, and its stderr becomes the error. Stdout
    // is trimmed so that a one-line answer, such as a device path, can be used as it is.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput().trimmed();
}

} // namespace

ExFatVolume::~ExFatVolume()
{
    // Unmounts before detaching the loop device, since the device is in use while it is mounted.
    Unmount();
    if (!loop_.isEmpty())
        RunTool(QStringLiteral("losetup"), {QStringLiteral("-d"), QString::fromLatin1(loop_)});
}

QString ExFatVolume::Cannot()
{
    if (::geteuid() != 0)
        return QStringLiteral("exFAT needs root (a loop device)");
    return MissingTool({"mount.exfat-fuse", "mkfs.exfat", "losetup"});
}

// The order is: image file, then a loop device from losetup -f --show (which prints the device it
// allocated), then mkfs on that device, then Mount. loop_ is kept even if formatting fails, so the
// destructor still detaches it.
QString ExFatVolume::Make(const QByteArray &image, const QByteArray &mountPoint, qint64 bytes)
{
    mountPoint_ = mountPoint;
    QFile img(QFile::decodeName(image));
    if (!img.open(QIODevice::WriteOnly) || !img.resize(bytes))
        return QStringLiteral("cannot create the image");
    img.close();
    QDir().mkpath(QFile::decodeName(mountPoint));
    QString error;
    loop_ = ToolOutput(QStringLiteral("losetup"),
                       {QStringLiteral("-f"), QStringLiteral("--show"), QFile::decodeName(image)},
                       &error);
    if (loop_.isEmpty())
        return error;
    if (QString e = RunTool(QStringLiteral("mkfs.exfat"), {QString::fromLatin1(loop_)});
        !e.isEmpty())
        return e;
    return Mount();
}

QString ExFatVolume::Mount()
{
    const QString e = RunTool(QStringLiteral("mount.exfat-fuse"),
                              {QString::fromLatin1(loop_), QFile::decodeName(mountPoint_)});
    // mounted_ reflects only the latest attempt, so Mount can be called again after Unmount on the
    // same loop device.
    mounted_ = e.isEmpty();
    return e;
}

void ExFatVolume::Unmount()
{
    // A fusermount failure is ignored, and mounted_ is cleared regardless.
    if (mounted_)
        RunTool(QStringLiteral("fusermount"),
                {QStringLiteral("-u"), QFile::decodeName(mountPoint_)});
    mounted_ = false;
}

QString CannotReadFat()
{
    for (const char *tool : {"mdir", "mattrib"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (mtools; scripts/setup.sh installs it)")
                .arg(QString::fromLatin1(tool));
    return {};
}

// Lists the image's root directory, hidden entries included (-a), and asks mattrib for each name's
// attribute letters. If mdir fails, the list is empty and *error is set. If mattrib fails, it
// overwrites *error, but the entry is still added with empty attributes.
QList<FatEntry> ReadFatRoot(const QByteArray &image, QString *error)
{
    // fusefat leaves the FAT's second entry as mtools does not expect it: not a damage.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    const QString img = QFile::decodeName(image);
    // -b: one bare name per line, in the order of the directory's entries.
    const QByteArray names = ToolOutput(QStringLiteral("mdir"),
                                        {QStringLiteral("-a"), QStringLiteral("-b"),
                                         QStringLiteral("-i"), img, QStringLiteral("::/")},
                                        error, env);
    QList<FatEntry> entries;
    for (QByteArray line : names.split('\n')) {
        line = line.trimmed();
        // Names may come with the ::/ drive prefix, which is removed so the name matches the
        // directory entry.
        if (line.startsWith("::/"))
            line = line.mid(3);
        if (line.isEmpty() || line == "." || line == "..")
            continue;
        const QByteArray attributes =
            ToolOutput(QStringLiteral("mattrib"),
                       {QStringLiteral("-i"), img, QStringLiteral("::/") + QString::fromUtf8(line)},
                       error, env);
        // «  A  H      ::/.listhauler»: the letters before the name.
        const qsizetype at = attributes.indexOf("::/");
        // For example, "  A  H      ::/x" yields the attributes "A H", with whitespace collapsed.
        entries.append({line, at < 0 ? QByteArray() : attributes.left(at).simplified()});
    }
    return entries;
}

QString RepairFat(const QByteArray &image)
{
    QString fsck = QStandardPaths::findExecutable(QStringLiteral("fsck.vfat"));
    if (fsck.isEmpty())
        fsck = QStringLiteral("/usr/sbin/fsck.vfat");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -a repairs without asking, and -w writes each change immediately.
    p.start(fsck, {QStringLiteral("-a"), QStringLiteral("-w"), QFile::decodeName(image)});
    if (!p.waitForFinished(60000))
        return QStringLiteral("fsck.vfat did not finish");
    // 1: errors found and corrected, which is what a pulled stick is expected to have.
    if (p.exitStatus() != QProcess::NormalExit || (p.exitCode() != 0 && p.exitCode() != 1))
        return QStringLiteral("fsck.vfat: код %1: ").arg(p.exitCode()) +
               QString::fromLocal8Bit(p.readAll()).trimmed();
    return {};
}

// Returns 0 for non-FUSE mounts or when no fusefat process is found. Processes whose cmdline
// cannot be read are skipped.
qint64 Mount::fuseProcess() const
{
    if (!fuse_)
        return 0;
    // fusefat goes to the background when it has mounted: find it by the mount point it was
    // given, among its arguments.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        // Matching is by exact bytes, so path_ must be spelled as it was passed to fusefat.
        // Splitting on NUL leaves a trailing empty element, which is harmless here.
        if (!args.isEmpty() && FileName(args.first()) == "fusefat" && args.contains(path_))
            return pid;
    }
    return 0;
}

QByteArray MountRoot()
{
    // Returns a template, not an existing directory. With pid 4242 and /tmp, it gives
    // /tmp/lh-reliability-4242-XXXXXX.
    return QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kMountPrefix) +
                             QString::number(QCoreApplication::applicationPid()) +
                             QStringLiteral("-XXXXXX"));
}

// Unmounts each mount under the temp directory that carries the prefix and whose owner pid no
// longer exists, meaning kill(pid, 0) fails with ESRCH. An unparsable pid and EPERM both leave the
// mount alone.
void SweepStaleMounts()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray root = QFile::encodeName(QDir::tempPath()) + '/' + kMountPrefix;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields[4].startsWith(root))
            continue;
        const QByteArray rest = fields[4].mid(root.size());
        // For /tmp/lh-reliability-4242-ab12Cd, rest is 4242-ab12Cd and the pid is 4242.
        const qint64 pid = rest.left(rest.indexOf('-')).toLongLong();
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // its owner is still running
        // " - fuse" matches the filesystem type that follows mountinfo's separator, covering fuse,
        // fuseblk and fuse.* types.
        const bool fuse = line.contains(" - fuse");
        UnmountPath(fields[4], fuse);
    }
}

// ---- fixtures ----

QByteArray RandomBytes(quint64 seed, qint64 size)
{
    // Rounds the buffer up to whole 64-bit words for fillRange, then truncates it. For example,
    // size 10 fills 16 bytes and keeps 10, and the same seed and size always give the same bytes.
    QByteArray bytes(static_cast<qsizetype>((size + 7) / 8 * 8), Qt::Uninitialized);
    QRandomGenerator64 gen(seed);
    gen.fillRange(reinterpret_cast<quint64 *>(bytes.data()), bytes.size() / 8);
    bytes.truncate(static_cast<qsizetype>(size));
    return bytes;
}

// Streams the file in 4 MiB chunks (4 << 20 = 4194304), so a large file never needs a matching
// buffer. For example, 5 MiB is written as 4 MiB followed by 1 MiB. A short write, such as on a
// full disk, returns the error text.
QString WriteRandomFile(const QByteArray &path, quint64 seed, qint64 size)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write ") + f.fileName();
    QRandomGenerator64 gen(seed);
    constexpr qint64 chunk = 4 << 20;
    QByteArray buf(chunk, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        gen.fillRange(reinterpret_cast<quint64 *>(buf.data()), chunk / 8);
        const qint64 n = qMin(chunk, size - done);
        if (f.write(buf.constData(), n) != n)
            return QStringLiteral("cannot write ") + f.fileName() + QStringLiteral(": ") +
                   f.errorString();
        done += n;
    }
    return {};
}

QString SetModificationTime(const QByteArray &path, qint64 secondsSinceEpoch)
{
    struct timespec times[2];
    // Access and modification times are both set to the whole second, and flags 0 means a
    // symlink's target is changed.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secondsSinceEpoch);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.constData(), times, 0) != 0)
        return QStringLiteral("utimensat ") + QFile::decodeName(path) + QStringLiteral(": ") +
               Errno(errno);
    return {};
}

QByteArray ExtendedM3u(const QList<QByteArray> &pathLines)
{
    QByteArray m3u = "#EXTM3U\n";
    for (qsizetype i = 0; i < pathLines.size(); ++i)
        m3u += "#EXTINF:100,Track " + QByteArray::number(i + 1) + "\n" + pathLines[i] + "\n";
    return m3u;
}

// ---- reading results ----

namespace {

// Accepts only \t, \n, \r and \\. A lone trailing backslash or any other escape makes the field
// invalid. For example, a\tb (backslash, t) becomes a, tab, b.
bool Unescape(const QByteArray &field, QByteArray *out)
{
    out->clear();
    out->reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out->append(c);
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case 't': out->append('\t'); break;
        case 'n': out->append('\n'); break;
        case 'r': out->append('\r'); break;
        case '\\': out->append('\\'); break;
        default: return false;
        }
    }
    return true;
}

} // namespace

// Each line must be a presence flag of 1 or 0, then title, path and location, tab-separated and
// escaped. Empty output succeeds with no entries. The final line feed is required and removed
// before splitting, so any empty line inside is malformed. On failure, *entries keeps the lines
// parsed so far.
bool ParseTsv(const QByteArray &out, QList<TsvEntry> *entries, QString *error)
{
    entries->clear();
    if (out.isEmpty())
        return true;
    if (!out.endsWith('\n')) {
        *error = QStringLiteral("output does not end with a line feed");
        return false;
    }
    const QList<QByteArray> lines = out.left(out.size() - 1).split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QList<QByteArray> fields = lines[n].split('\t');
        TsvEntry e;
        if (fields.size() != 4 || (fields[0] != "1" && fields[0] != "0") ||
            !Unescape(fields[1], &e.title) || !Unescape(fields[2], &e.path) ||
            !Unescape(fields[3], &e.location)) {
            *error = QStringLiteral("malformed line %1: %2")
                         .arg(n + 1)
                         .arg(QString::fromUtf8(lines[n].left(200)));
            return false;
        }
        e.present = fields[0] == "1";
        entries->append(e);
    }
    return true;
}

namespace {

// A 64-bit digest of a file's bytes, four independent lanes of multiply-rotate rounds, so that
// the campaign can compare hundreds of MiB after every kill in a blink. It guards against
// accidents (a cut, a shifted or a foreign block), not against an adversary.
constexpr quint64 kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL;

inline quint64 Round(quint64 acc, quint64 v)
{
    // One lane step: add the word times kP2, rotate left by 31, then multiply by kP1. All
    // arithmetic wraps modulo 2^64.
    acc += v * kP2;
    acc = (acc << 31) | (acc >> 33);
    return acc * kP1;
}

QByteArray ContentDigest(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return "unreadable";
    constexpr size_t kChunk = 1 << 20; // a multiple of 32, so lanes stay aligned across reads
    std::vector<quint64> buf(kChunk / 8);
    // Words are dealt round-robin, with word i going to lane i % 4.
    quint64 lane[4] = {kP1, kP2, ~kP1, ~kP2};
    quint64 total = 0;
    for (bool end = false; !end;) {
        // Fill the chunk whole, so that the digest does not depend on how reads split.
        size_t n = 0;
        // Short reads are repeated until the chunk is full or the file ends. A read error ends the
        // digest just like end of file does.
        while (n < kChunk) {
            const ssize_t got = ::read(fd, reinterpret_cast<char *>(buf.data()) + n, kChunk - n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                end = true;
                break;
            }
            n += static_cast<size_t>(got);
        }
        total += n;
        // A tail that is not a multiple of 8 is zero-padded to a full word; for example, n = 13
        // pads 3 bytes and gives 2 words. total keeps the true length, so a file and the same file
        // plus zero bytes still differ.
        if (n % 8)
            std::memset(reinterpret_cast<char *>(buf.data()) + n, 0, 8 - n % 8);
        const size_t words = (n + 7) / 8;
        for (size_t i = 0; i < words; ++i)
            lane[i % 4] = Round(lane[i % 4], buf[i]);
    }
    ::close(fd);
    // Finalisation folds the byte count and each lane into one value, then mixes the high bits
    // down. FileState compares the resulting hex text.
    quint64 h = total;
    for (quint64 l : lane)
        h = Round(h ^ l, l) * kP1;
    h ^= h >> 29;
    return QByteArray::number(h, 16);
}

} // namespace

// lstat describes a symlink itself rather than its target: it is not regular and has no digest. A
// missing path returns an untouched FileState.
FileState StateOf(const QByteArray &path)
{
    FileState s;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return s;
    s.size = st.st_size;
    s.regular = S_ISREG(st.st_mode);
    if (!s.regular)
        return s;
    // Above 1 MiB with no allocated blocks, the digest is the fixed text "sparse zeros". Such a
    // file therefore equals any other file of the same size in that state.
    if (st.st_blocks == 0 && st.st_size > (1 << 20)) {
        // A large file with no block allocated holds only zeros: no need to read gigabytes.
        s.digest = "sparse zeros";
        return s;
    }
    s.digest = ContentDigest(path);
    return s;
}

// All three fields must match, so the same size with different content still counts as a change.
static bool operator==(const FileState &a, const FileState &b)
{
    return a.size == b.size && a.regular == b.regular && a.digest == b.digest;
}

// Not recursive. An unopenable directory gives an empty snapshot, which CheckInvariants would read
// as every earlier entry lost.
Snapshot TakeSnapshot(const QByteArray &dir)
{
    Snapshot snap;
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return snap;
    while (struct dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        snap.insert(name, StateOf(dir + '/' + name));
    }
    ::closedir(d);
    return snap;
}

QByteArray FileName(const QByteArray &path)
{
    // With no slash, lastIndexOf gives -1 and the whole path is returned. A trailing slash gives
    // an empty name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QList<QByteArray> DirectoryOrder(const QByteArray &dir)
{
    QProcess ls;
    // ls -f leaves entries unsorted, in the order the directory returns them. The dot entries and
    // the empty string from the final line feed are then removed.
    ls.start(QStringLiteral("ls"), {QStringLiteral("-f"), QFile::decodeName(dir)});
    ls.waitForFinished();
    QList<QByteArray> names = ls.readAllStandardOutput().split('\n');
    names.removeAll(QByteArray());
    names.removeAll(".");
    names.removeAll("..");
    return names;
}

// Compares the first size bytes of both files in 1 MiB steps. Returns false if either file cannot
// be opened or is shorter than size. Size 0 is true for any two openable files.
bool IsPrefixOf(const QByteArray &path, const QByteArray &reference, qint64 size)
{
    QFile a(QFile::decodeName(path)), b(QFile::decodeName(reference));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin<qint64>(1 << 20, size - done);
        const QByteArray x = a.read(n), y = b.read(n);
        if (x.size() != n || x != y)
            return false;
        done += n;
    }
    return true;
}

// ---- the invariants ----

Source MakeSource(const QByteArray &path, const QList<QByteArray> &destNames)
{
    Source s;
    s.path = path;
    // With no destNames, the copy is expected under the source's own file name. The state is taken
    // now, before the run, so that the source can later be shown to be untouched.
    s.destNames = destNames.isEmpty() ? QList<QByteArray>{FileName(path)} : destNames;
    s.state = StateOf(path);
    return s;
}

Tracks MakeTracks(const QByteArray &dir, const QByteArray &playlist, int count, qint64 size,
                  quint64 seed)
{
    Tracks t;
    QDir().mkpath(QFile::decodeName(dir));
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i) {
        // Tracks are numbered from 1 with seeds seed, seed+1, and so on. Sizes grow by 4096 per
        // track, so size 1000 gives 1000, 5096, 9192. Any write failure returns an empty Tracks.
        const QByteArray path = dir + "/track" + QByteArray::number(i + 1) + ".flac";
        if (!WriteRandomFile(path, seed + i, size + i * 4096).isEmpty())
            return {};
        lines << path;
        t.sources << MakeSource(path);
    }
    t.playlist = playlist;
    WriteFile(t.playlist, ExtendedM3u(lines));
    return t;
}

// Checks that every source still has its recorded state and that every earlier name still exists
// (case-folded when foldCase is set). It then classifies each entry found afterwards. Problems are
// joined with "; " into violation, which stays empty when every check holds.
CheckReport CheckInvariants(const QList<Source> &sources, const Snapshot &before,
                            const QByteArray &destDir, const CheckOptions &options)
{
    CheckReport report;
    QStringList problems;
    for (const Source &s : sources)
        if (!(StateOf(s.path) == s.state))
            problems << QStringLiteral("source changed: ") + QFile::decodeName(s.path);
    const Snapshot after = TakeSnapshot(destDir);
    const auto fold = [&options](const QByteArray &name) {
        return options.foldCase ? name.toLower() : name;
    };
    QSet<QByteArray> afterNames;
    Snapshot beforeFolded;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        afterNames << fold(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Earlier names are folded as well, so with foldCase a file whose name changed only in
        // case still counts as present and unchanged.
        beforeFolded.insert(fold(it.key()), it.value());
        if (!afterNames.contains(fold(it.key())))
            problems << QStringLiteral("lost: ") + QFile::decodeName(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QByteArray &name = it.key();
        const FileState &now = it.value();
        if (beforeFolded.contains(fold(name)) && beforeFolded.value(fold(name)) == now)
            continue;
        // The record of what the program wrote there, kept by every copy.
        if (name == ".listhauler" && now.regular)
            continue;
        // Among the sources listing this name, one whose recorded state equals the entry wins.
        // Otherwise the first listing source stays as owner, so the entry can be judged against
        // it.
        const Source *owner = nullptr;
        for (const Source &s : sources)
            if (std::any_of(s.destNames.cbegin(), s.destNames.cend(),
                            [&](const QByteArray &n) { return fold(n) == fold(name); })) {
                if (s.state == now) {
                    owner = &s;
                    break;
                }
                if (!owner)
                    owner = &s;
            }
        if (owner && owner->state == now) {
            report.complete << name;
            continue;
        }
        const QString shown = QFile::decodeName(name);
        // A partial requires allowOnePartial, a name absent before, a regular file shorter than
        // the source, and bytes equal to the source's start. For example, a 3 MiB file that
        // matches the first 3 MiB of a 10 MiB source.
        if (owner && options.allowOnePartial && !beforeFolded.contains(fold(name)) && now.regular &&
            now.size < owner->state.size &&
            IsPrefixOf(destDir + '/' + name, owner->path, now.size)) {
            report.partial << name;
            continue;
        }
        if (!owner && options.tolerateHidden && name.startsWith('.'))
            report.leftovers << name;
        else if (!owner)
            problems << QStringLiteral("unexpected entry (temporary file left?): ") + shown +
                            QStringLiteral(" (%1 bytes)").arg(now.size);
        else if (beforeFolded.contains(fold(name)))
            problems << QStringLiteral("damaged: ") + shown +
                            QStringLiteral(" is neither as before "
                                           "nor a complete copy");
        else
            problems
                << QStringLiteral("incomplete copy under its own name: ") + shown +
                       QStringLiteral(" (%1 of %2 bytes)").arg(now.size).arg(owner->state.size);
    }
    // Each partial passes the check above on its own, but more than one in total is itself a
    // violation.
    if (report.partial.size() > 1)
        problems << QStringLiteral("more than one partial file: ") +
                        QString::fromUtf8(report.partial.join(", "));
    report.violation = problems.join(QStringLiteral("; "));
    return report;
}

// Reads the live process's descriptors. A read-only descriptor on a source shows which source is
// being copied. The size of a regular file open for writing shows how far the copy has got. For
// example, with sources of 10 and 20 MiB, reading the second while writing 5 MiB gives 15 MiB.
// Returns -1 when either descriptor is not found or the fd directory cannot be read.
qint64 CopiedBytes(qint64 pid, const QList<Source> &sources)
{
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR *d = ::opendir(fds.constData());
    if (!d)
        return -1;
    int reading = -1;
    qint64 written = -1;
    while (struct dirent *e = ::readdir(d)) {
        const QByteArray fd(e->d_name);
        if (fd.startsWith('.'))
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/").arg(pid) + QString::fromLatin1(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        int flags = -1;
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                flags = line.mid(6).trimmed().toInt(nullptr, 8);
        const QByteArray entry = fds + '/' + fd;
        char link[4096];
        // readlink does not NUL-terminate, so the target is built from the returned length.
        const ssize_t n = ::readlink(entry.constData(), link, sizeof link);
        if (flags < 0 || n <= 0)
            continue;
        // A read-only descriptor is matched against each source by the path as given or by its
        // realpath, and the last matching index wins. Every other descriptor to a regular file
        // counts as the output, and the last one seen wins.
        if ((flags & O_ACCMODE) == O_RDONLY) {
            const QByteArray target(link, n);
            for (int i = 0; i < sources.size(); ++i) {
                char real[PATH_MAX];
                if (sources[i].path == target ||
                    (::realpath(sources[i].path.constData(), real) && target == real))
                    reading = i;
            }
            continue;
        }
        struct stat st;
        if (::stat(entry.constData(), &st) == 0 && S_ISREG(st.st_mode))
            written = st.st_size;
    }
    ::closedir(d);
    if (reading < 0 || written < 0)
        return -1;
    qint64 before = 0;
    for (int i = 0; i < reading; ++i)
        before += sources[i].state.size;
    return before + written;
}

} // namespace rel
