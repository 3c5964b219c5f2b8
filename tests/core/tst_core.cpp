#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "tests/TestSystem.h"

#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <cstring>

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

    // Every errno that reading a playlist or copying can meet has a Russian phrase of its own.
    void everyReasonIsRussian_data()
    {
        QTest::addColumn<int>("err");
        const int listed[] = {
            ENOENT,    EACCES,       EPERM,       ENOSPC,     EFBIG,  EROFS,   EINVAL,
            EILSEQ,    EISDIR,       ENOTDIR,     EEXIST,     EIO,    ENOTCONN, ENODEV,
            ENXIO,     ETIMEDOUT,    ENAMETOOLONG, ELOOP,     EMFILE, ENFILE,  ENOMEM,
            EOVERFLOW, ETXTBSY,      EBUSY,       EXDEV,      EAGAIN, EINTR,   ENOTEMPTY,
            EBADF,     ENOSYS,       EOPNOTSUPP,  ECANCELED,  ECONNRESET, ENETUNREACH,
            EBADMSG,   EMLINK};
        for (int err : listed)
            QTest::newRow(ErrnoName(err)) << err;
        // EDQUOT, ESTALE, ENOMEDIUM … where the C library has them.
        for (int err : SystemOnlyErrnos())
            QTest::newRow(ErrnoName(err)) << err;
    }
    void everyReasonIsRussian()
    {
        QFETCH(int, err);
        const QString phrase = SystemErrorText(err);
        QVERIFY(!phrase.isEmpty());
        QVERIFY2(!phrase.startsWith(QStringLiteral("системная ошибка")), qPrintable(phrase));
        QVERIFY2(phrase != QString::fromLocal8Bit(std::strerror(err)), qPrintable(phrase));
        // Not a word of the C library's English, in any locale.
        QVERIFY2(!phrase.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(phrase));
    }

    void unknownErrorShowsItsNumber_data()
    {
        QTest::addColumn<int>("err");
        QTest::newRow("unused number") << 4000;
        QTest::newRow("negative") << -5;
        QTest::newRow(ErrnoName(UnwordedErrno())) << UnwordedErrno();
    }
    void unknownErrorShowsItsNumber()
    {
        QFETCH(int, err);
        QCOMPARE(SystemErrorText(err), QStringLiteral("системная ошибка %1").arg(err));
        QCOMPARE(
            FileErrorText(QStringLiteral("Не удалось прочитать файл"), "/m/a.mp3", err),
            QStringLiteral("Не удалось прочитать файл «/m/a.mp3»: системная ошибка %1").arg(err));
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
