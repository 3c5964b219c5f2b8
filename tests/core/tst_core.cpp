#include "platform/core/DisplayText.h"
#include "platform/core/ErrorText.h"

#include <QTest>
#include <cerrno>

class TestCore : public QObject {
    Q_OBJECT
private slots:
    void decodeForDisplay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("Artist - Song") << QStringLiteral("Artist - Song");
        QTest::newRow("utf8") << QByteArray("\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f")
                              << QStringLiteral("Песня");
        QTest::newRow("cp1251") << QByteArray("\xcf\xe5\xf1\xed\xff") << QStringLiteral("Песня");
        QTest::newRow("cp1251 yo and quotes")
            << QByteArray("\xa8\xeb\xea\xe0 \xab\xf5\xbb") << QStringLiteral("Ёлка «х»");
        // An overlong encoding of '/' is not UTF-8, so it must not turn into a slash.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral("АЇ");
        QTest::newRow("truncated") << QByteArray("a\xd0") << QStringLiteral("aР");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("н\u00A0Ђ");
        QTest::newRow("4-byte") << QByteArray("\xf0\x9f\x8e\xb5") << QStringLiteral("🎵");
        QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
    }
    void decodeForDisplay()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeForDisplay(bytes), text);
    }

    void cp1251ToUtf8()
    {
        QCOMPARE(Cp1251ToUtf8("\xcf\xe5\xf1\xed\xff.mp3"), QStringLiteral("Песня.mp3").toUtf8());
    }

    void fileErrorNamesFileAndReason()
    {
        QCOMPARE(FileErrorText(QStringLiteral("Не удалось открыть файл"), "/home/u/a.m3u", EACCES),
                 QStringLiteral("Не удалось открыть файл «/home/u/a.m3u»: нет доступа"));
        QVERIFY(!SystemErrorText(EXDEV).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
