/*
 * Tests the device limits: parsing of options, the built-in profiles, saving and loading through
 * QSettings, fitting file names to an alphabet and a length, numbered and distinct names, fitting
 * tag text to a byte budget, the ISO-8859-5 byte table and the split of files into folders. Row
 * tables feed the slots of the same name, and each slot starts from a fresh default DeviceLimits.
 */
#include "core/Cp1251.h"
#include "core/DeviceLimits.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestDevice : public QObject {
    Q_OBJECT
private slots:
    void options_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        // Each row names an entry of DeviceOptions(), gives a value as text and says whether
        // `apply` accepts it.
        QTest::newRow("files") << "max-files"
                               << "255" << true;
        // Zero is accepted, and 547 leaves it out of the IsNone check because zero means no limit.
        QTest::newRow("files none") << "max-files"
                                    << "0" << true;
        QTest::newRow("files negative") << "max-files"
                                        << "-1" << false;
        QTest::newRow("files word") << "max-files"
                                    << "много" << false;
        // 256 is rejected as a length limit for names.
        QTest::newRow("name too long a limit") << "max-name"
                                               << "256" << false;
        QTest::newRow("alphabet") << "name-chars"
                                  << "basic" << true;
        QTest::newRow("alphabet wrong") << "name-chars"
                                        << "cyrillic" << false;
        QTest::newRow("file systems") << "filesystems"
                                      << "fat32,exfat" << true;
        QTest::newRow("file systems wrong") << "filesystems"
                                            << "fat32,hfs" << false;
    }
    void options()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        const auto &all = DeviceOptions();
        const auto it = std::find_if(all.begin(), all.end(), [&](const DeviceOption &o) {
            return option == QLatin1String(o.name);
        });
        // Fails if an option is renamed or removed from DeviceOptions().
        QVERIFY(it != all.end());
        DeviceLimits limits;
        QCOMPARE(it->apply(limits, value), taken);
        if (!taken)
            QCOMPARE(limits, DeviceLimits{}); // a wrong value leaves the limits as they were
        else if (value != QLatin1String("0") && option != QLatin1String("filesystems"))
            QVERIFY(!limits.IsNone());
    }

    void profiles()
    {
        // The lookup takes a key such as "usb" or "old-stereo" as well as a Russian display name.
        // It returns a pointer, which is null for an unknown name.
        QVERIFY(FindDeviceProfile(QStringLiteral("usb"))->limits.IsNone());
        QCOMPARE(FindDeviceProfile(QStringLiteral("магнитола с ограничением 255 файлов"))
                     ->limits.filesPerFolder,
                 255);
        QVERIFY(!FindDeviceProfile(QStringLiteral("Старая магнитола"))->limits.IsNone());
        QVERIFY(!FindDeviceProfile(QStringLiteral("телевизор")));
    }

    void keptInSettings()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        QCOMPARE(LoadDeviceLimits(settings), DeviceLimits{}); // nothing kept: no limit
        DeviceLimits limits = FindDeviceProfile(QStringLiteral("old-stereo"))->limits;
        // Changing nameLength makes the round trip cover a value that differs from the profile's
        // own.
        limits.nameLength = 20;
        SaveDeviceLimits(settings, limits);
        QCOMPARE(LoadDeviceLimits(settings), limits);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("alphabet");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("made");
        // The alphabet column is cast to NameAlphabet: 0 keeps the name, 1 transliterates and
        // turns other scripts into '_', and 2 also turns spaces and '-' into '_'. A length of 0
        // means no limit.
        QTest::newRow("no limit") << "Кино - Группа крови.mp3" << 0 << 0
                                  << "Кино - Группа крови.mp3";
        QTest::newRow("latin") << "Жук.mp3" << 1 << 0 << "Zhuk.mp3";
        QTest::newRow("latin, other scripts") << "Ωμέγα 中.mp3" << 1 << 0 << "_____ _.mp3";
        QTest::newRow("basic") << "Кино - Звезда.mp3" << 2 << 0 << "Kino___Zvezda.mp3";
        QTest::newRow("fits") << "abcd.mp3" << 0 << 8 << "abcd.mp3";
        // The length covers the whole name including the extension: "abcd.mp3" is 8, so the stem
        // loses one character and the extension is kept.
        QTest::newRow("one too long") << "abcde.mp3" << 0 << 8 << "abcd.mp3";
        // Cutting at 7 leaves the stem "ab ", and the trailing space is dropped as well, giving
        // "ab.mp3".
        QTest::newRow("cut before a space") << "ab cde.mp3" << 0 << 7 << "ab.mp3";
        QTest::newRow("characters, not bytes") << "Ёлочка.mp3" << 0 << 9 << "Ёлочк.mp3";
        // A character beyond the BMP counts as one: "a🎵.mp3" is 6 characters. Its surrogate pair
        // is never split.
        QTest::newRow("pair kept whole") << QString::fromUtf8("a\xf0\x9f\x8e\xb5"
                                                              "b.mp3")
                                         << 0 << 6 << QString::fromUtf8("a\xf0\x9f\x8e\xb5.mp3");
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, alphabet);
        QFETCH(int, length);
        QFETCH(QString, made);
        DeviceLimits limits;
        limits.alphabet = NameAlphabet(alphabet);
        limits.nameLength = length;
        QCOMPARE(DeviceFileName(name, limits), made);
    }

    void numberedAndDistinct()
    {
        DeviceLimits basic;
        basic.alphabet = NameAlphabet::Basic;
        // With the Basic alphabet the number is joined by '_' and the clash mark is "_2". With no
        // limits the join is " - ", and the mark on the next check is " (2)".
        QCOMPARE(DeviceNumbered(QStringLiteral("01"), QStringLiteral("Звезда.mp3"), basic),
                 QStringLiteral("01_Zvezda.mp3"));
        QCOMPARE(DeviceDistinct(QStringLiteral("Zvezda.mp3"), 2, basic),
                 QStringLiteral("Zvezda_2.mp3"));
        DeviceLimits short8;
        // "abcdefgh (2).mp3" would be 16 characters, so the stem is cut to "abcd" to fit 12 and
        // the mark is kept.
        short8.nameLength = 12;
        // The mark is kept when the name must be shortened for it: two clashing names stay two.
        QCOMPARE(DeviceDistinct(QStringLiteral("abcdefgh.mp3"), 2, short8),
                 QStringLiteral("abcd (2).mp3"));
        QCOMPARE(DeviceNumbered(QStringLiteral("01"), QStringLiteral("a.mp3"), DeviceLimits{}),
                 QStringLiteral("01 - a.mp3"));
    }

    void tagText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("utf16");
        QTest::addColumn<QString>("fitted");
        // A byte count of 0 means no limit.
        QTest::newRow("no limit") << "Группа крови" << 0 << true << "Группа крови";
        // 64 bytes as UTF-16 with its mark: 2 + 31 × 2.
        QTest::newRow("utf16 fits")
            << QString(31, QLatin1Char('a')) << 64 << true << QString(31, QLatin1Char('a'));
        // 32 characters would need 2 + 64 = 66 bytes, so one is cut.
        QTest::newRow("utf16 one over")
            << QString(32, QLatin1Char('a')) << 64 << true << QString(31, QLatin1Char('a'));
        // 8 bytes hold the 2-byte mark and 3 units, but the third unit would be half of a pair, so
        // only "ab" fits.
        QTest::newRow("utf16 pair not split")
            << QString::fromUtf8("ab\xf0\x9f\x8e\xb5") << 8 << true << "ab";
        // Without UTF-16 each character takes one byte, so 5 bytes keep 5 letters.
        QTest::newRow("one byte a character") << "Кукушка" << 5 << false << "Кукуш";
    }
    void tagText()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(bool, utf16);
        QFETCH(QString, fitted);
        QCOMPARE(FitTagText(text, bytes, utf16), fitted);
    }

    // ISO-8859-5 against the code page's own table, as Python's codec has it.
    void iso8859_5()
    {
        const QString text = QStringLiteral("Ёлка № ёжик Ўў Џџ §");
        QByteArray bytes;
        // Each UTF-16 unit is mapped to its byte one by one and compared with the expected hex
        // below.
        for (const QChar c : text)
            bytes.append(char(Iso8859_5Byte(c.unicode())));
        QCOMPARE(bytes.toHex(' '),
                 QByteArray("a1 db da d0 20 f0 20 f1 d6 d8 da 20 ae fe 20 af ff 20 fd"));
        // Characters that the code page has no byte for give -1.
        QCOMPARE(Iso8859_5Byte(u'€'), -1);
        QCOMPARE(Iso8859_5Byte(u'\u040D'), -1);
    }

    void folders()
    {
        // FolderOfPlace(place, count, perFolder) gives -1 when all files fit one folder or when
        // there is no per-folder limit (0).
        QCOMPARE(FolderOfPlace(254, 255, 255), -1); // 255 fit one folder
        QCOMPARE(FolderOfPlace(0, 256, 255), 0);
        QCOMPARE(FolderOfPlace(254, 256, 255), 0);
        // With 256 files and 255 per folder, places 0–254 go to folder 0 and place 255 to folder
        // 1.
        QCOMPARE(FolderOfPlace(255, 256, 255), 1);
        QCOMPARE(FolderOfPlace(5, 400, 0), -1);
        // Folder names are one-based and zero-padded: at least two digits, and three when there
        // are 120 folders ("005", "100").
        QCOMPARE(FolderNumberName(0, 2), QStringLiteral("01"));
        QCOMPARE(FolderNumberName(99, 120), QStringLiteral("100"));
        QCOMPARE(FolderNumberName(4, 120), QStringLiteral("005"));
    }
};

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
