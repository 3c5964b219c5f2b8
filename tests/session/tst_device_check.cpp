// The check before a copy for a device with limits: each limit crossed by one refuses, or is
// named as a change, before any byte is written.
#include "session/DeviceCheck.h"

#include <QTest>

// Feeds hand-built copy facts into CheckDevice for a named device profile. It then compares the
// refusal, the notes and the named changes by their user-facing text.
class TestDeviceCheck : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a profile name, the volume's file system and partition, the counts, and a
    // fragment expected in the refusal and in the joined notes. Empty means nothing is expected.
    // The boundary rows sit one on each side of a limit: 255 files fit and 256 are refused, 99
    // folders fit and 100 are refused.
    void verdicts_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<int>("partition");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("foldersOnStick");
        QTest::addColumn<int>("foldersMade");
        QTest::addColumn<QString>("refusal"); // a part of it; empty: none
        QTest::addColumn<QString>("note");
        const QString fat = QStringLiteral("FAT32");
        // A profile without limits lets 400 files, a second partition and 999 folders through with
        // no refusal and no note.
        QTest::newRow("no limits, NTFS") << "usb"
                                         << "NTFS" << 2 << 400 << 0 << 999 << 0 << ""
                                         << "";
        QTest::newRow("255 files fit") << "stereo-255" << fat << 1 << 255 << 0 << 0 << 0 << ""
                                       << "";
        QTest::newRow("256 files")
            << "stereo-255" << fat << 1 << 256 << 0 << 0 << 0 << "не более 255"
            << "";
        // 250 listed files plus 6 of the user's already in the folder make 256, one over the
        // limit. The refusal names the 6.
        QTest::newRow("the user's files count")
            << "stereo-255" << fat << 1 << 250 << 6 << 0 << 0 << "чужих из них 6"
            << "";
        QTest::newRow("NTFS for a FAT32 unit")
            << "old-stereo"
            << "NTFS" << 1 << 10 << 0 << 0 << 0 << "только FAT32, а папка лежит на NTFS"
            << "";
        QTest::newRow("FAT16 for a FAT32 unit") << "old-stereo"
                                                << "FAT16" << 1 << 10 << 0 << 0 << 0 << "на FAT16"
                                                << "";
        // A second partition is not refused, only named in a note.
        QTest::newRow("second partition") << "old-stereo" << fat << 2 << 10 << 0 << 0 << 0 << ""
                                          << "разделе 2";
        QTest::newRow("99 folders fit") << "old-stereo" << fat << 1 << 10 << 0 << 97 << 2 << ""
                                        << "";
        // 98 folders already on the stick plus the 2 the copy makes come to 100, which refuses.
        QTest::newRow("100 folders")
            << "old-stereo" << fat << 1 << 10 << 0 << 98 << 2 << "будет 100 папок (уже есть 98)"
            << "";
    }
    void verdicts()
    {
        QFETCH(QString, profile);
        QFETCH(QString, fileSystem);
        QFETCH(int, partition);
        QFETCH(int, files);
        QFETCH(int, others);
        QFETCH(int, foldersOnStick);
        QFETCH(int, foldersMade);
        QFETCH(QString, refusal);
        QFETCH(QString, note);
        DeviceCopyFacts facts;
        // The braces fill the volume facts in declaration order: known, file system, partition,
        // then the root path.
        facts.volume = {true, fileSystem, partition, "/media/stick"};
        facts.onVolume.folders = foldersOnStick;
        facts.files = files;
        facts.othersInFolder = others;
        facts.foldersMade = foldersMade;
        // Each profile name in the rows must be one that FindDeviceProfile knows, since its result
        // is dereferenced directly.
        const DeviceVerdict v = CheckDevice(FindDeviceProfile(profile)->limits, facts);
        if (refusal.isEmpty())
            QVERIFY2(v.refusal.isEmpty(), qPrintable(v.refusal));
        else
            QVERIFY2(v.refusal.contains(refusal), qPrintable(v.refusal));
        if (note.isEmpty())
            QVERIFY(v.notes.isEmpty());
        else
            QVERIFY2(v.notes.join(' ').contains(note), qPrintable(v.notes.join(' ')));
    }

    // 400 files on a profile that allows 255 per folder need 2 folders, so nothing is refused.
    // Instead, the three changes are expected as exact texts and in this order: folders, renamed
    // names, then playlist parts.
    void changesNamed()
    {
        DeviceCopyFacts facts;
        facts.volume = {true, QStringLiteral("FAT32"), 1, "/media/stick"};
        facts.files = 400;
        facts.foldersMade = 2;
        facts.namesChanged = 12;
        facts.playlistParts = 2;
        const DeviceVerdict v = CheckDevice(FindDeviceProfile("old-stereo")->limits, facts);
        QVERIFY(v.refusal.isEmpty());
        QCOMPARE(v.changes,
                 QStringList(
                     {QStringLiteral("файлы разложены по 2 папкам (01, 02, …) по 255 в каждой"),
                      QStringLiteral("имена 12 файлов укорочены или записаны допустимыми буквами"),
                      QStringLiteral("список воспроизведения разделён на 2 части")}));
    }
};

QTEST_GUILESS_MAIN(TestDeviceCheck)
#include "tst_device_check.moc"
