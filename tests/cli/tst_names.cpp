// The names a copy gives its files, through the built listhauler-cli with real audio: names
// made from the tags or in Latin letters that every folder takes, two entries of one name kept
// apart, a ripper's track number not repeated, the spaces and dots Windows drops, the file's
// own spelling on a disk that ignores case, the check of a Windows-1251 playlist on the names
// it will hold, and old Russian tags read as Russian.
#include "core/Cp1251.h"
#include "tests/cli/CliRun.h"
#include "tests/media/MediaFixtures.h"
#include "tests/reliability/Harness.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// "path#artist#title": a two-second tone of the path's kind, with those tags where given.
bool MakeSource(const QByteArray &root, const QString &described)
{
    const QStringList parts = described.split(u'#');
    const QString path = QString::fromUtf8(root) + u'/' + parts[0];
    QDir().mkpath(QFileInfo(path).path());
    const bool mp3 = parts[0].contains(QStringLiteral(".mp3"));
    QStringList output;
    if (mp3)
        output << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    if (parts.size() > 2)
        output << QStringLiteral("-metadata") << QStringLiteral("artist=") + parts[1]
               << QStringLiteral("-metadata") << QStringLiteral("title=") + parts[2];
    // A name that ffmpeg would take apart (spaces and a dot at its end) is made aside.
    const QString made = QString::fromUtf8(root) + QStringLiteral("/made.tmp");
    output << QStringLiteral("-f") << (mp3 ? QStringLiteral("mp3") : QStringLiteral("flac"));
    return fixtures::Tone(made, output) && QFile::rename(made, path);
}

// The folder's files, the record aside, sorted.
QStringList FilesIn(const QByteArray &folder)
{
    QStringList names = QDir(QString::fromUtf8(folder))
                            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeAll(QStringLiteral(".listhauler"));
    std::sort(names.begin(), names.end());
    return names;
}

// The Debian interpreter, which has python3-mutagen whatever else is first on PATH.
QString Python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool HasMutagen()
{
    return fixtures::Run(Python(), {QStringLiteral("-c"), QStringLiteral("import mutagen")});
}

} // namespace

class TestNames : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_{QFile::decodeName(rel::MountRoot())};
    QByteArray root_;
    int runs_ = 0;

    // A fresh folder for one case: a plain folder, or the root of a new FAT volume.
    QByteArray Folder(const QString &fs, std::unique_ptr<rel::Mount> &mount)
    {
        const QByteArray run = root_ + "/run" + QByteArray::number(++runs_);
        QDir().mkpath(QString::fromUtf8(run + "/out"));
        if (fs != QLatin1String("fat"))
            return run + "/out";
        QString error;
        mount = rel::Mount::Fat(run + "/fat.img", run + "/out", 32 * MiB, &error);
        return mount ? run + "/out" : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(CliProgram()));
        QVERIFY(tmp_.isValid());
        root_ = QFile::encodeName(tmp_.path());
        rel::SweepStaleMounts();
    }

    void namesInFolder_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QStringList>("sources"); // "path#artist#title", under src/
        QTest::addColumn<QStringList>("lines");   // of the list, under src/
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("names"); // in the folder after the copy, sorted
        const QString fat = QStringLiteral("fat"), dir = QStringLiteral("dir");
        QTest::newRow("two folders' files of one name")
            << dir << QStringList{"a/Дубль.mp3", "b/Дубль.mp3"}
            << QStringList{"a/Дубль.mp3", "b/Дубль.mp3"} << QStringList{}
            << QStringList{"Дубль (2).mp3", "Дубль.mp3"};
        QTest::newRow("a converted file beside a copy of its name")
            << dir << QStringList{"silence.flac", "silence.mp3"}
            << QStringList{"silence.flac", "silence.mp3"} << QStringList{"--convert=all"}
            << QStringList{"silence (2).mp3", "silence.mp3"};
        QTest::newRow("two files with the same tags")
            << dir << QStringList{"x.flac#Кино#Кукушка", "y.flac#Кино#Кукушка"}
            << QStringList{"x.flac", "y.flac"} << QStringList{"--names=tags"}
            << QStringList{"Кино - Кукушка (2).flac", "Кино - Кукушка.flac"};
        QTest::newRow("tags that FAT refuses in a name")
            << fat << QStringList{"x.flac#AC:DC#Why? *Now* \"x\" <y> |z| a\\b"}
            << QStringList{"x.flac"} << QStringList{"--names=tags"}
            << QStringList{"AC_DC - Why_ _Now_ _x_ _y_ _z_ a_b.flac"};
        QTest::newRow("a ripper's track number")
            << dir << QStringList{"01 Утро.flac", "99 Luftballons.flac", "007 Skyfall.flac"}
            << QStringList{"01 Утро.flac", "99 Luftballons.flac", "007 Skyfall.flac"}
            << QStringList{"--number"}
            << QStringList{"01 - Утро.flac", "02 - 99 Luftballons.flac", "03 - Skyfall.flac"};
        QTest::newRow("a ripper's track number in Latin letters")
            << dir << QStringList{"01 Утро.flac"} << QStringList{"01 Утро.flac"}
            << QStringList{"--number", "--latin-names", "--convert=all"}
            << QStringList{"01 - Utro.mp3"};
        QTest::newRow("spaces and a dot at the end, on FAT")
            << fat << QStringList{"Song.mp3   ", "Dot."} << QStringList{"Song.mp3   ", "Dot."}
            << QStringList{"--playlist"} << QStringList{"Dot", "Song.mp3", "list.m3u8"};
        QTest::newRow("Latin names that Windows keeps for devices")
            << fat << QStringList{"Нул.mp3", "Прн.mp3", "Ком1.mp3"}
            << QStringList{"Нул.mp3", "Прн.mp3", "Ком1.mp3"} << QStringList{"--latin-names"}
            << QStringList{"Kom1.mp3", "Nul_.mp3", "Prn_.mp3"};
    }

    // Nobody to ask and no --yes: every name the program makes is one the folder takes, two
    // entries of one name are both copied, and a second run finds everything in place.
    void namesInFolder()
    {
        QFETCH(QString, fs);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, options);
        QFETCH(QStringList, names);
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        if (fs == QLatin1String("fat") && !rel::CannotMountFat().isEmpty())
            QSKIP(qPrintable(rel::CannotMountFat()));
        std::unique_ptr<rel::Mount> mount;
        const QByteArray out = Folder(fs, mount);
        QVERIFY(!out.isEmpty());
        const QByteArray src = out.left(out.lastIndexOf('/')) + "/src";
        for (const QString &s : sources)
            QVERIFY2(MakeSource(src, s), qPrintable(s));
        QByteArray list;
        for (const QString &line : lines)
            list += src + '/' + line.toUtf8() + '\n';
        QVERIFY(WriteFile(src + "/list.m3u", list));
        for (int run = 0; run < 2; ++run) {
            const CliRun done =
                RunCli(QStringList{QStringLiteral("copy")} + options +
                       QStringList{QString::fromUtf8(src + "/list.m3u"), QString::fromUtf8(out)});
            QVERIFY2(done.exitCode == 0, done.err.constData());
            QCOMPARE(FilesIn(out), names);
            if (run == 1)
                QVERIFY2(!done.out.contains("Скопирован:"), done.out.constData());
        }
    }

    void m3uHoldsWrittenNames_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("m3u"); // the written list in Windows-1251; "" refused
        QTest::newRow("names from tags that Windows-1251 lacks")
            << QStringList{"a.flac#Über#café"} << QStringList{"--names=tags"} << QByteArray();
        QTest::newRow("a Latin name of a name that Windows-1251 lacks")
            << QStringList{"Mylène Farmer - Désenchantée.flac"} << QStringList{"--latin-names"}
            << QByteArray("#EXTM3U\r\n#EXTINF:-1,Mylene Farmer - Desenchantee.flac\r\n"
                          "Mylene Farmer - Desenchantee.flac\r\n");
    }

    // The Windows-1251 list is checked on the names it will hold: after the tags and the Latin
    // letters, not before.
    void m3uHoldsWrittenNames()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, m3u);
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        std::unique_ptr<rel::Mount> none;
        const QByteArray out = Folder(QStringLiteral("dir"), none);
        const QByteArray src = out.left(out.lastIndexOf('/')) + "/src";
        QByteArray list;
        for (const QString &s : sources) {
            QVERIFY2(MakeSource(src, s), qPrintable(s));
            list += s.section(u'#', 0, 0).toUtf8() + '\n';
        }
        QVERIFY(WriteFile(src + "/list.m3u", list));
        const CliRun done =
            RunCli(QStringList{QStringLiteral("copy"), QStringLiteral("--playlist=m3u")} + options +
                   QStringList{QString::fromUtf8(src + "/list.m3u"), QString::fromUtf8(out)});
        if (m3u.isEmpty()) {
            QCOMPARE(done.exitCode, 1);
            QVERIFY2(QString::fromUtf8(done.err).contains(QStringLiteral("Выберите форму M3U8")),
                     done.err.constData());
            QCOMPARE(FilesIn(out), QStringList{});
            return;
        }
        QVERIFY2(done.exitCode == 0, done.err.constData());
        QCOMPARE(ReadBytesFile(out + "/list.m3u"), m3u);
    }

    // A Windows-1251 list without titles: the written playlist titles its entries from their
    // tags, as it does for a UTF-8 list, and a converted file without tags is titled by its name
    // without the source's extension.
    void titlesFromTagsInCp1251List()
    {
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        std::unique_ptr<rel::Mount> none;
        const QByteArray out = Folder(QStringLiteral("dir"), none);
        const QByteArray src = out.left(out.lastIndexOf('/')) + "/src";
        QVERIFY(MakeSource(src, QStringLiteral("Группа крови.flac#Кино#Группа крови")));
        QVERIFY(MakeSource(src, QStringLiteral("Кино - Кукушка.flac")));
        QVERIFY(WriteFile(src + "/list.m3u", ToCp1251(QStringLiteral(
                                                 "Группа крови.flac\r\nКино - Кукушка.flac\r\n"))));
        QDir().mkpath(QString::fromUtf8(out + "/copy"));
        QDir().mkpath(QString::fromUtf8(out + "/mp3"));
        const CliRun copy =
            RunCli({QStringLiteral("copy"), QStringLiteral("--playlist"),
                    QString::fromUtf8(src + "/list.m3u"), QString::fromUtf8(out + "/copy")});
        QVERIFY2(copy.exitCode == 0, copy.err.constData());
        QVERIFY2(ReadBytesFile(out + "/copy/list.m3u8")
                     .contains("#EXTINF:-1,Кино - Группа крови\nГруппа крови.flac\n"),
                 ReadBytesFile(out + "/copy/list.m3u8").constData());
        const CliRun converted =
            RunCli({QStringLiteral("copy"), QStringLiteral("--convert=all"),
                    QString::fromUtf8(src + "/list.m3u"), QString::fromUtf8(out + "/mp3")});
        QVERIFY2(converted.exitCode == 0, converted.err.constData());
        const QByteArray mp3 = ReadBytesFile(out + "/mp3/Кино - Кукушка.mp3");
        QCOMPARE(fixtures::FrameText(fixtures::Id3v2Frames(mp3).value("TIT2")),
                 QStringLiteral("Кино - Кукушка"));
    }

    void oldRussianTags_data()
    {
        QTest::addColumn<QString>("title");  // as the frame's Latin-1 bytes read in Windows-1251
        QTest::addColumn<QString>("artist"); // likewise
        QTest::addColumn<bool>("cp1251");    // the bytes are Windows-1251; else Latin-1 itself
        QTest::newRow("Russian in Windows-1251")
            << QStringLiteral("Группа крови") << QStringLiteral("Кино") << true;
        QTest::newRow("Latin-1 accents")
            << QStringLiteral("Café Noir") << QStringLiteral("Björk") << false;
    }

    // An ID3v2.3 tag whose frames say Latin-1 and hold Windows-1251 bytes, retagged: the new tag
    // has the Russian text, in UTF-16 and in the ID3v1 tag; real Latin-1 stays Latin-1.
    void oldRussianTags()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(bool, cp1251);
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        if (!HasMutagen())
            QSKIP("needs python3-mutagen (scripts/setup.sh)");
        std::unique_ptr<rel::Mount> none;
        const QByteArray out = Folder(QStringLiteral("dir"), none);
        const QByteArray src = out.left(out.lastIndexOf('/')) + "/src";
        QVERIFY(MakeSource(src, QStringLiteral("a.mp3")));
        // The frames' text as Latin-1 code points of the bytes.
        const auto frameText = [cp1251](const QString &text) {
            return cp1251 ? QString::fromLatin1(ToCp1251(text)) : text;
        };
        QByteArray output;
        QVERIFY2(
            fixtures::Run(Python(),
                          {QStringLiteral("-c"),
                           QStringLiteral("import sys\n"
                                          "from mutagen.id3 import ID3, TIT2, TPE1\n"
                                          "t = ID3()\n"
                                          "t.add(TIT2(encoding=0, text=sys.argv[2]))\n"
                                          "t.add(TPE1(encoding=0, text=sys.argv[3]))\n"
                                          "t.save(sys.argv[1], v1=0, v2_version=3)\n"),
                           QString::fromUtf8(src + "/a.mp3"), frameText(title), frameText(artist)},
                          &output),
            output.constData());
        const QByteArray source = ReadBytesFile(src + "/a.mp3");
        QCOMPARE(fixtures::Id3v2Frames(source).value("TIT2").at(0), '\0'); // Latin-1, as old tags
        QVERIFY(WriteFile(src + "/list.m3u", "a.mp3\n"));
        const CliRun done = RunCli({QStringLiteral("copy"), QStringLiteral("--retag"),
                                    QString::fromUtf8(src + "/list.m3u"), QString::fromUtf8(out)});
        QVERIFY2(done.exitCode == 0, done.err.constData());
        const QByteArray copy = ReadBytesFile(out + "/a.mp3");
        const QHash<QByteArray, QByteArray> frames = fixtures::Id3v2Frames(copy);
        QCOMPARE(frames.value("TIT2").at(0), '\x01'); // UTF-16
        QCOMPARE(fixtures::FrameText(frames.value("TIT2")), title);
        QCOMPARE(fixtures::FrameText(frames.value("TPE1")), artist);
        QCOMPARE(fixtures::Id3v1Field(copy, 3), cp1251 ? ToCp1251(title) : QByteArray("Cafe Noir"));
    }

    // A library on a disk that ignores case, its list saved again in other letters: the update
    // keeps the copy's name, which is the file's own, not the list's spelling.
    void caseAsOnDisk()
    {
        if (const QString why = rel::CannotMountFat(); !why.isEmpty())
            QSKIP(qPrintable(why));
        std::unique_ptr<rel::Mount> library;
        const QByteArray lib = Folder(QStringLiteral("fat"), library);
        QVERIFY(!lib.isEmpty());
        const QByteArray out = lib.left(lib.lastIndexOf('/')) + "/copy";
        QVERIFY(QDir().mkpath(QString::fromUtf8(out)));
        QCOMPARE(rel::WriteRandomFile(lib + "/Song.mp3", 7, 64 * 1024), QString());
        QCOMPARE(rel::WriteRandomFile(lib + "/Other.mp3", 8, 64 * 1024), QString());
        const QByteArray list = lib.left(lib.lastIndexOf('/')) + "/list.m3u8";
        for (const QByteArray &lines :
             {QByteArray("Song.mp3\nOther.mp3\n"), QByteArray("SONG.MP3\nother.MP3\n")}) {
            QByteArray text;
            for (const QByteArray &line : lines.split('\n'))
                text += line.isEmpty() ? QByteArray() : lib + '/' + line + '\n';
            QVERIFY(WriteFile(list, text));
            const CliRun done = RunCli({QStringLiteral("copy"), QStringLiteral("--update"),
                                        QStringLiteral("--number"), QStringLiteral("--yes"),
                                        QString::fromUtf8(list), QString::fromUtf8(out)});
            QVERIFY2(done.exitCode == 0, done.err.constData());
            QVERIFY2(!done.out.contains("Переименован"), done.out.constData());
            QCOMPARE(FilesIn(out), (QStringList{"01 - Song.mp3", "02 - Other.mp3"}));
        }
    }
};

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
