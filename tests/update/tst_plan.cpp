// The plan of a copy into a folder, worked out from a survey built by hand: no disk is looked
// at. Each row is a folder with its record, a list, and what the plan must do with them: keep,
// rename, copy, remove, and what it must never touch (another's file, a file changed since it
// was written, anything at all when the library is not there or the record or the list cannot
// be trusted).
#include "engine/fs/FileRules.h"
#include "update/FolderPlan.h"
#include "update/RecordMerge.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QByteArray kMusic = "/music/";
const QByteArray kFolder = "/stick";
const QByteArray kPlaylist = "/lists/road.m3u8";
constexpr quint64 kDevice = 7;
constexpr qint64 kSize = 4000;
constexpr qint64 kWritten = 1700000000; // when the copies were written

FileStat Regular(qint64 size, qint64 mtime, quint64 inode, quint64 device = kDevice)
{
    FileStat st;
    st.ok = st.regular = true;
    st.size = size;
    st.mtimeSec = mtime;
    st.device = device;
    st.inode = inode;
    return st;
}

FileFacts FactsOf(const FileStat &st)
{
    return {st.size, st.mtimeSec, st.symlink, st.mtimeNsec};
}

quint64 InodeOf(const QByteArray &name)
{
    return 1000 + qHash(name) % 100000;
}

// A folder, its record and a list, as a survey would have found them.
struct Scene {
    QList<PlaylistEntry> list;
    FolderSurvey survey;
    bool update = true, damaged = false, number = false;

    Scene()
    {
        survey.opened = true;
        survey.folderPath = kFolder;
        survey.record = FolderRecord{};
        survey.available = qint64(1) << 40;
    }
    // A source of the list, as it is in the library (its time tells its content).
    Scene &Source(const QByteArray &name, qint64 mtime = 100, quint64 inode = 0)
    {
        list.append({name, name, true, kMusic + name, -1});
        survey.sources.append(Regular(kSize, mtime, inode ? inode : InodeOf(name)));
        return *this;
    }
    // An entry whose file is not there today.
    Scene &Missing(const QByteArray &name)
    {
        list.append({name, name, false, kMusic + name, -1});
        survey.sources.append(FileStat{});
        return *this;
    }
    // A copy that a run wrote for `playlist` from the source `source` as it was at time 100,
    // in the folder as it was written.
    Scene &Copied(const QByteArray &name, const QByteArray &source,
                  const QByteArray &playlist = "road.m3u8")
    {
        RecordedFile f;
        f.name = name;
        f.size = kSize;
        f.mtimeSec = kWritten;
        f.playlist = playlist;
        f.source = kMusic + source;
        f.sourceSize = kSize;
        f.sourceMtimeSec = 100;
        f.sourceId = QByteArray::number(kDevice) + ':' + QByteArray::number(InodeOf(source)) +
                     ":d-" + source;
        survey.record->files.append(f);
        survey.files.insert(name, Regular(kSize, kWritten, InodeOf("copy " + name), 1));
        return *this;
    }
    // A file of the folder that someone changed after it was written.
    Scene &Changed(const QByteArray &name)
    {
        survey.files[name].size = kSize + 1;
        survey.files[name].mtimeSec = kWritten + 3600;
        return *this;
    }
    // A file that someone put into the folder: the record does not name it.
    Scene &Foreign(const QByteArray &name)
    {
        survey.files.insert(name, Regular(kSize, kWritten, InodeOf("user " + name), 1));
        return *this;
    }
    Scene &DamagedRecord()
    {
        survey.record.reset();
        survey.recordProblem = QStringLiteral("строка 3: неверная строка");
        return *this;
    }
    Scene &OnFat()
    {
        survey.kind = FileSystemKind::Fat;
        // FAT keeps times to 2 seconds: a file reads back a second off.
        for (FileStat &st : survey.files)
            st.mtimeSec += 1;
        return *this;
    }
    Scene &Numbered()
    {
        number = true;
        return *this;
    }
    Scene &DamagedList()
    {
        damaged = true;
        return *this;
    }
    Scene &PlainCopy()
    {
        update = false;
        return *this;
    }

    FolderPlanRequest Request() const
    {
        FolderPlanRequest r;
        r.entries = PlaylistEntries::FromList(list);
        r.playlistFile = kPlaylist;
        r.options.Number = number;
        r.options.Update = update;
        r.update = update;
        r.damaged = damaged;
        r.folder = kFolder;
        return r;
    }
};

QString CountsOf(const FolderPlan &plan)
{
    const PlanCounts &c = plan.Counts();
    return QStringLiteral("copy %1, rename %2, keep %3, remove %4")
        .arg(c.copy)
        .arg(c.rename)
        .arg(c.keep)
        .arg(c.remove);
}

// As a person reads them, with '/' where Windows shows '\\'.
QStringList Shown(QStringList texts)
{
    for (QString &t : texts)
        t.replace(u'\\', u'/');
    return texts;
}

QStringList Names(const QList<QByteArray> &paths)
{
    QStringList names;
    for (const QByteArray &p : paths)
        names.append(QString::fromUtf8(p.mid(p.lastIndexOf('/') + 1)));
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Scene)

class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void decision_data();
    void decision();
    void renamedSourceKnownByItsBytes();
    void foreignNameIsNeverTheProgramsOwn();
    void noFolderIsAPlainCopy();
    void recordKeepsWhatOthersWroteMeanwhile_data();
    void recordKeepsWhatOthersWroteMeanwhile();
    void stillAsWritten_data();
    void stillAsWritten();
};

void TestPlan::decision_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("lines"); // each of these among the plan's lines
    QTest::addColumn<QString>("note");      // a note that must be there; empty: none at all
    QTest::addColumn<bool>("writesRecord");

    QTest::newRow("kept")
        << Scene().Source("a.mp3").Source("b.mp3").Copied("a.mp3", "a.mp3").Copied("b.mp3", "b.mp3")
        << "copy 0, rename 0, keep 2, remove 0" << QStringList() << QStringList() << QString()
        << true;
    QTest::newRow("copied: new and changed sources")
        << Scene()
               .Source("a.mp3", 200)
               .Source("b.mp3")
               .Source("new.mp3")
               .Copied("a.mp3", "a.mp3")
               .Copied("b.mp3", "b.mp3")
        << "copy 2, rename 0, keep 1, remove 0" << QStringList()
        << QStringList{"Копировать: «/music/new.mp3» → «new.mp3»",
                       "Копировать: «/music/a.mp3» → «a.mp3»"}
        << QString() << true;
    QTest::newRow("renamed: one inserted at the top")
        << Scene()
               .Numbered()
               .Source("new.mp3")
               .Source("a.mp3")
               .Source("b.mp3")
               .Copied("01 - a.mp3", "a.mp3")
               .Copied("02 - b.mp3", "b.mp3")
        << "copy 1, rename 2, keep 0, remove 0" << QStringList()
        << QStringList{"Переименовать: «02 - b.mp3» → «03 - b.mp3»",
                       "Переименовать: «01 - a.mp3» → «02 - a.mp3»",
                       "Копировать: «/music/new.mp3» → «01 - new.mp3»"}
        << QString() << true;
    QTest::newRow("removed: left the list")
        << Scene().Source("a.mp3").Copied("a.mp3", "a.mp3").Copied("b.mp3", "b.mp3")
        << "copy 0, rename 0, keep 1, remove 1" << QStringList{"b.mp3"}
        << QStringList{"Удалить: «b.mp3»"} << QString() << true;
    QTest::newRow("plain copy removes nothing")
        << Scene().PlainCopy().Source("a.mp3").Copied("a.mp3", "a.mp3").Copied("b.mp3", "b.mp3")
        << "copy 0, rename 0, keep 1, remove 0" << QStringList() << QStringList() << QString()
        << true;
    QTest::newRow("foreign: another list's, and a user's")
        << Scene()
               .Source("a.mp3")
               .Copied("a.mp3", "a.mp3")
               .Copied("c.mp3", "c.mp3", "other.m3u")
               .Foreign("user.mp3")
        << "copy 0, rename 0, keep 1, remove 0" << QStringList() << QStringList() << QString()
        << true;
    QTest::newRow("another list also names the file")
        << Scene()
               .Source("a.mp3")
               .Copied("a.mp3", "a.mp3")
               .Copied("b.mp3", "b.mp3")
               .Copied("b.mp3", "b.mp3", "other.m3u")
        << "copy 0, rename 0, keep 1, remove 0" << QStringList() << QStringList() << QString()
        << true;
    QTest::newRow("changed since written: kept, noted")
        << Scene()
               .Source("a.mp3")
               .Copied("a.mp3", "a.mp3")
               .Copied("b.mp3", "b.mp3")
               .Changed("b.mp3")
        << "copy 0, rename 0, keep 1, remove 0" << QStringList() << QStringList()
        << "Файл «/stick/b.mp3» изменён после того, как был записан, и останется в каталоге."
        << true;
    // Copied again, and the engine asks before it replaces the changed file.
    QTest::newRow("changed copy of a listed source")
        << Scene().Source("a.mp3").Copied("a.mp3", "a.mp3").Changed("a.mp3")
        << "copy 1, rename 0, keep 0, remove 0" << QStringList() << QStringList()
        << "Файл «/stick/a.mp3» изменён после того, как был записан" << true;
    QTest::newRow("missing library: frozen")
        << Scene()
               .Numbered()
               .Missing("a.mp3")
               .Missing("b.mp3")
               .Copied("01 - a.mp3", "a.mp3")
               .Copied("02 - b.mp3", "b.mp3")
               .Copied("03 - c.mp3", "c.mp3")
        << "copy 0, rename 0, keep 2, remove 0" << QStringList() << QStringList()
        << "Ни одного файла списка нет на месте" << false;
    QTest::newRow("one source missing keeps its copy and its number")
        << Scene()
               .Numbered()
               .Missing("a.mp3")
               .Source("b.mp3")
               .Copied("01 - a.mp3", "a.mp3")
               .Copied("02 - b.mp3", "b.mp3")
        << "copy 0, rename 0, keep 2, remove 0" << QStringList() << QStringList() << QString()
        << true;
    QTest::newRow("damaged record: nothing renamed or removed")
        << Scene()
               .Numbered()
               .Source("new.mp3")
               .Source("a.mp3")
               .Copied("01 - a.mp3", "a.mp3")
               .Copied("02 - b.mp3", "b.mp3")
               .DamagedRecord()
        << "copy 2, rename 0, keep 0, remove 0" << QStringList() << QStringList()
        << "Запись о файлах программы «/stick/.listhauler» не читается (строка 3: неверная "
           "строка): в каталоге ничего не будет переименовано или удалено."
        << true;
    QTest::newRow("damaged playlist: nothing removed")
        << Scene().DamagedList().Source("a.mp3").Copied("a.mp3", "a.mp3").Copied("b.mp3", "b.mp3")
        << "copy 0, rename 0, keep 1, remove 0" << QStringList() << QStringList()
        << "Список воспроизведения прочитан не целиком: из каталога ничего не будет удалено."
        << true;
    QTest::newRow("FAT: times to 2 s, a user's file stays, names FAT can hold")
        << Scene()
               .Source("a.mp3")
               .Source("b?.mp3")
               .Copied("a.mp3", "a.mp3")
               .Copied("c.mp3", "c.mp3")
               .Foreign("user.mp3")
               .OnFat()
        << "copy 1, rename 0, keep 1, remove 1" << QStringList{"c.mp3"}
        << QStringList{"Копировать: «/music/b?.mp3» → «b_.mp3»"} << QString() << true;
}

void TestPlan::decision()
{
    QFETCH(Scene, scene);
    QFETCH(QString, counts);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, lines);
    QFETCH(QString, note);
    QFETCH(bool, writesRecord);

    const FolderPlan plan(scene.Request(), scene.survey);
    QCOMPARE(CountsOf(plan), counts);
    QCOMPARE(Names(plan.Removals()), removed);
    const QStringList planned = Shown(plan.Lines()), notes = Shown(plan.Notes());
    for (const QString &line : std::as_const(lines))
        QVERIFY2(planned.contains(line), qPrintable(planned.join('\n')));
    if (note.isEmpty())
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join('\n')));
    else
        QVERIFY2(notes.join('\n').contains(note), qPrintable(notes.join('\n')));

    const CopyOptions options = plan.Options({});
    QCOMPARE(options.record.has_value(), writesRecord);
    // The engine gets one source per listed entry, in list order, with the copy it keeps.
    QCOMPARE(options.have.size(), plan.Sources().size());
    qsizetype kept = 0;
    for (const FolderCopy &have : options.have)
        kept += have.name.isEmpty() ? 0 : 1;
    QCOMPARE(kept, qsizetype(plan.Counts().keep + plan.Counts().rename));
    // Nothing that the record does not name is ever the program's own, or removed.
    for (const QByteArray &own : options.own)
        QVERIFY2(!own.startsWith("user"), own.constData());
    for (const Removal &r : options.remove)
        QVERIFY(!r.name.startsWith("user"));
}

// A source renamed on a disk whose inodes change is known by its first and last blocks, which
// the survey read; without them it is copied again, and nothing is lost either way.
void TestPlan::renamedSourceKnownByItsBytes()
{
    Scene scene;
    scene.Source("renamed.mp3", 100, 424242).Copied("a.mp3", "a.mp3");
    {
        const FolderPlan plan(scene.Request(), scene.survey);
        QCOMPARE(CountsOf(plan), QStringLiteral("copy 1, rename 0, keep 0, remove 1"));
    }
    scene.survey.sourceIds.insert(0, QByteArray::number(kDevice) + ":424242:d-a.mp3");
    const FolderPlan plan(scene.Request(), scene.survey);
    QCOMPARE(CountsOf(plan), QStringLiteral("copy 0, rename 1, keep 0, remove 0"));
    QVERIFY(Shown(plan.Lines()).contains(QStringLiteral("Переименовать: «a.mp3» → «renamed.mp3»")));

    // Renamed in its folder: the inode tells, nothing needs to be read.
    Scene same;
    same.Source("renamed.mp3", 100, InodeOf("a.mp3")).Copied("a.mp3", "a.mp3");
    QCOMPARE(CountsOf(FolderPlan(same.Request(), same.survey)),
             QStringLiteral("copy 0, rename 1, keep 0, remove 0"));
}

// A list's name taken by a file that someone else put there: the engine asks before it
// replaces it, so it is not among the program's own.
void TestPlan::foreignNameIsNeverTheProgramsOwn()
{
    Scene scene;
    scene.Source("a.mp3").Foreign("a.mp3");
    scene.survey.record.reset(); // no record at all: a folder the program never wrote to
    const FolderPlan plan(scene.Request(), scene.survey);
    QCOMPARE(CountsOf(plan), QStringLiteral("copy 1, rename 0, keep 0, remove 0"));
    QVERIFY(plan.Options({}).own.isEmpty());
    QVERIFY(plan.Notes().isEmpty());
}

// A folder that could not be opened: a plain copy of every present entry, and the engine then
// says why it cannot copy there.
void TestPlan::noFolderIsAPlainCopy()
{
    Scene scene;
    scene.Source("a.mp3").Missing("b.mp3").Source("c.mp3").Copied("a.mp3", "a.mp3");
    scene.survey.opened = false;
    const FolderPlan plan(scene.Request(), scene.survey);
    QCOMPARE(CountsOf(plan), QStringLiteral("copy 2, rename 0, keep 0, remove 0"));
    QCOMPARE(plan.Sources(), (QList<QByteArray>{kMusic + "a.mp3", kMusic + "c.mp3"}));
}

// The record a run is about to write, merged with the one in the folder now: of what another
// program wrote since the run read it, only other lists' lines under names the run does not
// give are kept; this list's lines and lines the run had read (and decided about) are not.
void TestPlan::recordKeepsWhatOthersWroteMeanwhile_data()
{
    QTest::addColumn<QList<QByteArray>>("read"); // the record's lines when the run read it
    QTest::addColumn<QList<QByteArray>>("ours"); // what the run would write
    QTest::addColumn<QList<QByteArray>>("now");  // the record in the folder now
    QTest::addColumn<QList<QByteArray>>("kept"); // what is written
    using L = QList<QByteArray>;
    const auto line = [](const char *name, const char *list, int size = 10) -> QByteArray {
        return "file\t" + QByteArray(name) + '\t' + QByteArray::number(size) + "\t1.000000000\t" +
               list + "\t/m/" + name + "\t10\t1.000000000\t";
    };
    const QByteArray ourA = line("a.mp3", "road.m3u8"), theirX = line("x.mp3", "city.m3u8");
    QTest::newRow("another list's line added") << L{} << L{ourA} << L{theirX} << L{ourA, theirX};
    QTest::newRow("this list's own line")
        << L{} << L{ourA} << L{line("b.mp3", "road.xspf")} << L{ourA};
    QTest::newRow("a line the run read and dropped")
        << L{theirX} << L{ourA} << L{theirX} << L{ourA};
    QTest::newRow("another list's file written again")
        << L{theirX} << L{ourA, theirX} << L{line("x.mp3", "city.m3u8", 20)}
        << L{ourA, line("x.mp3", "city.m3u8", 20)};
    QTest::newRow("a name the run has taken")
        << L{} << L{ourA} << L{line("a.mp3", "city.m3u8")} << L{ourA};
    QTest::newRow("on FAT, a name the run has taken in another case")
        << L{} << L{ourA} << L{line("A.MP3", "city.m3u8")} << L{ourA};
}

void TestPlan::recordKeepsWhatOthersWroteMeanwhile()
{
    QFETCH(QList<QByteArray>, read);
    QFETCH(QList<QByteArray>, ours);
    QFETCH(QList<QByteArray>, now);
    QFETCH(QList<QByteArray>, kept);
    const auto text = [](const QList<QByteArray> &lines) {
        QByteArray t = "listhauler-record 1\n";
        for (const QByteArray &l : lines)
            t += l + '\n';
        return t;
    };
    const QByteArray merged =
        MergeRecord(FolderRecord::Parse(text(ours))->Text(), text(now),
                    FolderRecord::Parse(text(read)), "road", FileSystemKind::Fat);
    QCOMPARE(FolderRecord::Parse(merged)->files, FolderRecord::Parse(text(kept))->files);
    // A record that does not parse adds nothing.
    const QByteArray mine = FolderRecord::Parse(text(ours))->Text();
    QCOMPARE(MergeRecord(mine, text(now) + "garbage\n", std::nullopt, "road", FileSystemKind::Fat),
             mine);
}

// The one rule by which the plan trusts a copy and the engine removes or replaces one: the file
// as the folder keeps it, to the step of its file system.
void TestPlan::stillAsWritten_data()
{
    QTest::addColumn<FileSystemKind>("kind");
    QTest::addColumn<qint64>("nowSec");
    QTest::addColumn<qint64>("nowNsec");
    QTest::addColumn<qint64>("writtenSize");
    QTest::addColumn<qint64>("writtenSec");
    QTest::addColumn<qint64>("writtenNsec");
    QTest::addColumn<bool>("same");
    const auto row = [](const char *what, FileSystemKind kind, qint64 nowSec, qint64 nowNsec,
                        qint64 size, qint64 sec, qint64 nsec, bool same) {
        QTest::newRow(what) << kind << nowSec << nowNsec << size << sec << nsec << same;
    };
    const auto fat = FileSystemKind::Fat, exfat = FileSystemKind::ExFat,
               here = FileSystemKind::Ordinary;
    row("FAT, recorded to the even second", fat, kWritten + 1, 0, kSize, kWritten, 0, true);
    row("FAT, a finer time until mounted again", fat, kWritten + 1, 500000000, kSize, kWritten + 1,
        500000000, true);
    row("FAT, rounded up by another driver", fat, kWritten + 2, 0, kSize, kWritten + 1, 700000000,
        true);
    row("FAT, two steps off", fat, kWritten + 4, 0, kSize, kWritten, 0, false);
    row("exFAT, its hundredths not shown", exfat, kWritten, 0, kSize, kWritten, 990000000, true);
    row("FAT, another size", fat, kWritten, 0, kSize + 1, kWritten, 0, false);
    row("here, to the nanosecond", here, kWritten, 5, kSize, kWritten, 5, true);
    row("here, another nanosecond", here, kWritten, 5, kSize, kWritten, 6, false);
    row("here, a record without nanoseconds", here, kWritten, 5, kSize, kWritten, 0, true);
    row("here, a system without nanoseconds", here, kWritten, 0, kSize, kWritten, 5, true);
    row("here, a second off", here, kWritten + 1, 0, kSize, kWritten, 0, false);
    row("a write that may not have finished", here, kWritten, 0, -1, kWritten, 0, false);
}

void TestPlan::stillAsWritten()
{
    QFETCH(FileSystemKind, kind);
    QFETCH(qint64, nowSec);
    QFETCH(qint64, nowNsec);
    QFETCH(qint64, writtenSize);
    QFETCH(qint64, writtenSec);
    QFETCH(qint64, writtenNsec);
    QFETCH(bool, same);
    FileStat now = Regular(kSize, nowSec, 1);
    now.mtimeNsec = nowNsec;
    const FileFacts written{writtenSize, writtenSec, false, writtenNsec};
    QCOMPARE(StillAsWritten(now, written, kind), same);
    // What the record keeps of it is as written, on every file system.
    QVERIFY(StillAsWritten(now, KeptFacts(FactsOf(now), kind), kind));
    // A folder is never a file as written.
    now.regular = false;
    now.directory = true;
    QVERIFY(!StillAsWritten(now, written, kind));
}

QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
