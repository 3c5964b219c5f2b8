// CopySession::Run on real folders: the removal consent refused and given, the dry run's acts
// against what the run then does, and the exit status of a failure and of a cancel.
#include "core/DisplayText.h"
#include "engine/CopyText.h"
#include "playlist/PlaylistReader.h"
#include "session/CopySession.h"
#include "tests/ScriptedObserver.h"
#include "tests/TestSystem.h"
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace rel;

namespace {

// The session's question answered as the test says, and kept; the engine's questions get the
// defaults of a run with nobody to ask, a cancel from the start when asked for.
ScriptedObserver Answers(bool agree, bool cancel = false)
{
    ScriptedObserver observer(ScriptedObserver::Unasked);
    observer.agreeToRemovals = agree;
    observer.cancelled = cancel;
    return observer;
}

// What a folder holds that a person sees, by name: hidden files (the record) apart.
Snapshot Visible(const QByteArray &dir)
{
    Snapshot all = TakeSnapshot(dir), seen;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (!FileName(it.key()).startsWith('.'))
            seen.insert(it.key(), it.value());
    return seen;
}

// A folder's every entry as «name size digest» lines, to compare one state with another.
QStringList Contents(const QByteArray &dir)
{
    QStringList lines;
    const Snapshot snapshot = TakeSnapshot(dir);
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        lines << QString::fromUtf8(it.key() + ' ' + QByteArray::number(it->size) + ' ' +
                                   it->digest.toHex());
    return lines;
}

// The acts with a replace counted as the copy it is: the plan does not tell them apart.
QList<FolderAct> AsPlanned(QList<FolderAct> acts)
{
    for (FolderAct &act : acts)
        if (act.kind == FolderAct::Replace)
            act.kind = FolderAct::Copy;
    return acts;
}

QStringList Texts(const QList<ReportLine> &lines)
{
    QStringList texts;
    for (const ReportLine &line : lines)
        texts << line.Text();
    return texts;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_{QFile::decodeName(MountRoot())};
    QByteArray d_;
    int runs_ = 0;

    // The list of the songs named, beside them in `music`; each song made once.
    QByteArray List(const QByteArray &music, const QList<QByteArray> &songs)
    {
        QDir().mkpath(QFile::decodeName(music));
        QList<QByteArray> lines;
        for (const QByteArray &song : songs) {
            const QByteArray path = music + '/' + song + ".mp3";
            if (!QFile::exists(QFile::decodeName(path)))
                WriteRandomFile(path, qHash(song), 3000 + 101 * song.size());
            lines << path;
        }
        // One list, written again: the folder's record knows its files by the list's name.
        const QByteArray list = music + "/list.m3u8";
        WriteFile(list, ExtendedM3u(lines));
        return list;
    }

    // An update of `folder` by the list, numbered, so that a new order renames.
    static CopySessionRequest Request(const QByteArray &list, const QByteArray &folder)
    {
        const PlaylistReadResult read = ReadPlaylist(list);
        CopySessionRequest request;
        request.entries = read.Entries;
        request.playlistFile = list;
        request.folder = folder;
        request.options.Number = true;
        request.options.Update = true;
        return request;
    }

    static CopySessionResult Run(const QByteArray &list, const QByteArray &folder,
                                 CopyObserver &observer, bool dryRun = false)
    {
        CopySession session(Request(list, folder));
        RunChoices choices;
        choices.dryRun = dryRun;
        choices.base.clashes = ClashPolicy::Fail;
        choices.base.preStart = PreStartPolicy::Refuse;
        return session.Run(observer, choices);
    }

    // A folder on the file system of the row, that the program filled from a, b, c; empty
    // when the row is skipped or failed.
    struct Stick {
        std::unique_ptr<Mount> mount;
        QByteArray dest, music;
    };
    void Fill(Stick &stick)
    {
        QFETCH(QString, fs);
        const QByteArray run = d_ + "/run-" + QByteArray::number(++runs_);
        const QByteArray dest = run + "/stick";
        stick.music = run + "/music";
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        QString error;
        if (fs == QLatin1String("tmpfs")) {
            if (const QString why = CannotMountTmpfs(); !why.isEmpty())
                QSKIP(qPrintable(why));
            stick.mount = Mount::Tmpfs(dest, 16 << 20, &error);
        } else if (fs == QLatin1String("fat")) {
            if (const QString why = CannotMountFat(); !why.isEmpty())
                QSKIP(qPrintable(why));
            stick.mount = Mount::Fat(run + "/fat.img", dest, 32 << 20, &error);
        }
        QVERIFY2(fs.isEmpty() || stick.mount, qPrintable(error));
        ScriptedObserver agree = Answers(true);
        const CopySessionResult first = Run(List(stick.music, {"a", "b", "c"}), dest, agree);
        QVERIFY2(first.exitStatus == 0, qPrintable(Texts(first.lines).join('\n')));
        stick.dest = dest;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        d_ = QFile::encodeName(tmp_.path());
    }

    void fileSystems_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("plain folder") << QString();
        QTest::newRow("tmpfs") << QStringLiteral("tmpfs");
        QTest::newRow("fat") << QStringLiteral("fat");
    }

    // Refused: nothing in the folder changes, not even the files the update would copy.
    // Given: exactly the removals asked about go, and nothing the person was not asked about.
    void consent_data() { fileSystems_data(); }
    void consent()
    {
        Stick stick;
        Fill(stick);
        if (stick.dest.isEmpty())
            return;
        const QByteArray &dest = stick.dest, &music = stick.music;
        const QByteArray list = List(music, {"a", "b", "d"});
        const QStringList before = Contents(dest);

        ScriptedObserver refuse = Answers(false);
        const CopySessionResult refused = Run(list, dest, refuse);
        QCOMPARE(refused.exitStatus, 3);
        QVERIFY(!refused.report); // the work never started
        QCOMPARE(refuse.updates.size(), 1);
        QCOMPARE(refuse.updates[0].removals, QList<QByteArray>{dest + "/03 - c.mp3"});
        QCOMPARE(Contents(dest), before);

        ScriptedObserver agree = Answers(true);
        const CopySessionResult given = Run(list, dest, agree);
        QCOMPARE(given.exitStatus, 0);
        QCOMPARE(agree.updates.size(), 1);
        QList<FolderAct> removed;
        for (const FolderAct &act : given.acts)
            if (act.kind == FolderAct::Remove)
                removed << act;
        QCOMPARE(removed, (QList<FolderAct>{{FolderAct::Remove, "03 - c.mp3", {}}}));
        const Snapshot after = Visible(dest);
        QCOMPARE(after.keys(), (QList<QByteArray>{"01 - a.mp3", "02 - b.mp3", "03 - d.mp3"}));
        QVERIFY(Texts(given.lines)
                    .contains(QStringLiteral("Удалён: ") + QuotedName(dest + "/03 - c.mp3")));
    }

    // The dry run shows the plan's acts and changes nothing; the run then does those acts, no
    // more and no fewer, each through the gate.
    void dryRunIsTheRun_data() { fileSystems_data(); }
    void dryRunIsTheRun()
    {
        Stick stick;
        Fill(stick);
        if (stick.dest.isEmpty())
            return;
        const QByteArray &dest = stick.dest, &music = stick.music;
        // b and a change places (two renames), c leaves (a removal), d comes (a copy).
        const QByteArray list = List(music, {"b", "a", "d"});
        const QStringList before = Contents(dest);

        ScriptedObserver shown = Answers(false);
        const CopySessionResult dry = Run(list, dest, shown, true);
        QCOMPARE(dry.exitStatus, 0);
        QVERIFY(!dry.report);
        QCOMPARE(Contents(dest), before);
        QCOMPARE(shown.updates.size(), 1);
        QVERIFY(shown.updates[0].dryRun);
        QStringList shownLines;
        for (const FolderAct &act : dry.acts)
            shownLines << ActText(act);
        QCOMPARE(Texts(dry.lines), shownLines);
        const auto kinds = [](const QList<FolderAct> &acts, FolderAct::Kind kind) {
            return std::count_if(acts.cbegin(), acts.cend(),
                                 [kind](const FolderAct &a) { return a.kind == kind; });
        };
        QCOMPARE(kinds(dry.acts, FolderAct::Rename), 2);
        QCOMPARE(kinds(dry.acts, FolderAct::Copy), 1);
        QCOMPARE(kinds(dry.acts, FolderAct::Remove), 1);

        ScriptedObserver agree = Answers(true);
        const CopySessionResult run = Run(list, dest, agree);
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(AsPlanned(run.acts), dry.acts);
        QCOMPARE(Visible(dest).keys(),
                 (QList<QByteArray>{"01 - b.mp3", "02 - a.mp3", "03 - d.mp3"}));
    }

    // A removal that passed no consent stays, whoever asks the engine for it.
    void gateKeepsWhatWasNotAgreed()
    {
        const QByteArray dir = d_ + "/gate-" + QByteArray::number(++runs_);
        QVERIFY(MakeBytesFolder(dir));
        QVERIFY(MakeBytesFolder(dir + "/stick"));
        const QByteArray source = dir + "/a.mp3", old = dir + "/stick/old.mp3";
        QCOMPARE(WriteRandomFile(source, 1, 1000), QString());
        QCOMPARE(WriteRandomFile(old, 2, 1000), QString());
        FileStat st;
        QCOMPARE(StatPath(old, st), 0);
        CopyOptions options;
        options.remove = {{"old.mp3", {st.size, st.mtimeSec, st.symlink, st.mtimeNsec}}};
        for (const bool agreed : {false, true}) {
            options.gate = std::make_shared<ActGate>();
            if (agreed)
                options.gate->AgreeToRemovals({"old.mp3"});
            CopyObserver quiet;
            const CopyReport report = CopyFiles({source}, dir + "/stick", quiet, options);
            QCOMPARE(report.result, CopyResult::Ok);
            QCOMPARE(QFile::exists(QFile::decodeName(old)), !agreed);
            QCOMPARE(options.gate->Passed().contains({FolderAct::Remove, "old.mp3", {}}), agreed);
        }
    }

    // What the console's exit status says: a file that failed or is missing, a cancel.
    void exitStatus_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("status");
        QTest::newRow("all copied") << QStringLiteral("ok") << 0;
        QTest::newRow("a missing file") << QStringLiteral("missing") << 1;
        QTest::newRow("no folder") << QStringLiteral("nofolder") << 1;
        QTest::newRow("cancel") << QStringLiteral("cancel") << 3;
    }
    void exitStatus()
    {
        QFETCH(QString, what);
        QFETCH(int, status);
        const QByteArray run = d_ + "/status-" + QByteArray::number(++runs_);
        const QByteArray dest = run + "/stick";
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        const QByteArray list = List(run + "/music", {"a", "b"});
        if (what == QLatin1String("missing"))
            QVERIFY(RemoveBytesFile(run + "/music/b.mp3"));
        ScriptedObserver answers = Answers(true, what == QLatin1String("cancel"));
        CopySession session(
            Request(list, what == QLatin1String("nofolder") ? run + "/none" : dest));
        const CopySessionResult result = session.Run(answers);
        QCOMPARE(result.exitStatus, status);
        const QStringList lines = Texts(result.lines);
        QVERIFY2(!lines.isEmpty() && lines.constLast().startsWith(QStringLiteral("Скопировано: ")),
                 qPrintable(lines.join('\n')));
        if (what == QLatin1String("cancel"))
            QVERIFY(lines.contains(QStringLiteral("Копирование отменено.")));
        if (what == QLatin1String("missing"))
            QVERIFY(
                lines.contains(QStringLiteral("Нет файла: ") + QuotedName(run + "/music/b.mp3")));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
