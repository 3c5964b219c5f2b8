// The digest that knows a source again by its bytes: SHA-1 as the standard has it (whichever
// code the processor gets), over the first and last 64 KiB of a file.
#include "engine/fs/FileDigest.h"
#include "tests/engine/EngineTestUtil.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray Random(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

QByteArray Reference(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

} // namespace

class TestFileDigest : public QObject {
    Q_OBJECT

private slots:
    // Every length where the padding changes shape, and data given in pieces that do not
    // fall on the 64-byte blocks.
    void sha1_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("instructions");
        for (bool instructions : {true, false}) {
            for (int size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65536,
                             65537, 200001})
                QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(size).arg(
                    instructions ? QString() : QStringLiteral(", portable"))))
                    << size << instructions;
        }
    }
    void sha1()
    {
        QFETCH(int, size);
        QFETCH(bool, instructions);
        const QByteArray data = Random(size);
        Sha1 whole(instructions);
        whole.AddData(data);
        QCOMPARE(whole.Result(), Reference(data));
        Sha1 pieces(instructions);
        pieces.AddData(data.left(size / 3));
        pieces.AddData(data.mid(size / 3, 7));
        pieces.AddData(data.mid(size / 3 + 7));
        QCOMPARE(pieces.Result(), Reference(data));
    }
    void knownDigest()
    {
        Sha1 abc;
        abc.AddData("abc");
        QCOMPARE(abc.Result().toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    }

    // The first 64 KiB, and the last 64 KiB of a larger file (overlapping none of the first).
    void headAndTail_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("small") << 5000;
        QTest::newRow("one block") << 65536;
        QTest::newRow("a little more") << 70000;
        QTest::newRow("two blocks") << 131072;
        QTest::newRow("larger") << 1000000;
    }
    void headAndTail()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.mp3"));
        const QByteArray data = Random(size);
        WriteFile(path, data);
        constexpr int kBlock = 65536;
        QByteArray read = data.left(kBlock);
        if (size > kBlock)
            read += data.mid(qMax(kBlock, size - kBlock));
        QCOMPARE(HeadTailDigest(B(path), size), Reference(read).toHex().left(16));
        QVERIFY(HeadTailDigest(B(dir.filePath(QStringLiteral("gone.mp3"))), 0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileDigest)
#include "tst_file_digest.moc"
