// The plan against the engine: each kind of outcome the plan decides (copy, rename, keep, remove,
// a file made again another way, a file of the user's kept, a changed copy kept, a clash with a
// file of the user's, a renamed or missing source, a plain copy) carried out by the real engine
// on a real folder (tmpfs, and FAT through FUSE), and what the engine did compared with what the
// plan counted. A third plan of the same list then finds nothing left to do.
#include "engine/CopyEngine.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/reliability/Harness.h"
#include "update/FolderPlan.h"
#include "update/FolderSurvey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// One list of songs (names under the music folder) and how it is copied.
struct Listing {
    QList<QByteArray> songs;
    bool update = true;
    bool number = false;
    QByteArray settings = {}; // the songs are «converted» so (empty: copied as they are)
};

struct World {
    QByteArray music, folder;
    QByteArray Song(const QByteArray &name) const { return music + '/' + name; }
    QByteArray InFolder(const QByteArray &name) const { return folder + '/' + name; }
};

struct Row {
    Listing first, second;
    std::function<void(const World &)> between = {}; // what changes between the runs
    QString counts = {};                             // what the second plan counts
    QList<QByteArray> stays = {};                    // files of the user's that must come through
};

QString Text(const PlanCounts &c)
{
    return QStringLiteral("copy %1, rename %2, keep %3, remove %4")
        .arg(c.copy)
        .arg(c.rename)
        .arg(c.keep)
        .arg(c.remove);
}

// What the engine did, counted as the plan counts: files written, renamed, left as they were,
// removed.
QString Done(const CopyReport &report)
{
    PlanCounts c;
    for (const FileOutcome &f : report.files) {
        // On FAT a copy that stays may go round the staging folder for the list's order.
        const bool renamed = f.result == FileResult::Moved && f.from != NameInFolder(f);
        c.copy += f.result == FileResult::Copied;
        c.rename += renamed;
        c.keep += f.result == FileResult::Identical || (f.result == FileResult::Moved && !renamed);
    }
    for (const RemovalOutcome &r : report.removals)
        c.remove += r.result == RemovalResult::Removed;
    return Text(c);
}

struct Outcome {
    QString planned, done;
    CopyReport report;
};

// Surveys and plans `listing` for `world`'s folder, then has the engine carry out the plan: a
// clash is answered "keep both", FAT's names "rename", the questions before the start "go on".
Outcome Carry(const World &world, const Listing &listing)
{
    QList<PlaylistEntry> entries;
    for (const QByteArray &song : listing.songs) {
        const QByteArray path = world.Song(song);
        entries.append({song, path, QFile::exists(QFile::decodeName(path)), path, -1});
    }
    FolderPlanRequest request;
    request.entries = PlaylistEntries::FromList(entries);
    request.playlistFile = world.music + "/road.m3u8";
    request.options.Number = listing.number;
    request.update = listing.update;
    request.folder = world.folder;
    if (!listing.settings.isEmpty()) {
        request.convert = QList<bool>(entries.size(), true);
        request.settings = listing.settings;
    }
    const FolderSurvey survey = SurveyFolder(request);
    const FolderPlan plan(request, survey);
    ScriptedObserver observer;
    observer.clashAnswers = {ClashAnswer::KeepBoth};
    observer.fatNames = FatNameAnswer::Rename;
    CopyOptions base;
    base.preStart = PreStartPolicy::AcceptAll;
    Outcome out;
    out.planned = Text(plan.Counts());
    out.report = CopyFiles(plan.Sources(), world.folder, observer, plan.Options(base));
    out.done = Done(out.report);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Row)

class TestPlanEngine : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_{QFile::decodeName(rel::MountRoot())};
    int runs_ = 0;

private slots:
    void initTestCase()
    {
        rel::SweepStaleMounts();
        QVERIFY(tmp_.isValid());
    }

    void planAsDone_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<Row>("row");
        const Listing abc{{"a.mp3", "b.mp3", "c.mp3"}};
        const auto change = [](const std::function<void(const World &)> &f) { return f; };
        const QList<std::pair<const char *, Row>> rows = {
            {"keep", {abc, abc, {}, "copy 0, rename 0, keep 3, remove 0"}},
            {"copy", {{{"a.mp3", "b.mp3"}}, abc, {}, "copy 1, rename 0, keep 2, remove 0"}},
            {"rename",
             {{abc.songs, true, true},
              {{"c.mp3", "a.mp3", "b.mp3"}, true, true},
              {},
              "copy 0, rename 3, keep 0, remove 0"}},
            {"remove", {abc, {{"a.mp3", "b.mp3"}}, {}, "copy 0, rename 0, keep 2, remove 1"}},
            // Converted before, copied as it is now: the new name written, the old file gone.
            {"remade under another name",
             {{{"a.flac"}, true, false, "mp3 q2"},
              {{"a.flac"}},
              {},
              "copy 1, rename 0, keep 0, remove 1"}},
            // The source changed: copied again over the program's own copy, without a question.
            {"source changed",
             {abc, abc, change([](const World &w) {
                  QVERIFY(rel::WriteRandomFile(w.Song("b.mp3"), 7, 3500).isEmpty());
              }),
              "copy 1, rename 0, keep 2, remove 0"}},
            {"foreign file kept",
             {abc,
              {{"a.mp3"}},
              change([](const World &w) {
                  QVERIFY(WriteBytesFile(w.InFolder("user.mp3"), "the user's"));
              }),
              "copy 0, rename 0, keep 1, remove 2",
              {"user.mp3"}}},
            // Saved again by the user (fusefat does not cut a file opened to be written over).
            {"changed copy kept",
             {abc,
              {{"a.mp3"}},
              change([](const World &w) {
                  QVERIFY(RemoveBytesFile(w.InFolder("b.mp3")));
                  QVERIFY(WriteBytesFile(w.InFolder("b.mp3"), "changed by the user"));
              }),
              "copy 0, rename 0, keep 1, remove 1",
              {"b.mp3"}}},
            {"clash with the user's file",
             {{{"a.mp3"}},
              {{"a.mp3", "b.mp3"}},
              change([](const World &w) {
                  QVERIFY(WriteBytesFile(w.InFolder("b.mp3"), "the user's own b"));
              }),
              "copy 1, rename 0, keep 1, remove 0",
              {"b.mp3"}}},
            {"source renamed",
             {abc,
              {{"a.mp3", "b2.mp3", "c.mp3"}},
              change(
                  [](const World &w) { QVERIFY(RenameOver(w.Song("b.mp3"), w.Song("b2.mp3"))); }),
              "copy 0, rename 1, keep 2, remove 0"}},
            {"source missing",
             {abc, abc, change([](const World &w) {
                  QVERIFY(RenameOver(w.Song("b.mp3"), w.Song("away.mp3")));
              }),
              "copy 0, rename 0, keep 3, remove 0"}},
            {"plain copy removes nothing",
             {abc, {{"a.mp3"}, false}, {}, "copy 0, rename 0, keep 1, remove 0"}},
        };
        for (const char *fs : {"tmpfs", "fat"}) {
            for (const auto &[what, row] : rows)
                QTest::addRow("%s, %s", fs, what) << QString::fromLatin1(fs) << row;
        }
    }

    void planAsDone()
    {
        QFETCH(QString, fs);
        QFETCH(Row, row);
        const QByteArray run =
            QFile::encodeName(tmp_.path()) + "/run" + QByteArray::number(++runs_);
        World world{run + "/music", run + "/stick"};
        QVERIFY(MakeBytesFolder(run) && MakeBytesFolder(world.music) &&
                MakeBytesFolder(world.folder));
        QString why;
        std::unique_ptr<rel::Mount> mount;
        if (fs == QLatin1String("fat")) {
            if (const QString cannot = rel::CannotMountFat(); !cannot.isEmpty())
                QSKIP(qPrintable(cannot));
            mount = rel::Mount::Fat(run + "/fat.img", world.folder, 32 << 20, &why);
        } else {
            if (const QString cannot = rel::CannotMountTmpfs(); !cannot.isEmpty())
                QSKIP(qPrintable(cannot));
            mount = rel::Mount::Tmpfs(world.folder, 32 << 20, &why);
        }
        QVERIFY2(mount, qPrintable(why));
        for (const QByteArray &song : row.first.songs + row.second.songs) {
            if (song != "b2.mp3")
                QVERIFY(rel::WriteRandomFile(world.Song(song), qHash(song), 3000).isEmpty());
        }

        const Outcome first = Carry(world, row.first);
        QCOMPARE(first.done, first.planned);
        if (row.between)
            row.between(world);
        QMap<QByteArray, QByteArray> theirs;
        for (const QByteArray &name : row.stays)
            theirs.insert(name, ReadBytesFile(world.InFolder(name)));

        const Outcome second = Carry(world, row.second);
        QCOMPARE(second.planned, row.counts);
        QCOMPARE(second.done, second.planned);
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
            QCOMPARE(ReadBytesFile(world.InFolder(it.key())), it.value());

        // What the engine left is what the plan meant: planned again, nothing is to be done.
        const Outcome third = Carry(world, row.second);
        QCOMPARE(third.planned.section(QStringLiteral(", keep"), 0, 0),
                 QStringLiteral("copy 0, rename 0"));
        QVERIFY2(third.planned.endsWith(QStringLiteral("remove 0")), qPrintable(third.planned));
        QCOMPARE(third.done, third.planned);
    }
};

QTEST_GUILESS_MAIN(TestPlanEngine)
#include "tst_plan_engine.moc"
