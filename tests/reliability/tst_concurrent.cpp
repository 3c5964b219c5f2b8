// Two runs of listhauler-cli into one folder at once, on a tmpfs and on a FAT volume: the second
// waits for the first (or, with --no-wait or Ctrl-C, stops with nothing changed), a killed first
// run lets it go on, and the record names both lists' files afterwards; a line that another
// program adds to the record while a run is at work (a run on another machine, which the
// folder's lock does not reach) stays in the record that the run writes.
#include "engine/fs/FolderLock.h"
#include "tests/reliability/Harness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

using namespace rel;

namespace {

constexpr qint64 KiB = 1024, MiB = 1024 * 1024;
constexpr int kWaitMs = 120000; // for an event that must come; never a pause

QByteArray WaitLine(const QByteArray &folder)
{
    return QStringLiteral("Папку «%1» обновляет другая копия программы; ждём…")
        .arg(QFile::decodeName(folder))
        .toUtf8();
}

QStringList Args(const QStringList &options, const QByteArray &playlist, const QByteArray &dest)
{
    return QStringList{QStringLiteral("copy")} + options +
           QStringList{QFile::decodeName(playlist), QFile::decodeName(dest)};
}

const QStringList kUpdate = {QStringLiteral("--update"), QStringLiteral("--yes"),
                             QStringLiteral("--number"), QStringLiteral("--playlist")};

// listhauler-cli as a script runs it, its output and errors in one stream, watched as it comes.
class Background {
public:
    explicit Background(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.setStandardInputFile(QProcess::nullDevice());
        p_.start(CliPath(), args);
    }
    ~Background()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    // True once the output holds `text`; false when the program ended without it.
    bool WaitFor(const QByteArray &text)
    {
        while (!out_.contains(text)) {
            if (!p_.waitForReadyRead(kWaitMs))
                return (out_ += p_.readAll()).contains(text);
            out_ += p_.readAll();
        }
        return true;
    }
    // The exit code once it has ended by itself; -1 otherwise.
    int Finish()
    {
        if (!p_.waitForFinished(kWaitMs * 2) || p_.exitStatus() != QProcess::NormalExit)
            return -1;
        out_ += p_.readAll();
        return p_.exitCode();
    }
    void Signal(int sig) { ::kill(pid_t(p_.processId()), sig); }
    const QByteArray &Out() const { return out_; }

private:
    QProcess p_;
    QByteArray out_;
};

// listhauler-cli at a terminal of its own (a pseudo-terminal the test holds), to be answered.
class AtTerminal {
public:
    explicit AtTerminal(const QStringList &args)
    {
        QList<QByteArray> bytes{QFile::encodeName(CliPath())};
        for (const QString &a : args)
            bytes << QFile::encodeName(a);
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        winsize size{};
        size.ws_row = 40;
        size.ws_col = 200;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~AtTerminal()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
    }
    bool WaitFor(const QByteArray &text)
    {
        while (!out_.contains(text)) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false; // the program and its terminal are gone
            out_.append(buffer, n);
        }
        return true;
    }
    void Answer(const QByteArray &line)
    {
        (void)!::write(master_, line.constData(), size_t(line.size()));
    }
    // Kills it and waits until it is gone, so that whatever it held is let go.
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    int Finish()
    {
        while (WaitFor("\x01never")) {
        } // read to the end, so that the program never blocks on a full terminal
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Started() const { return pid_ > 0 && master_ >= 0; }
    const QByteArray &Out() const { return out_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    QByteArray out_;
};

// The test's own hold on the folder: the same lock a run takes.
std::unique_ptr<FolderLock> Hold(const QByteArray &folder)
{
    int err = 0;
    std::unique_ptr<FolderLock> lock = FolderLock::TryTake(folder, err);
    if (!lock)
        qWarning("the folder's lock could not be taken: %d", err);
    return lock;
}

} // namespace

class TestConcurrent : public QObject, CaseFolder {
    Q_OBJECT
    QByteArray run_, src_;

    std::unique_ptr<Mount> Volume(const QString &kind)
    {
        run_ = NextRun();
        src_ = run_ + "/src";
        QDir().mkpath(QFile::decodeName(src_));
        return Mount::OfKind(kind, run_, 32 * MiB);
    }

    // A playlist `name` of the sources named, each made once; the shared ones come first in
    // every list, so that numbering gives them one name in the folder. Names in ASCII, the
    // only names this FUSE driver writes.
    QByteArray List(const QByteArray &name, const QList<QByteArray> &files)
    {
        QList<QByteArray> paths;
        for (const QByteArray &f : files) {
            const QByteArray path = src_ + '/' + f;
            if (!QFile::exists(QFile::decodeName(path)))
                WriteRandomFile(path, qHash(f), 24 * KiB + qint64(qHash(f) % 8192));
            paths << path;
        }
        const QByteArray playlist = src_ + '/' + name;
        WriteFile(playlist, ExtendedM3u(paths));
        return playlist;
    }

    static void FsRows()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("tmpfs") << QStringLiteral("tmpfs");
        QTest::newRow("fat") << QStringLiteral("fat");
    }

    // The record keeps `playlist`'s files: its dry run copies nothing and removes nothing.
    static QString Kept(const QByteArray &playlist, const QByteArray &dest)
    {
        const RunResult dry = RunCli(Args(
            {QStringLiteral("--dry-run"), QStringLiteral("--number"), QStringLiteral("--playlist")},
            playlist, dest));
        if (dry.exitCode != 0 || !dry.out.contains("План: скопировать 0 ") ||
            !dry.out.contains(", удалить 0 "))
            return QString::fromUtf8(FileName(playlist) + ": " + dry.out + dry.err);
        return {};
    }

private slots:
    void initTestCase() { OpenCaseFolder(); }

    // Both runs start while the folder is taken, both wait, then each has it in turn; the
    // later one finds the earlier one's copies of the shared files as already there.
    void twoRunsTakeTurns_data() { FsRows(); }
    void twoRunsTakeTurns()
    {
        QFETCH(QString, fs);
        SkipWithoutMount(fs);
        const auto mount = Volume(fs);
        QVERIFY(mount);
        const QByteArray dest = mount->path();
        QList<QByteArray> a{"s1.mp3", "s2.mp3"}, b{"s1.mp3", "s2.mp3"};
        for (int i = 0; i < 40; ++i)
            a << "a" + QByteArray::number(i) + ".mp3";
        for (int i = 0; i < 30; ++i)
            b << "b" + QByteArray::number(i) + ".mp3";
        const QByteArray listA = List("first.m3u8", a), listB = List("second.m3u8", b);
        auto held = Hold(dest);
        QVERIFY(held);
        Background first(Args(kUpdate, listA, dest)), second(Args(kUpdate, listB, dest));
        QVERIFY2(first.WaitFor(WaitLine(dest)), first.Out().constData());
        QVERIFY2(second.WaitFor(WaitLine(dest)), second.Out().constData());
        QVERIFY(QDir(QFile::decodeName(dest)).isEmpty()); // neither has begun
        held.reset();
        QVERIFY2(first.Finish() == 0, first.Out().constData());
        QVERIFY2(second.Finish() == 0, second.Out().constData());
        // The shared files were copied once, by whichever went first.
        const QByteArray shared = "Уже есть: «" + dest + "/01 - s1.mp3»";
        QVERIFY2(first.Out().contains(shared) != second.Out().contains(shared),
                 QByteArray(first.Out() + second.Out()).constData());
        const QString a1 = Kept(listA, dest), b1 = Kept(listB, dest);
        QVERIFY2(a1.isEmpty(), qPrintable(a1));
        QVERIFY2(b1.isEmpty(), qPrintable(b1));
    }

    // A run that must not wait stops at once, and so does a waiting one on Ctrl-C (SIGINT):
    // exit 3, nothing in the folder.
    void stopsInsteadOfWaiting_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("noWait");
        QTest::newRow("tmpfs, --no-wait") << QStringLiteral("tmpfs") << true;
        QTest::newRow("fat, --no-wait") << QStringLiteral("fat") << true;
        QTest::newRow("tmpfs, Ctrl-C") << QStringLiteral("tmpfs") << false;
    }
    void stopsInsteadOfWaiting()
    {
        QFETCH(QString, fs);
        QFETCH(bool, noWait);
        SkipWithoutMount(fs);
        const auto mount = Volume(fs);
        QVERIFY(mount);
        const QByteArray dest = mount->path();
        const QByteArray list = List("list.m3u8", {"one.mp3", "two.mp3"});
        const auto held = Hold(dest);
        QVERIFY(held);
        QStringList options = kUpdate;
        if (noWait)
            options << QStringLiteral("--no-wait");
        Background run(Args(options, list, dest));
        QVERIFY2(run.WaitFor(WaitLine(dest)), run.Out().constData());
        if (!noWait)
            run.Signal(SIGINT);
        QCOMPARE(run.Finish(), 3);
        QVERIFY2(!noWait || run.Out() == WaitLine(dest) + '\n', run.Out().constData());
        QVERIFY(QDir(QFile::decodeName(dest)).isEmpty());
    }

    // The first run holds the folder at a question; killed there, it lets the second go on.
    void killedFirstLetsTheSecondGoOn_data() { FsRows(); }
    void killedFirstLetsTheSecondGoOn()
    {
        QFETCH(QString, fs);
        SkipWithoutMount(fs);
        const auto mount = Volume(fs);
        QVERIFY(mount);
        const QByteArray dest = mount->path();
        const QByteArray listA = List("first.m3u8", {"a1.mp3", "a2.mp3"});
        const QByteArray listB = List("second.m3u8", {"b1.mp3", "b2.mp3", "b3.mp3"});
        // A file of someone's under the first list's first name: the first run asks about it.
        QVERIFY(WriteFile(dest + "/01 - a1.mp3", "someone's"));
        AtTerminal first(Args({QStringLiteral("--number")}, listA, dest));
        QVERIFY(first.Started());
        QVERIFY2(first.WaitFor("[r]"), first.Out().constData());
        Background second(Args(kUpdate, listB, dest));
        QVERIFY2(second.WaitFor(WaitLine(dest)), second.Out().constData());
        first.Kill();
        QCOMPARE(second.Finish(), 0);
        const QString kept = Kept(listB, dest);
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
        QCOMPARE(StateOf(dest + "/01 - a1.mp3").size, qint64(9)); // someone's, untouched
    }

    // Between the run's reading of the record and its writing of it (the run waits at a
    // question), another program adds a line of its own list: the run's record keeps it.
    void recordKeepsLinesWrittenMeanwhile_data() { FsRows(); }
    void recordKeepsLinesWrittenMeanwhile()
    {
        QFETCH(QString, fs);
        SkipWithoutMount(fs);
        const auto mount = Volume(fs);
        QVERIFY(mount);
        const QByteArray dest = mount->path();
        const QByteArray list = List("list.m3u8", {"one.mp3", "two.mp3"});
        QVERIFY(WriteFile(dest + "/01 - one.mp3", "someone's"));
        AtTerminal run(Args(
            {QStringLiteral("--update"), QStringLiteral("--number"), QStringLiteral("--playlist")},
            list, dest));
        QVERIFY(run.Started());
        QVERIFY2(run.WaitFor("[r]"), run.Out().constData());
        // What a run elsewhere writes: its file, then a record with its line added.
        QVERIFY(WriteFile(dest + "/other.mp3", RandomBytes(7, 3000)));
        const qint64 mtime =
            QFileInfo(QFile::decodeName(dest + "/other.mp3")).lastModified().toSecsSinceEpoch();
        QFile record(QFile::decodeName(dest + "/.listhauler"));
        QByteArray text = record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
        record.close();
        if (text.isEmpty())
            text = "listhauler-record 1\n";
        const QByteArray line = "file\tother.mp3\t3000\t" + QByteArray::number(mtime) +
                                ".000000000\tДругой.m3u8\t/elsewhere/other.mp3\t3000\t" +
                                QByteArray::number(mtime) + ".000000000\t\n";
        QVERIFY(WriteFile(dest + "/.listhauler.new", text + line));
        QVERIFY(::rename(QByteArray(dest + "/.listhauler.new").constData(),
                         QByteArray(dest + "/.listhauler").constData()) == 0);
        run.Answer("s\n");
        QCOMPARE(run.Finish(), 0);
        QFile after(QFile::decodeName(dest + "/.listhauler"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QByteArray written = after.readAll();
        QVERIFY2(written.contains(line), written.constData());
        QVERIFY2(written.contains("file\t02 - two.mp3\t"), written.constData());
        QVERIFY2(written.contains("playlist\tlist.m3u8\t"), written.constData());
    }
};

QTEST_GUILESS_MAIN(TestConcurrent)
#include "tst_concurrent.moc"
