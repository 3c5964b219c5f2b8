// Copies that play on the device: numbered names and a playlist beside the files, made by
// listhauler-cli on a tmpfs and on a FAT volume, read back with the program's own reader, and
// a second run of the same copy that must ask nothing and change no byte.
#include "core/DisplayText.h"
#include "playlist/PlaylistReader.h"
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace rel;

namespace {

constexpr qint64 KiB = 1024, MiB = 1024 * 1024;

struct Line {
    QByteArray title;
    QByteArray file; // in the source folder
    int duration;
    bool present;
};

// Titles in Russian; file names in ASCII, the only names this FUSE driver writes.
const QList<Line> kLines = {
    {"Кино — Группа крови", "one.mp3", 285, true},
    {"Two: a colon", "a:b.mp3", -1, true},
    {"ДДТ — Осень", "gone.mp3", 100, false},
    {"Кино — ещё раз", "one.mp3", 285, true},
    {"Hash", "#5.mp3", 5, true},
};

// Every entry's size, content digest and modification time, to tell a changed byte.
QMap<QByteArray, QByteArray> Fingerprint(const QByteArray &dir)
{
    QMap<QByteArray, QByteArray> all;
    const Snapshot snap = TakeSnapshot(dir);
    for (auto it = snap.cbegin(); it != snap.cend(); ++it) {
        struct stat st {};
        ::lstat(QByteArray(dir + '/' + it.key()).constData(), &st);
        all.insert(it.key(), QByteArray::number(it->size) + ' ' + it->digest + ' ' +
                                 QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                 QByteArray::number(qint64(st.st_mtim.tv_nsec)));
    }
    return all;
}

} // namespace

class TestFatPlaylist : public QObject, CaseFolder {
    Q_OBJECT
    // A fresh volume of the kind asked for, and a source folder with the list's files.
    std::unique_ptr<Mount> Volume(const QString &kind, QByteArray *src, QByteArray *playlist,
                                  const QList<Line> &lines = kLines)
    {
        const QByteArray run = NextRun();
        *src = run + "/src";
        QDir().mkpath(QFile::decodeName(*src));
        QByteArray m3u = "#EXTM3U\n";
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray path = *src + '/' + lines[i].file;
            if (lines[i].present && !QFile::exists(QFile::decodeName(path)))
                WriteRandomFile(path, 900 + i, (20 + i) * KiB);
            m3u += "#EXTINF:" + QByteArray::number(lines[i].duration) + ',' + lines[i].title +
                   '\n' + path + '\n';
        }
        *playlist = *src + "/Дорога.m3u";
        WriteFile(*playlist, m3u);
        return Mount::OfKind(kind, run, 32 * MiB);
    }

    static RunResult Copy(const QStringList &options, const QByteArray &playlist,
                          const QByteArray &dest)
    {
        return RunCli(QStringList{QStringLiteral("copy"), QStringLiteral("--yes")} + options +
                      QStringList{QFile::decodeName(playlist), QFile::decodeName(dest)});
    }

private slots:
    void initTestCase() { OpenCaseFolder(); }

    void copies_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<QByteArray>>("names"); // per present line, in the folder
        QTest::addColumn<QByteArray>("playlist");     // its name in the folder; "" none
        using L = QList<QByteArray>;
        for (const QString &fs : {QStringLiteral("tmpfs"), QStringLiteral("fat")}) {
            const QByteArray colon = fs == QLatin1String("fat") ? "a_b.mp3" : "a:b.mp3";
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(fs + QLatin1String(", ") + QLatin1String(what)))
                       << fs;
            };
            row("numbers and playlist")
                << QStringList{QStringLiteral("--number"), QStringLiteral("--playlist")}
                << L{"01 - one.mp3", "02 - " + colon, "03 - one.mp3", "04 - #5.mp3"}
                << QByteArray("Дорога.m3u8");
            row("playlist") << QStringList{QStringLiteral("--playlist=m3u8")}
                            << L{"one.mp3", colon, "one.mp3", "#5.mp3"}
                            << QByteArray("Дорога.m3u8");
            row("numbers") << QStringList{QStringLiteral("--number")}
                           << L{"01 - one.mp3", "02 - " + colon, "03 - one.mp3", "04 - #5.mp3"}
                           << QByteArray();
            row("numbers and M3U")
                << QStringList{QStringLiteral("--number"), QStringLiteral("--playlist=m3u")}
                << L{"01 - one.mp3", "02 - " + colon, "03 - one.mp3", "04 - #5.mp3"}
                << QByteArray("Дорога.m3u");
        }
    }
    void copies()
    {
        QFETCH(QString, fs);
        QFETCH(QStringList, options);
        QFETCH(QList<QByteArray>, names);
        QFETCH(QByteArray, playlist);
        SkipWithoutMount(fs);
        QByteArray src, list;
        auto volume = Volume(fs, &src, &list);
        QVERIFY(volume);
        // Playlist names on FAT go through its rules too: the list's own name is ASCII-safe.
        const QByteArray dest = volume->path() + "/music";
        QVERIFY(QDir().mkpath(QFile::decodeName(dest)));
        if (fs == QLatin1String("fat") && !playlist.isEmpty()) {
            // This FUSE driver writes only ASCII names: give the list one.
            const QByteArray ascii = src + "/road.m3u";
            QVERIFY(QFile::rename(QFile::decodeName(list), QFile::decodeName(ascii)));
            list = ascii;
            playlist = playlist.endsWith(".m3u8") ? "road.m3u8" : "road.m3u";
        }

        RunResult r = Copy(options, list, dest);
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe())); // one entry is missing
        QList<Source> fixture;
        QList<QByteArray> expected;
        for (qsizetype i = 0, k = 0; i < kLines.size(); ++i) {
            if (!kLines[i].present)
                continue;
            fixture << MakeSource(src + '/' + kLines[i].file, {names[k]});
            expected << names[k++];
        }
        QList<QByteArray> order;
        for (const QByteArray &n : std::as_const(expected))
            if (!order.contains(n))
                order << n;
        if (!playlist.isEmpty()) {
            QVERIFY2(r.out.contains(
                         QByteArray("Записан список воспроизведения: «" + dest + '/' + playlist)),
                     r.out.constData());
            // Its content is checked by reading it back below; here it only needs an owner.
            const QByteArray copy = src + "/written-" + playlist;
            QVERIFY(QFile::copy(QFile::decodeName(dest + '/' + playlist), QFile::decodeName(copy)));
            fixture << MakeSource(copy, {playlist});
            order << playlist;
        }
        const CheckReport report = CheckInvariants(fixture, {}, dest);
        QVERIFY2(report.violation.isEmpty(), qPrintable(report.violation));
        QCOMPARE(TakeSnapshot(dest).keys(), [&] {
            QList<QByteArray> sorted = order + QList<QByteArray>{".listhauler"};
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
        if (fs == QLatin1String("fat")) {
            QList<QByteArray> listed = DirectoryOrder(dest);
            QCOMPARE(listed.removeAll(".listhauler"), 1); // hidden: players pass it by
            QCOMPARE(listed, order); // list order, the playlist last
        }

        if (!playlist.isEmpty()) {
            const PlaylistReadResult read = ReadPlaylist(dest + '/' + playlist);
            QVERIFY(read.Opened);
            QCOMPARE(read.Entries.size(), expected.size());
            for (qsizetype i = 0, k = 0; i < kLines.size(); ++i) {
                if (!kLines[i].present)
                    continue;
                const PlaylistEntry &e = read.Entries[k];
                QVERIFY2(e.Present, e.Path.constData());
                QCOMPARE(FileName(e.Location), expected[k]);
                QCOMPARE(DecodeForDisplay(e.Title), QString::fromUtf8(kLines[i].title));
                QCOMPARE(e.Duration, kLines[i].duration);
                ++k;
            }
        }

        // The same copy again: no question (nobody could answer one), not a byte changed.
        const QMap<QByteArray, QByteArray> before = Fingerprint(dest);
        r = Copy(options, list, dest);
        QVERIFY2(r.exitCode == 1 && !r.err.contains("уже существует"), qPrintable(r.describe()));
        QVERIFY2(r.out.contains("Скопировано: 0,"), r.out.constData());
        if (!playlist.isEmpty())
            QVERIFY2(r.out.contains("Список воспроизведения не изменился"), r.out.constData());
        QCOMPARE(Fingerprint(dest), before);
    }

    void keepBoth_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("tmpfs") << QStringLiteral("tmpfs");
        QTest::newRow("fat") << QStringLiteral("fat");
    }
    // A different file under the numbered name: kept, and the playlist lists the new name.
    void keepBoth()
    {
        QFETCH(QString, fs);
        SkipWithoutMount(fs);
        QByteArray src, list;
        const QList<Line> lines = {{"Первая", "one.mp3", 10, true},
                                   {"Вторая", "two.mp3", 20, true}};
        auto volume = Volume(fs, &src, &list, lines);
        QVERIFY(volume);
        const QByteArray dest = volume->path();
        QCOMPARE(WriteRandomFile(dest + "/02 - two.mp3", 7, 3 * KiB), QString());
        const QByteArray ascii = src + "/road.m3u";
        QVERIFY(QFile::rename(QFile::decodeName(list), QFile::decodeName(ascii)));
        const Snapshot before = TakeSnapshot(dest);
        const RunResult r = Copy({QStringLiteral("--number"), QStringLiteral("--playlist"),
                                  QStringLiteral("--replace=both")},
                                 ascii, dest);
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        const PlaylistReadResult read = ReadPlaylist(dest + "/road.m3u8");
        QCOMPARE(read.Entries.size(), 2);
        QCOMPARE(read.Entries[1].Path, QByteArray("02 - two (2).mp3"));
        QVERIFY(read.Entries[1].Present);
        QCOMPARE(TakeSnapshot(dest).value("02 - two.mp3").digest,
                 before.value("02 - two.mp3").digest);
        QCOMPARE(StateOf(dest + "/02 - two (2).mp3").digest, StateOf(src + "/two.mp3").digest);
    }

    // What Windows-1251 cannot hold is refused before anything is copied, naming the entry.
    void m3uRefusal()
    {
        SkipWithoutMount(QStringLiteral("fat"));
        QByteArray src, list;
        const QList<Line> lines = {{"Кино", "one.mp3", 10, true},
                                   {"Sigur Rós — Hoppípolla", "two.mp3", 20, true}};
        auto volume = Volume(QStringLiteral("fat"), &src, &list, lines);
        QVERIFY(volume);
        const RunResult r = Copy({QStringLiteral("--playlist=m3u")}, list, volume->path());
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        QVERIFY2(r.err.contains("«Sigur Rós — Hoppípolla» (запись 2") && r.err.contains("M3U8"),
                 r.err.constData());
        QVERIFY(TakeSnapshot(volume->path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFatPlaylist)
#include "tst_fat_playlist.moc"
