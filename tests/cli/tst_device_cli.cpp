// `copy` for a device with limits: a limit the copy cannot keep stops it before any byte is
// written, with what would not fit; names come out in the device's alphabet and length.
#include "tests/cli/CliRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A playlist of `count` small files named «NNN Звезда.mp3» under `dir`/src.
QByteArray MakeList(const QTemporaryDir &dir, int count)
{
    const QByteArray src = TestPathBytes(dir.filePath(QStringLiteral("src")));
    MakeBytesFolder(src);
    QByteArray list = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray path = src + '/' + QByteArray::number(1000 + i) + " Звезда.mp3";
        WriteBytesFile(path, QByteArray::number(i));
        list += path + '\n';
    }
    const QByteArray playlist = TestPathBytes(dir.filePath(QStringLiteral("list.m3u8")));
    WriteBytesFile(playlist, list);
    return playlist;
}

QStringList FilesIn(const QByteArray &folder)
{
    return QDir(TestPathText(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestDeviceCli : public QObject {
    Q_OBJECT
private slots:
    // The stereo that reads 255 files in a folder takes 254 of the list beside the folder's
    // record; a 255th, or the user's own file beside 254, stops the copy before it writes
    // anything.
    void filesPerFolder_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("userFile");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("254") << 254 << false << 0;
        QTest::newRow("255") << 255 << false << 1;
        QTest::newRow("254 and the user's") << 254 << true << 1;
    }
    void filesPerFolder()
    {
        QFETCH(int, files);
        QFETCH(bool, userFile);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QByteArray list = MakeList(dir, files);
        const QByteArray stick = TestPathBytes(dir.filePath(QStringLiteral("stick")));
        MakeBytesFolder(stick);
        if (userFile)
            WriteBytesFile(stick + "/notes.txt", "mine");
        const CliRun run = RunCli({QStringLiteral("copy"), QStringLiteral("--device=stereo-255"),
                                   TestPathText(list), TestPathText(stick)},
                                  180000);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(FilesIn(stick).size(), 255); // with the record
            return;
        }
        QVERIFY2(run.err.contains("не более 255"), run.err.constData());
        QVERIFY(run.err.contains("Копирование не начато"));
        QCOMPARE(FilesIn(stick),
                 userFile ? QStringList{QStringLiteral("notes.txt")} : QStringList{});
    }

    void namesForTheDevice()
    {
        QTemporaryDir dir;
        const QByteArray list = MakeList(dir, 2);
        const QByteArray stick = TestPathBytes(dir.filePath(QStringLiteral("stick")));
        MakeBytesFolder(stick);
        const CliRun run =
            RunCli({QStringLiteral("copy"), QStringLiteral("--number"),
                    QStringLiteral("--name-chars=basic"), QStringLiteral("--max-name=12"),
                    TestPathText(list), TestPathText(stick)});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(FilesIn(stick),
                 QStringList({QStringLiteral(".listhauler"), QStringLiteral("01_1000_.mp3"),
                              QStringLiteral("02_1001_.mp3")}));
    }

    // NTFS, or anything but FAT32, for a unit that reads FAT32 alone: named, nothing written.
    void fileSystemRefused()
    {
        QTemporaryDir dir;
        const QByteArray stick = TestPathBytes(dir.filePath(QStringLiteral("stick")));
        MakeBytesFolder(stick);
        if (const QString why = MountSmallFileSystem(stick, "size=4m", false); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray list = MakeList(dir, 2);
        const CliRun run = RunCli({QStringLiteral("copy"), QStringLiteral("--filesystems=fat32"),
                                   TestPathText(list), TestPathText(stick)});
        const QStringList left = FilesIn(stick);
        Unmount(stick);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("только FAT32, а папка лежит на tmpfs"), run.err.constData());
        QCOMPARE(left, QStringList{});
    }

    void wrongValues_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("profile") << "--device=телевизор";
        QTest::newRow("count") << "--max-files=много";
        QTest::newRow("alphabet") << "--name-chars=greek";
        QTest::newRow("file system") << "--filesystems=hfs";
    }
    void wrongValues()
    {
        QFETCH(QString, option);
        QTemporaryDir dir;
        const QByteArray list = MakeList(dir, 1);
        const CliRun run = RunCli({QStringLiteral("copy"), option, TestPathText(list),
                                   dir.filePath(QStringLiteral("stick"))});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!QDir(dir.filePath(QStringLiteral("stick"))).exists());
    }
};

QTEST_GUILESS_MAIN(TestDeviceCli)
#include "tst_device_cli.moc"
