// The copy engine against real files: a scripted observer answers its questions, and each
// test checks byte for byte what the destination holds and that no temporary file is left.
#include "engine/CopyEngine.h"
#include "engine/CopyText.h"
#include "engine/FileSystemKind.h"
#include "engine/fs/FileSystem.h"
#include "platform/shell/ShellApi.h"
#include "tests/TestSystem.h"
#include "tests/engine/EngineTestUtil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

// Runs the copy engine against real files in temporary folders, with a ScriptedObserver whose
// scripted answers stand in for the user. Each test writes its sources, sets CopyOptions, runs a
// copy, and then checks three things: the CopyReport, the questions the observer was asked, and
// the bytes, times and names left in the destination. Data-driven tests pair a _data slot, which
// adds rows, with the slot of the same name, which fetches them. That is why the engine's enums
// are declared as metatypes here. init calls Next before every test and every row, and cleanup
// fails any test that leaves an entry with the temporary prefix in the destination. Tests that
// need mounts, links, FIFOs or resource limits skip when the system does not offer them.
Q_DECLARE_METATYPE(WriteMethod)
Q_DECLARE_METATYPE(ClashPolicy)
Q_DECLARE_METATYPE(ClashAnswer)

// How a source changes while it is copied.
enum class Change { Truncated, Rewritten, Grown, RenamedOver };
// Lets changedSource_data store a Change in a column. Each value picks one way that the onCheck
// hook alters a.mp3 while it is being copied.
Q_DECLARE_METATYPE(Change)

namespace {

// Runs a tool quietly; true when it succeeded.
bool Run(const QString &program, const QStringList &args)
{
    // A fresh QProcess for each call. Its output and errors go to the null device, so a tool's
    // messages never mix into the test log.
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    // Success needs all three: the tool finished within 30 seconds, did not crash, and exited with
    // code zero. A tool that is missing or hangs gives false, and the callers then skip or leave
    // the volume unmounted.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Overload for QString folder names, used by FatVolume's wait loop. It forwards to the overload of
// the same name shown below.
bool IsMountPoint(const QString &dir)
{
    return IsMountPoint(B(dir));
}

// A small FAT image mounted through fusefat in the foreground, so that a test can kill its
// process as a stick pulled out would end it. Unmounted when it goes.
class FatVolume {
public:
    // Every step that fails returns early and leaves mounted_ false, so a caller only has to test
    // Mounted and skip. Because IsSuperUser is tested first, a run without root rights never
    // creates or sizes the image. The image is 16 << 20 bytes, which is 16 MiB.
    FatVolume(const QString &image, const QString &dir) : dir_(dir)
    {
        QFile img(image);
        if (!IsSuperUser() || !img.open(QIODevice::WriteOnly) || !img.resize(16 << 20))
            return;
        img.close();
        // Clusters of 2 KiB: fusefat shows the files of a volume with 512-byte ones as empty.
        if (!Run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-s"), QStringLiteral("4"), image}))
            return;
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("fusefat"), {QStringLiteral("-f"), QStringLiteral("-o"),
                                                   QStringLiteral("rw+"), image, dir});
        // A process that never starts leaves nothing mounted and mounted_ still false.
        if (!process_.waitForStarted())
            return;
        // Polls every 10 ms for at most 6000 rounds, about one minute. A fusefat process that
        // exits early ends the wait at once, because the loop also requires it to be running.
        for (int i = 0; i < 6000 && !IsMountPoint(dir) && process_.state() == QProcess::Running;
             ++i)
            QThread::msleep(10);
        // Taken from a final check rather than from the loop's exit, so a timeout and a process
        // that died both leave it false.
        mounted_ = IsMountPoint(dir);
    }
    // Unmounts only what it mounted. It then gives the process 5 seconds to end by itself before
    // killing it. This way a process already killed by Kill, or one that never mounted, is still
    // ended without the test hanging.
    ~FatVolume()
    {
        if (mounted_)
            Run(QStringLiteral("fusermount"), {QStringLiteral("-u"), dir_});
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool Mounted() const { return mounted_; }
    // Ends the foreground fusefat process abruptly through its process id, so the mount stops
    // answering in the middle of a copy. The destructor still runs afterwards and cleans up.
    void Kill() { KillAtOnce(process_.processId()); }

private:
    QString dir_;
    QProcess process_;
    bool mounted_ = false;
};

// True when any entry of the folder starts with the temporary prefix. cleanup calls it on the
// destination after every test, so a leftover temporary fails the test whatever else it checked.
bool HasTemporaries(const QString &dir)
{
    for (const QString &name : Entries(dir)) {
        if (name.startsWith(QLatin1String(".listhauler-")))
            return true;
    }
    return false;
}

} // namespace

// Each private slot is a Qt Test function, with init before and cleanup after it. The folders
// src_, dst_, tmp_ and the counter round_ used throughout are not declared here, so they come from
// EngineFolders.
class TestCopyEngine : public QObject, public EngineFolders {
    Q_OBJECT

private slots:
    // Qt calls this before every test function and before every row of a data-driven one.
    void init() { Next(); }
    // A temporary left behind fails the test that left it, even when that test's own checks
    // passed.
    void cleanup() { QVERIFY(!HasTemporaries(dst_)); }

    void splitSourceList()
    {
        // The explicit length of 20 keeps the embedded zeros, which the C-string constructor would
        // cut at the first one. The 19 written bytes (8 + 1 + 8 + 2) plus the literal's own
        // terminator make 20.
        const QByteArray list("/a/x.mp3\0/b/y.mp3\0\0", 20);
        // Splitting stops at the first empty entry, so exactly the two paths come back.
        QCOMPARE(SplitSourceList(list.constData()), (QList<QByteArray>{"/a/x.mp3", "/b/y.mp3"}));
        // A list whose first entry is empty yields no paths at all.
        QVERIFY(SplitSourceList("\0").isEmpty());
    }

    void copiesEachMethod_data()
    {
        QTest::addColumn<WriteMethod>("method");
        QTest::newRow("auto") << WriteMethod::Auto;
        QTest::newRow("O_TMPFILE, AT_EMPTY_PATH") << WriteMethod::TmpFileEmptyPath;
        QTest::newRow("O_TMPFILE, /proc/self/fd") << WriteMethod::TmpFileProc;
        QTest::newRow("hidden temporary name") << WriteMethod::HiddenTemp;
        QTest::newRow("in place (FAT)") << WriteMethod::Direct;
    }
    void copiesEachMethod()
    {
        QFETCH(WriteMethod, method);
        // Three sources of 3 MiB, 1000 bytes and zero bytes, each with its own modification time.
        // A copy that shared a time between files or dropped the empty file would show up in the
        // comparisons below.
        QVERIFY(WriteFile(S("b.mp3"), Pattern(3 << 20, 'b'), 1500000000));
        QVERIFY(WriteFile(S("a.mp3"), Pattern(1000, 'a'), 1400000000));
        QVERIFY(WriteFile(S("empty.mp3"), {}, 1300000000));
        // a.mp3 gets an unusual mode, owner read/write plus group read. The permission comparison
        // therefore shows that the mode is carried over, not merely left at some default.
        QFile::setPermissions(S("a.mp3"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        ScriptedObserver observer;
        CopyOptions options;
        options.method = method;
        const CopyReport report = Copy({"b.mp3", "a.mp3", "empty.mp3"}, observer, options);
        // A system may refuse to name a file through /proc/self/fd. Such a refusal is recognised
        // by "fd" in the first file's reason and skips the row instead of failing it.
        if (method == WriteMethod::TmpFileProc && report.result != CopyResult::Ok &&
            report.files[0].reason.contains(QLatin1String("fd")))
            QSKIP("naming through /proc/self/fd is refused here");
        QCOMPARE(report.result, CopyResult::Ok);
        // With nothing in the destination yet, no clash and no error may come up.
        QVERIFY(observer.clashes.isEmpty() && observer.errors.isEmpty());
        QCOMPARE(SortedEntries(dst_), (QStringList{"a.mp3", "b.mp3", "empty.mp3"}));
        for (const char *name : {"a.mp3", "b.mp3", "empty.mp3"}) {
            const QString n = QLatin1String(name);
            QCOMPARE(ReadFile(D(n)), ReadFile(S(n)));
            // Each file must match its source in bytes, modification time and permissions alike.
            QCOMPARE(QFileInfo(D(n)).lastModified(), QFileInfo(S(n)).lastModified());
            QCOMPARE(QFileInfo(D(n)).permissions(), QFileInfo(S(n)).permissions());
            QCOMPARE(report.files[0].result, FileResult::Copied);
        }
        // The second file's report entry carries the destination path of a.mp3 as its target.
        QCOMPARE(report.files[1].target, B(D("a.mp3")));
        // Copied in list order: each name appeared no later than the one after it (the change
        // time moves with the rename into place; Qt gives the write time for it on Windows).
        FileStat first, second;
        QCOMPARE(StatPath(B(D("b.mp3")), first), 0);
        QCOMPARE(StatPath(B(D("a.mp3")), second), 0);
        // Compared as (seconds, nanoseconds) pairs, so a tie in whole seconds is settled by the
        // nanoseconds. Equal pairs still pass.
        QVERIFY(std::pair(first.ctimeSec, first.ctimeNsec) <=
                std::pair(second.ctimeSec, second.ctimeNsec));
    }

    // Each row gives the policy, the answers the observer hands out in turn, how many questions
    // must be asked, the overall result, and what each of four destination names must hold.
    void clashes_data()
    {
        QTest::addColumn<ClashPolicy>("policy");
        QTest::addColumn<QList<ClashAnswer>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<CopyResult>("result");
        QTest::addColumn<QStringList>(
            "expected"); // a.mp3, b.mp3, then a (2).mp3, b (2).mp3: "new", "old" or ""

        using A = ClashAnswer;
        // Both originals untouched and no (2) copies. This is the outcome shared by skip all,
        // cancel and the Fail policy.
        const QStringList old{"old", "old", "", ""};
        // Two clashes and two questions: Replace puts the new a.mp3 in place, and Skip leaves the
        // old b.mp3.
        QTest::newRow("replace, skip") << ClashPolicy::Ask << QList<A>{A::Replace, A::Skip} << 2
                                       << CopyResult::Ok << QStringList{"new", "old", "", ""};
        // KeepBoth writes the new a.mp3 as a (2).mp3 and leaves a.mp3 old. Replace then overwrites
        // b.mp3.
        QTest::newRow("keep both, replace")
            << ClashPolicy::Ask << QList<A>{A::KeepBoth, A::Replace} << 2 << CopyResult::Ok
            << QStringList{"old", "new", "new", ""};
        // An answer ending in All settles every later clash as well, so only one question is
        // asked.
        QTest::newRow("replace all") << ClashPolicy::Ask << QList<A>{A::ReplaceAll} << 1
                                     << CopyResult::Ok << QStringList{"new", "new", "", ""};
        QTest::newRow("skip all") << ClashPolicy::Ask << QList<A>{A::SkipAll} << 1 << CopyResult::Ok
                                  << old;
        QTest::newRow("keep both for all")
            << ClashPolicy::Ask << QList<A>{A::KeepBothAll} << 1 << CopyResult::Ok
            << QStringList{"old", "old", "new", "new"};
        // Cancel on the second question leaves everything old, even a.mp3 that the first answer
        // would have replaced. This works because nothing is written until all questions are
        // answered.
        QTest::newRow("cancel") << ClashPolicy::Ask << QList<A>{A::Replace, A::Cancel} << 2
                                << CopyResult::Cancelled << old;
        // Any policy other than Ask decides without asking, hence zero questions.
        QTest::newRow("policy: replace all") << ClashPolicy::ReplaceAll << QList<A>{} << 0
                                             << CopyResult::Ok << QStringList{"new", "new", "", ""};
        QTest::newRow("policy: skip all")
            << ClashPolicy::SkipAll << QList<A>{} << 0 << CopyResult::Ok << old;
        QTest::newRow("policy: keep both")
            << ClashPolicy::KeepBothAll << QList<A>{} << 0 << CopyResult::Ok
            << QStringList{"old", "old", "new", "new"};
        // Fail asks nobody and fails both clashing files, so the result is FilesFailed. c.mp3 is
        // still copied.
        QTest::newRow("no one to ask")
            << ClashPolicy::Fail << QList<A>{} << 0 << CopyResult::FilesFailed << old;
    }
    void clashes()
    {
        QFETCH(ClashPolicy, policy);
        QFETCH(QList<ClashAnswer>, answers);
        QFETCH(int, questions);
        QFETCH(CopyResult, result);
        QFETCH(QStringList, expected);
        // Sources are newer (1600000000) and destinations older (1500000000), and the contents
        // differ. So neither clash can be taken for an identical file.
        for (const char *n : {"a.mp3", "b.mp3"}) {
            QVERIFY(WriteFile(S(QLatin1String(n)), "new " + QByteArray(n), 1600000000));
            QVERIFY(WriteFile(D(QLatin1String(n)), "older " + QByteArray(n), 1500000000));
        }
        // c.mp3 has no clash. Whether it lands shows whether the copy went on past the questions.
        QVERIFY(WriteFile(S("c.mp3"), "c"));
        ScriptedObserver observer;
        observer.clashAnswers = answers;
        CopyOptions options;
        options.clashes = policy;
        const CopyReport report = Copy({"a.mp3", "b.mp3", "c.mp3"}, observer, options);
        QCOMPARE(report.result, result);
        QCOMPARE(observer.clashes.size(), questions);
        if (questions) {
            const ClashQuestion &q = observer.clashes.first();
            QCOMPARE(q.source, B(S("a.mp3")));
            QCOMPARE(q.target, B(D("a.mp3")));
            // The sizes are those of the contents: "new a.mp3" is 9 bytes and "older a.mp3" is 11.
            QCOMPARE(q.sourceFacts.size, 9);
            QCOMPARE(q.targetFacts.size, 11);
            QCOMPARE(q.targetFacts.mtimeSec, 1500000000);
        }
        // i picks one of the four names, and i % 2 picks the a or b stem its content is built
        // from. An empty expectation is compared with <missing>, the text the tests read back for
        // an absent file.
        const QStringList names{"a.mp3", "b.mp3", "a (2).mp3", "b (2).mp3"};
        for (int i = 0; i < 4; ++i) {
            const QByteArray n = names[i % 2].toLatin1();
            const QByteArray want = expected[i] == "new"   ? "new " + n
                                    : expected[i] == "old" ? "older " + n
                                                           : QByteArray("<missing>");
            QCOMPARE(ReadFile(D(names[i])), want);
        }
        // Nothing is written before the questions are settled, so a cancel copies nothing.
        QCOMPARE(QFile::exists(D("c.mp3")), result != CopyResult::Cancelled);
    }

    void identicalIsLeftAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("identical");
        // "copy" writes different bytes (y instead of x) with the same size and time. The row
        // still expects identical, so the test pins down that the judgement rests on size and
        // time, not content.
        QTest::newRow("same size and time") << "copy" << true;
        QTest::newRow("hard link") << "link" << true;
        // "newer" sets the destination 100 seconds later, and "partial" keeps the time but only
        // 4096 of the 5000 bytes. Both must be asked about.
        QTest::newRow("same size, other time") << "newer" << false;
        QTest::newRow("shorter, same time") << "partial" << false;
        QTest::newRow("same second, other nanoseconds") << "ns" << false;
    }
    void identicalIsLeftAlone()
    {
        QFETCH(QString, how);
        QFETCH(bool, identical);
        const QByteArray content = Pattern(5000, 'x');
        QVERIFY(WriteFile(S("a.mp3"), content, 1500000000));
        // A hard link makes the destination the source file itself, so it is identical whatever
        // the times say.
        if (how == "link")
            QCOMPARE(MakeHardLink(B(S("a.mp3")), B(D("a.mp3"))), QString());
        else if (how == "partial")
            QVERIFY(WriteFile(D("a.mp3"), content.left(4096), 1500000000));
        else
            QVERIFY(
                WriteFile(D("a.mp3"), Pattern(5000, 'y'), how == "copy" ? 1500000000 : 1500000100));
        // Times are set after writing: both at 1500000000 s, one with 250000000 ns and one with
        // 500000000 ns. The nanoseconds alone must make the pair differ.
        if (how == "ns") {
            SetFileTimes(B(S("a.mp3")), 1500000000, 250000000);
            SetFileTimes(B(D("a.mp3")), 1500000000, 500000000);
        }
        const QByteArray before = ReadFile(D("a.mp3"));
        ScriptedObserver observer;
        // Skip answers the clash in the rows that ask, so in every row the destination must read
        // back exactly as before.
        observer.clashAnswers = {ClashAnswer::Skip};
        const CopyReport report = Copy({"a.mp3"}, observer);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(observer.clashes.size(), identical ? 0 : 1);
        QCOMPARE(report.files[0].result, identical ? FileResult::Identical : FileResult::Skipped);
        QCOMPARE(ReadFile(D("a.mp3")), before);
    }

    void sameFileTwice()
    {
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        // A symbolic link, or where the system allows none, a second hard link: one file.
        if (!MakeSymlink(B(S("a.mp3")), B(S("link.mp3"))).isEmpty())
            QCOMPARE(MakeHardLink(B(S("a.mp3")), B(S("link.mp3"))), QString());
        ScriptedObserver observer;
        // a.mp3 is listed twice and once more through a link, and all three name one file. The
        // second and third entries come back as Duplicate, with no clash question and no second
        // copy.
        const CopyReport report = Copy({"a.mp3", "a.mp3", "link.mp3"}, observer);
        QCOMPARE(report.result, CopyResult::Ok);
        QVERIFY(observer.clashes.isEmpty());
        QCOMPARE(SortedEntries(dst_), QStringList{"a.mp3"});
        QCOMPARE(report.files[1].result, FileResult::Duplicate);
        QCOMPARE(report.files[2].result, FileResult::Duplicate);
    }

    void twoSourcesOfOneName()
    {
        QDir().mkpath(S("one"));
        QDir().mkpath(S("two"));
        QVERIFY(WriteFile(S("one/x.mp3"), "first"));
        QVERIFY(WriteFile(S("two/x.mp3"), "second"));
        ScriptedObserver observer;
        observer.clashAnswers = {ClashAnswer::KeepBoth};
        // Both sources map to x.mp3. The clash is with a file copied earlier in this same run, so
        // earlierSource names the first source, and KeepBoth gives the second one x (2).mp3.
        const CopyReport report = Copy({"one/x.mp3", "two/x.mp3"}, observer);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(observer.clashes.size(), 1);
        QCOMPARE(observer.clashes[0].earlierSource, B(S("one/x.mp3")));
        QCOMPARE(ReadFile(D("x.mp3")), QByteArray("first"));
        QCOMPARE(ReadFile(D("x (2).mp3")), QByteArray("second"));
    }

    void ontoItself()
    {
        QVERIFY(WriteFile(D("a.mp3"), "mine", 1500000000));
        QVERIFY(WriteFile(S("a.mp3"), "other", 1500000000));
        ScriptedObserver observer;
        observer.clashAnswers = {ClashAnswer::Replace};
        // The folder's own file, then another of that name that the user agrees to replace:
        // a file that is itself listed is never replaced, so the other gets a name of its own.
        const CopyReport report = CopyFiles({B(D("a.mp3")), B(S("a.mp3"))}, B(dst_), observer, {});
        QCOMPARE(report.result, CopyResult::Ok);
        // The first source is the destination's own file, so it is reported as Identical and its
        // content stays.
        QCOMPARE(report.files[0].result, FileResult::Identical);
        QCOMPARE(ReadFile(D("a.mp3")), QByteArray("mine"));
        QCOMPARE(ReadFile(D("a (2).mp3")), QByteArray("other"));
    }

    void symlinkInDestination_data()
    {
        QTest::addColumn<ClashAnswer>("answer");
        QTest::addColumn<bool>("toSource");
        QTest::newRow("replace, link elsewhere") << ClashAnswer::Replace << false;
        QTest::newRow("replace, link to the source") << ClashAnswer::Replace << true;
        QTest::newRow("skip") << ClashAnswer::Skip << false;
    }
    void symlinkInDestination()
    {
        QFETCH(ClashAnswer, answer);
        QFETCH(bool, toSource);
        QVERIFY(WriteFile(S("a.mp3"), "new content"));
        // The link's target lies outside both folders and is named with round_, so each row gets
        // its own file.
        const QString victim = tmp_.filePath(QStringLiteral("victim%1").arg(round_));
        QVERIFY(WriteFile(victim, "precious"));
        // Where no symbolic link can be made, the reason returned becomes the skip message.
        if (const QString why = MakeSymlink(B(toSource ? S("a.mp3") : victim), B(D("a.mp3")));
            !why.isEmpty())
            QSKIP(qPrintable(why));
        ScriptedObserver observer;
        observer.clashAnswers = {answer};
        const CopyReport report = Copy({"a.mp3"}, observer);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(observer.clashes.size(), 1);
        // The question's facts about the target must say that it is a symbolic link.
        QVERIFY(observer.clashes[0].targetFacts.symlink);
        // Whatever the answer, the file behind the link keeps its bytes. In the row where the link
        // points at the source, the source keeps its content too.
        QCOMPARE(ReadFile(victim), QByteArray("precious"));
        QCOMPARE(ReadFile(S("a.mp3")), QByteArray("new content"));
        // Replace puts a regular file in place of the link. Skip keeps the link itself.
        QCOMPARE(QFileInfo(D("a.mp3")).isSymLink(), answer == ClashAnswer::Skip);
        if (answer == ClashAnswer::Replace)
            QCOMPARE(ReadFile(D("a.mp3")), QByteArray("new content"));
    }

    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Each row expects the Russian system text for its case: a directory, something that is
        // not a regular file, and no such file or directory.
        QTest::newRow("directory") << "dir" << QStringLiteral("это каталог");
        QTest::newRow("FIFO") << "fifo" << QStringLiteral("это не обычный файл");
        QTest::newRow("missing") << "none" << QStringLiteral("нет такого файла или каталога");
    }
    void notAFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The "missing" row creates nothing at odd.mp3, so the engine meets a name that does not
        // exist.
        if (kind == "dir")
            QDir().mkpath(S("odd.mp3"));
        else if (kind == "fifo")
            if (const QString why = MakeFifo(B(S("odd.mp3"))); !why.isEmpty())
                QSKIP(qPrintable(why));
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        ScriptedObserver observer;
        // The one error is answered with Skip, so a.mp3 is still copied and the result is
        // FilesFailed, not Cancelled.
        observer.errorAnswers = {ErrorAnswer::Skip};
        const CopyReport report = Copy({"odd.mp3", "a.mp3"}, observer);
        QCOMPARE(report.result, CopyResult::FilesFailed);
        QCOMPARE(observer.errors.size(), 1);
        QVERIFY2(observer.errors[0].text.contains(reason), qPrintable(observer.errors[0].text));
        // The error text must also name the source path, in the form Shown gives it.
        QVERIFY(observer.errors[0].text.contains(Shown(S("odd.mp3"))));
        QCOMPARE(report.files[0].result, FileResult::Failed);
        QCOMPARE(SortedEntries(dst_), QStringList{"a.mp3"});
    }

    void vanishedSource_data()
    {
        QTest::addColumn<ErrorAnswer>("answer");
        QTest::newRow("retry after it is back") << ErrorAnswer::Retry;
        QTest::newRow("skip") << ErrorAnswer::Skip;
        QTest::newRow("cancel") << ErrorAnswer::Cancel;
    }
    void vanishedSource()
    {
        QFETCH(ErrorAnswer, answer);
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        QVERIFY(WriteFile(S("b.mp3"), "b"));
        QVERIFY(WriteFile(S("c.mp3"), "c"));
        ScriptedObserver observer;
        observer.errorAnswers = {answer};
        // b.mp3 disappears once copying starts, so the engine meets the absence in the middle of
        // the run.
        observer.onCopyingStarts = [&] { QFile::remove(S("b.mp3")); };
        // The file comes back while the question is open. A Retry answer then finds it and copies
        // the new content.
        observer.onError = [&] { QVERIFY(WriteFile(S("b.mp3"), "b is back")); };
        const CopyReport report = Copy({"a.mp3", "b.mp3", "c.mp3"}, observer);
        QCOMPARE(observer.errors.size(), 1);
        QVERIFY(observer.errors[0].text.contains(QStringLiteral("нет такого файла")));
        QCOMPARE(ReadFile(D("a.mp3")), QByteArray("a"));
        if (answer == ErrorAnswer::Retry) {
            QCOMPARE(report.result, CopyResult::Ok);
            QCOMPARE(ReadFile(D("b.mp3")), QByteArray("b is back"));
        } else {
            QCOMPARE(report.result,
                     answer == ErrorAnswer::Skip ? CopyResult::FilesFailed : CopyResult::Cancelled);
            QVERIFY(!QFile::exists(D("b.mp3")));
        }
        // Only Cancel stops the run before c.mp3. Skip and Retry both go on to copy it.
        QCOMPARE(QFile::exists(D("c.mp3")), answer != ErrorAnswer::Cancel);
    }

    void readOnlyDestination()
    {
        // The first choice is a small read-only mount over the destination, which gives the
        // read-only error. Otherwise the folder is made read-only, which gives permission denied.
        // Root ignores folder permissions, so as root only the mount will serve.
        const bool mounted = MountSmallFileSystem(B(dst_), "size=1m", true).isEmpty();
        if (!mounted && IsSuperUser())
            QSKIP("cannot make a read-only folder as root here");
        if (!mounted) {
            if (const QString why = MakeFolderReadOnly(B(dst_)); !why.isEmpty())
                QSKIP(qPrintable(why));
        }
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        QVERIFY(WriteFile(S("b.mp3"), "b"));
        ScriptedObserver observer;
        observer.errorAnswers = {ErrorAnswer::SkipAll};
        const CopyReport report = Copy({"a.mp3", "b.mp3"}, observer);
        // Listed while the mount is still in place, since that is what the engine wrote to.
        const QStringList left = Entries(dst_);
        if (mounted)
            Unmount(B(dst_));
        QCOMPARE(report.result, CopyResult::FilesFailed);
        QCOMPARE(observer.errors.size(), 1); // skip all answers the second one
        QVERIFY2(observer.errors[0].text.contains(mounted ? QStringLiteral("только для чтения")
                                                          : QStringLiteral("нет доступа")),
                 qPrintable(observer.errors[0].text));
        // Neither file nor any temporary was left in the destination.
        QVERIFY(left.isEmpty());
        QCOMPARE(report.files[1].result, FileResult::Failed);
    }

    void fullDisk_data()
    {
        QTest::addColumn<WriteMethod>("method");
        QTest::newRow("auto") << WriteMethod::Auto;
        QTest::newRow("hidden temporary name") << WriteMethod::HiddenTemp;
        QTest::newRow("in place (FAT)") << WriteMethod::Direct;
    }
    void fullDisk()
    {
        QFETCH(WriteMethod, method);
        QVERIFY(WriteFile(S("small.mp3"), Pattern(100 << 10, 's')));
        QVERIFY(WriteFile(S("big.mp3"), Pattern(3 << 20, 'b')));
        QVERIFY(WriteFile(S("last.mp3"), Pattern(200 << 10, 'l')));
        const QList<QByteArray> sources = Sources({"small.mp3", "big.mp3", "last.mp3"});
        const QByteArray dst = B(dst_);
        // A child with a small file-size limit: writing past it fails as a full disk would.
        const int status = RunWithFileSizeLimit(1 << 20, [&] {
            CopyObserver quiet; // errors skip the file
            CopyOptions options;
            options.method = method;
            const CopyReport report = CopyFiles(sources, dst, quiet, options);
            // The child can only hand back an int. It returns the result when big.mp3's reason
            // names that file and 99 otherwise, and 99 fails the comparison below.
            const bool reasonNamesBig = report.files[1].reason.contains(QLatin1String("big.mp3"));
            return reasonNamesBig ? int(report.result) : 99;
        });
        // A negative status means no size limit could be set on this system.
        if (status < 0)
            QSKIP("a limit on the size of a process's files is a POSIX rlimit");
        QCOMPARE(status, int(CopyResult::FilesFailed));
        // big.mp3 left nothing behind, not even part of a file, and the file after it was still
        // copied whole.
        QCOMPARE(SortedEntries(dst_), (QStringList{"last.mp3", "small.mp3"}));
        QCOMPARE(ReadFile(D("small.mp3")), ReadFile(S("small.mp3")));
        QCOMPARE(ReadFile(D("last.mp3")), ReadFile(S("last.mp3")));
    }

    void cancelInLargeFile_data()
    {
        QTest::addColumn<WriteMethod>("method");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new, auto") << WriteMethod::Auto << false;
        QTest::newRow("new, hidden temporary name") << WriteMethod::HiddenTemp << false;
        QTest::newRow("new, in place (FAT)") << WriteMethod::Direct << false;
        QTest::newRow("replacing, auto") << WriteMethod::Auto << true;
        QTest::newRow("replacing, in place (FAT)") << WriteMethod::Direct << true;
    }
    void cancelInLargeFile()
    {
        QFETCH(WriteMethod, method);
        QFETCH(bool, replacing);
        QVERIFY(WriteFile(S("first.mp3"), "first"));
        // 8 << 20 = 8 MiB in 256 KiB blocks is 32 blocks, so a cancel at the tenth block lies well
        // before the end.
        QVERIFY(WriteFile(S("large.mp3"), Pattern(8 << 20, 'L')));
        QVERIFY(WriteFile(S("after.mp3"), "after"));
        if (replacing)
            QVERIFY(WriteFile(D("large.mp3"), "the old one"));
        ScriptedObserver observer;
        observer.clashAnswers = {ClashAnswer::Replace};
        observer.cancelAtCheck = 2 + 10; // first.mp3 takes two checks; then 10 blocks of large
        CopyOptions options;
        options.method = method;
        // With the largest block equal to the first, every block is 256 KiB. The check count then
        // maps directly to blocks.
        options.blockSize = 256 << 10;
        options.maxBlockSize = options.blockSize;
        const CopyReport report = Copy({"first.mp3", "large.mp3", "after.mp3"}, observer, options);
        QCOMPARE(report.result, CopyResult::Cancelled);
        QCOMPARE(observer.checks, 12); // stopped at once, not at the end of the file
        QCOMPARE(ReadFile(D("first.mp3")), QByteArray("first"));
        // A file being replaced keeps its old content, and a new one leaves nothing under its
        // name.
        QCOMPARE(ReadFile(D("large.mp3")),
                 replacing ? QByteArray("the old one") : QByteArray("<missing>"));
        QVERIFY(!QFile::exists(D("after.mp3")));
        // after.mp3 is never reached and is reported as NotCopied rather than failed.
        QCOMPARE(report.files[2].result, FileResult::NotCopied);
    }

    void lowSpace_data()
    {
        QTest::addColumn<PreStartPolicy>("policy");
        QTest::addColumn<CopyResult>("result");
        QTest::newRow("asked, cancelled") << PreStartPolicy::Ask << CopyResult::Cancelled;
        QTest::newRow("nobody to ask") << PreStartPolicy::Refuse << CopyResult::NotEnoughSpace;
    }
    void lowSpace()
    {
        QFETCH(PreStartPolicy, policy);
        QFETCH(CopyResult, result);
        // A 1 MiB file system against two 600 KiB sources: 1200 KiB are needed, more than the 1024
        // KiB it can hold.
        if (const QString why = MountSmallFileSystem(B(dst_), "size=1m", false); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(WriteFile(S("a.mp3"), Pattern(600 << 10, 'a')));
        QVERIFY(WriteFile(S("b.mp3"), Pattern(600 << 10, 'b')));
        ScriptedObserver observer;
        CopyOptions options;
        options.preStart = policy;
        const CopyReport report = Copy({"a.mp3", "b.mp3"}, observer, options);
        const QStringList left = Entries(dst_);
        Unmount(B(dst_));
        QCOMPARE(report.result, result);
        // Ask puts exactly one space question, and the observer's answer cancels the run. Refuse
        // asks nothing and fails with the Russian not-enough-space text.
        QCOMPARE(observer.spaceQuestions, policy == PreStartPolicy::Ask ? 1 : 0);
        if (policy == PreStartPolicy::Refuse)
            QVERIFY2(report.error.startsWith(QStringLiteral("Недостаточно места")),
                     qPrintable(report.error));
        QVERIFY(left.isEmpty()); // nothing written before the answer
    }

    // The space needed is rounded up and the free space down, so that two sizes that differ
    // never read alike.
    void lowSpaceWording_data()
    {
        QTest::addColumn<qint64>("needed");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("sizes");
        const qint64 mb = 1 << 20;
        // 30.2 MiB needed rounds up to 31, and 29.8 MiB free rounds down to 29.
        QTest::newRow("30.2 MB and 29.8 MB") << qint64(30.2 * mb) << qint64(29.8 * mb)
                                             << QStringLiteral("нужно 31 МБ, свободно 29 МБ");
        // 30 MiB plus one 4096-byte block already needs 31, while exactly 30 MiB free stays 30.
        QTest::newRow("30 MB and a block, 30 MB")
            << 30 * mb + 4096 << 30 * mb << QStringLiteral("нужно 31 МБ, свободно 30 МБ");
        // Gigabytes take one decimal with a comma: 1.24 GiB rounds up to 1,3. Smaller sizes stay
        // in whole megabytes, so 800 reads as 800.
        QTest::newRow("1.24 GB and 800 MB") << qint64(1.24 * 1024 * mb) << 800 * mb
                                            << QStringLiteral("нужно 1,3 ГБ, свободно 800 МБ");
        // Below a megabyte, sizes are given in whole bytes, so 900 and 899 still read differently.
        QTest::newRow("bytes") << qint64(900) << qint64(899)
                               << QStringLiteral("нужно 900 байт, свободно 899 байт");
    }
    void lowSpaceWording()
    {
        QFETCH(qint64, needed);
        QFETCH(qint64, available);
        QFETCH(QString, sizes);
        // LowSpaceText takes the folder, the size needed and the size available. The folder
        // appears inside « » in native separators.
        QCOMPARE(LowSpaceText({"/media/stick", needed, available}),
                 QStringLiteral("Недостаточно места в «") +
                     QDir::toNativeSeparators(QStringLiteral("/media/stick")) +
                     QStringLiteral("»: ") + sizes + QLatin1Char('.'));
    }

    void fatNames_data()
    {
        QTest::addColumn<FatNameAnswer>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<CopyResult>("result");
        // The colon and the question mark each become an underscore, so a:b?.mp3 is written as
        // a_b_.mp3.
        QTest::newRow("rename") << FatNameAnswer::Rename << QStringList{"a_b_.mp3", "ok.mp3"}
                                << CopyResult::Ok;
        QTest::newRow("skip") << FatNameAnswer::Skip << QStringList{"ok.mp3"} << CopyResult::Ok;
        QTest::newRow("cancel") << FatNameAnswer::Cancel << QStringList{} << CopyResult::Cancelled;
    }
    void fatNames()
    {
        QFETCH(FatNameAnswer, answer);
        QFETCH(QStringList, expected);
        QFETCH(CopyResult, result);
        // Windows itself refuses such a source name: there the name is asked for instead.
        QStringList sources{"a:b?.mp3", "ok.mp3"};
        CopyOptions options;
        // Where the source name cannot be created, the file is called colon.mp3 instead.
        // targetNames then asks for the FAT-invalid name in the destination.
        if (!WriteFile(S(sources[0]), "colon")) {
            sources[0] = QStringLiteral("colon.mp3");
            QVERIFY(WriteFile(S(sources[0]), "colon"));
            options.targetNames = {"a:b?.mp3", "ok.mp3"};
        }
        QVERIFY(WriteFile(S("ok.mp3"), "ok"));
        ScriptedObserver observer;
        observer.fatNames = answer;
        // Forcing the FAT kind makes the name check run on an ordinary folder.
        options.fileSystem = FileSystemKind::Fat;
        const CopyReport report = Copy(sources, observer, options);
        QCOMPARE(report.result, result);
        // One question is asked before anything is written, so after Cancel even ok.mp3 is absent.
        QCOMPARE(observer.fatQuestions, 1);
        QCOMPARE(SortedEntries(dst_), expected);
        if (answer == FatNameAnswer::Rename)
            QCOMPARE(ReadFile(D("a_b_.mp3")), QByteArray("colon"));
    }

    void fatTooLarge_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("skip it") << true;
        QTest::newRow("cancel") << false;
    }
    void fatTooLarge()
    {
        QFETCH(bool, skip);
        QVERIFY(WriteFile(S("ok.mp3"), "ok"));
        QFile big(S("huge.flac"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 4 << 30 bytes is 4 GiB, one byte past the largest file FAT can hold.
        QVERIFY(big.resize(qint64(4) << 30)); // sparse: takes no room
        big.close();
        ScriptedObserver observer;
        observer.fatTooLarge = skip;
        CopyOptions options;
        options.fileSystem = FileSystemKind::Fat;
        const CopyReport report = Copy({"huge.flac", "ok.mp3"}, observer, options);
        // Skip fails the large file but still copies ok.mp3. Cancel leaves the destination empty
        // because the question comes first.
        QCOMPARE(report.result, skip ? CopyResult::FilesFailed : CopyResult::Cancelled);
        QCOMPARE(observer.fatQuestions, 1);
        QCOMPARE(SortedEntries(dst_), skip ? QStringList{"ok.mp3"} : QStringList{});
    }

    void fatTimesHaveTwoSecondSteps_data()
    {
        QTest::addColumn<FileSystemKind>("kind");
        QTest::addColumn<bool>("identical");
        QTest::newRow("FAT") << FileSystemKind::Fat << true;
        QTest::newRow("ordinary") << FileSystemKind::Ordinary << false;
    }
    void fatTimesHaveTwoSecondSteps()
    {
        QFETCH(FileSystemKind, kind);
        QFETCH(bool, identical);
        // Both files are 9 bytes with different bytes, and their times are one second apart. With
        // FAT's two-second steps the times count as equal and no question comes. On an ordinary
        // file system they differ, and Skip answers the clash.
        QVERIFY(WriteFile(S("a.mp3"), "same size", 1500000001));
        QVERIFY(WriteFile(D("a.mp3"), "SAME SIZE", 1500000000));
        ScriptedObserver observer;
        observer.clashAnswers = {ClashAnswer::Skip};
        CopyOptions options;
        options.fileSystem = kind;
        QCOMPARE(Copy({"a.mp3"}, observer, options).result, CopyResult::Ok);
        QCOMPARE(observer.clashes.isEmpty(), identical);
    }

    void realFat()
    {
        const QString image = tmp_.filePath(QStringLiteral("fat.img"));
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(32 << 20));
        img.close();
        // Unlike FatVolume, fusefat runs here without -f, so Run returns once the tool exits and
        // the mount stays up.
        if (!IsSuperUser() || !Run(QStringLiteral("mkfs.vfat"), {image}) ||
            !Run(QStringLiteral("fusefat"),
                 {QStringLiteral("-o"), QStringLiteral("rw+"), image, dst_}))
            QSKIP("fusefat is not available here");
        // Unmounted however the test ends; the folder's handle is closed first, or the
        // unmount finds the volume busy and the mount outlives the test.
        const auto unmount = qScopeGuard([this] {
            Run(QStringLiteral("fusermount"), {QStringLiteral("-u"), dst_});
        });
        int err = 0;
        // The folder is opened only to read its Kind. With no fileSystem option set, that Kind
        // must come out as Fat by detection alone.
        std::unique_ptr<Folder> folder = Folder::Open(B(dst_), err);
        QVERIFY(folder);
        const FileSystemKind kind = folder->Kind();
        folder.reset();
        // Listed out of alphabetical order, so the unsorted listing at the end tells list order
        // apart from sorted order.
        QStringList names{"c.mp3", "a.mp3", "b.mp3", "0.mp3"};
        for (const QString &n : names)
            QVERIFY(WriteFile(S(n), Pattern(70000, n[0].toLatin1())));
        ScriptedObserver observer;
        const CopyReport report = Copy(names, observer);
        // Entries is the unsorted listing, in the order the folder itself gives.
        const QStringList listed = Entries(dst_);
        bool same = true;
        for (const QString &n : names)
            same = same && ReadFile(D(n)) == ReadFile(S(n));
        QCOMPARE(kind, FileSystemKind::Fat);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(listed, names); // the folder lists them in playlist order
        QVERIFY(same);
    }

    // A source that changes while it is read fails as changed: nothing of that copy appears
    // under its name, a file it was to replace stays whole, the usual question is asked, and a
    // retry copies the file as it now is. Growing and being replaced by a rename fail too.
    void changedSource_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<bool>("fat");
        const QList<QPair<const char *, Change>> changes = {{"truncated", Change::Truncated},
                                                            {"rewritten", Change::Rewritten},
                                                            {"grown", Change::Grown},
                                                            {"renamed over", Change::RenamedOver}};
        // Sixteen rows in all: four changes, each as a new file and as a replacement, on a local
        // and on a FAT destination.
        for (bool fat : {false, true})
            for (bool replacing : {false, true})
                for (const auto &[name, change] : changes)
                    QTest::addRow("%s, %s, %s", name, replacing ? "replacing" : "new",
                                  fat ? "FAT" : "local")
                        << change << replacing << fat;
    }
    void changedSource()
    {
        QFETCH(Change, change);
        QFETCH(bool, replacing);
        QFETCH(bool, fat);
        std::unique_ptr<FatVolume> volume;
        if (fat) {
            // FAT rows mount a fresh image over the destination, named with round_ so each row
            // gets its own image.
            volume = std::make_unique<FatVolume>(
                tmp_.filePath(QStringLiteral("changed%1.img").arg(round_)), dst_);
            if (!volume->Mounted())
                QSKIP("fusefat is not available here");
        }
        const QByteArray first = Pattern(1 << 20, 'a');
        if (change == Change::RenamedOver && !RenameWhileOpenAllowed())
            QSKIP("Windows renames over no file that another program has open");
        // A 1 MiB source read in 64 KiB blocks is 16 blocks.
        QVERIFY(WriteFile(S("a.mp3"), first, 1500000000));
        QVERIFY(WriteFile(S("b.mp3"), "b"));
        if (replacing)
            QVERIFY(WriteFile(D("a.mp3"), "the old one", 1400000000));
        QByteArray now; // the source as it is after the change
        ScriptedObserver observer;
        observer.clashAnswers = {ClashAnswer::Replace};
        // Replace answers the clash when a.mp3 already exists, and Retry answers the one change
        // error.
        observer.errorAnswers = {ErrorAnswer::Retry};
        // Four blocks of 64 KiB are in the destination when the source changes.
        observer.onCheck = [&](int check) {
            // The change happens only once. Later checks, including all those of the retry, leave
            // the file alone.
            if (check != 5)
                return;
            const QByteArray path = B(S("a.mp3"));
            if (change == Change::Truncated) {
                // Truncated to 100000 bytes, shorter than the 262144 bytes (four blocks) already
                // copied.
                now = first.left(100000);
                QVERIFY(TruncateFile(path, now.size()));
            } else if (change == Change::Rewritten) {
                now = Pattern(first.size(), 'z');
                QFile f(S("a.mp3"));
                QVERIFY(f.open(QIODevice::ReadWrite)); // in place: same file, same size
                QCOMPARE(f.write(now), now.size());
            } else if (change == Change::Grown) {
                // Appending 100000 bytes leaves the first 1 MiB untouched, so only the growth
                // reveals the change.
                now = first + Pattern(100000, 'g');
                QFile f(S("a.mp3"));
                QVERIFY(f.open(QIODevice::Append));
                QCOMPARE(f.write(now.mid(first.size())), qint64(100000));
            } else {
                now = Pattern(700000, 'n');
                QVERIFY(WriteFile(S("a.new"), now));
                // A new 700000-byte file is renamed over the path. The source still open is then
                // no longer the file the path names.
                QVERIFY(RenameOver(B(S("a.new")), path));
            }
        };
        QStringList atQuestion;
        QByteArray targetAtQuestion;
        // Recorded while the error question is open, to show that no partial copy is visible at
        // that moment.
        observer.onError = [&] {
            atQuestion = SortedEntries(dst_);
            targetAtQuestion = ReadFile(D("a.mp3"));
        };
        CopyOptions options;
        options.blockSize = options.maxBlockSize = 64 << 10;
        const CopyReport report = Copy({"a.mp3", "b.mp3"}, observer, options);
        const QStringList entries = SortedEntries(dst_);
        const QByteArray copied = ReadFile(D("a.mp3"));
        // The FAT volume is unmounted only after the listing and the content have been read from
        // it.
        volume.reset();

        QCOMPARE(observer.errors.size(), 1);
        QCOMPARE(observer.errors[0].text, QStringLiteral("Файл «") + Shown(S("a.mp3")) +
                                              QStringLiteral("» изменился во время копирования"));
        // Nothing of the changed copy, and no temporary, while the question is asked.
        QCOMPARE(atQuestion, replacing ? QStringList{"a.mp3"} : QStringList{});
        QCOMPARE(targetAtQuestion, replacing ? QByteArray("the old one") : QByteArray("<missing>"));
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(report.files[0].result, FileResult::Copied);
        QCOMPARE(entries, (QStringList{"a.mp3", "b.mp3"}));
        QVERIFY(copied == now); // the retry copied the file as it now is
    }

    // The volume of the destination or of a source goes away in the middle (its FUSE process
    // dies): one error names the folder in Russian, nobody is asked about each file, the copy
    // ends at once, and the files already complete stay.
    void lostVolume_data()
    {
        QTest::addColumn<bool>("destination");
        QTest::newRow("destination") << true;
        QTest::newRow("source") << false;
    }
    void lostVolume()
    {
        QFETCH(bool, destination);
        const QString mountPoint = destination ? dst_ : src_;
        FatVolume volume(tmp_.filePath(QStringLiteral("lost%1.img").arg(round_)), mountPoint);
        if (!volume.Mounted())
            QSKIP("fusefat is not available here");
        const QStringList names{"a.mp3", "b.mp3", "c.mp3", "d.mp3"};
        for (const QString &n : names)
            QVERIFY(WriteFile(S(n), Pattern(256 << 10, n[0].toLatin1())));
        ScriptedObserver observer;
        // Retries are scripted in case the engine asked anyway. The test requires that none is
        // asked.
        observer.errorAnswers = {ErrorAnswer::Retry, ErrorAnswer::Retry, ErrorAnswer::Retry};
        observer.onCheck = [&](int check) {
            // 256 KiB in 64 KiB blocks is four blocks for a.mp3, so check 6 falls inside b.mp3
            // once a.mp3 is complete.
            if (check == 4 + 2) // in the middle of b.mp3: a.mp3 takes four blocks
                volume.Kill();
        };
        CopyOptions options;
        options.blockSize = options.maxBlockSize = 64 << 10;
        const CopyReport report = Copy(names, observer, options);

        // errors.value(0) gives a default entry when the list is empty, so the failure message can
        // still be built.
        QVERIFY2(observer.errors.isEmpty(), qPrintable(observer.errors.value(0).text));
        QCOMPARE(report.result, CopyResult::DeviceLost);
        const QString folder = destination ? dst_ : src_;
        // Destination and source use different Russian wording, copying into the folder versus
        // from it, followed by the folder path as given.
        QCOMPARE(report.error, (destination ? QStringLiteral("Не удалось продолжить копирование в "
                                                             "каталог «")
                                            : QStringLiteral("Не удалось продолжить копирование из "
                                                             "каталога «")) +
                                   folder + QStringLiteral("»: нет связи с устройством"));
        // The summary is that single line, with no line for each file.
        QCOMPARE(SummaryLines(report), QStringList{report.error});
        QCOMPARE(report.files[0].result, FileResult::Copied);
        for (int i = 1; i < names.size(); ++i)
            QCOMPARE(report.files[i].result, FileResult::NotCopied);
        // Only when the source was lost is the local destination still readable, and it holds just
        // a.mp3.
        if (!destination)
            QCOMPARE(SortedEntries(dst_), QStringList{"a.mp3"});
    }

    // Each removal says what became of it, so that a front end tells a failure from a file
    // that stays on purpose without reading the reason's words.
    void removalOutcomes()
    {
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        QVERIFY(WriteFile(D("old.mp3"), "old"));
        QVERIFY(WriteFile(D("changed.mp3"), "changed"));
        const QFileInfo old(D("old.mp3"));
        // oldFacts matches old.mp3's size and modification time. wrongFacts claims size 1, so
        // changed.mp3 no longer matches.
        const FileFacts oldFacts{old.size(), old.lastModified().toSecsSinceEpoch(), false, 0};
        const FileFacts wrongFacts{1, oldFacts.mtimeSec, false, 0};
        CopyOptions options;
        // old.mp3 matches and is removed, and changed.mp3 differs and is kept. gone.mp3 does not
        // exist and also counts as Kept, while a 300-byte name fails.
        options.remove = {{"old.mp3", oldFacts},
                          {"changed.mp3", wrongFacts},
                          {"gone.mp3", oldFacts},
                          {QByteArray(300, 'n'), oldFacts}}; // too long to be looked at
        ScriptedObserver observer;
        const CopyReport report = Copy({"a.mp3"}, observer, options);
        QCOMPARE(report.removals.size(), 4);
        QCOMPARE(report.removals[0].result, RemovalResult::Removed);
        QCOMPARE(report.removals[1].result, RemovalResult::Kept);
        QVERIFY(report.removals[1].reason.contains(QStringLiteral("изменился")));
        QCOMPARE(report.removals[2].result, RemovalResult::Kept);
        QCOMPARE(report.removals[3].result, RemovalResult::Failed);
        QVERIFY(report.removals[3].reason.startsWith(QStringLiteral("Не удалось удалить файл")));
        // Only the copied file and the kept changed.mp3 remain.
        QCOMPARE(SortedEntries(dst_), (QStringList{"a.mp3", "changed.mp3"}));
    }

    void wholeRequestFailures()
    {
        ScriptedObserver observer;
        // An empty source list has a result of its own, distinct from a file failure.
        QCOMPARE(CopyFiles({}, B(dst_), observer).result, CopyResult::EmptySource);
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        // A destination folder that does not exist fails the whole request, with the Russian
        // no-such-file text in report.error.
        const CopyReport report = CopyFiles(Sources({"a.mp3"}), B(D("no such folder")), observer);
        QCOMPARE(report.result, CopyResult::BadDestination);
        QVERIFY(report.error.contains(QStringLiteral("нет такого файла или каталога")));
    }
};

// Runs the tests without a GUI application. The moc output is included because the Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TestCopyEngine)
#include "tst_copy_engine.moc"
