// The digest that knows a source again by its bytes: SHA-1 over the first and last 64 KiB of
// a file, as the record has always held it.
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
        QVERIFY(WriteFile(path, data));
        constexpr int kBlock = 65536;
        QByteArray read = data.left(kBlock);
        if (size > kBlock)
            read += data.mid(qMax(kBlock, size - kBlock));
        QCOMPARE(HeadTailDigest(B(path), size), Reference(read).toHex().left(16));
        QVERIFY(HeadTailDigest(B(dir.filePath(QStringLiteral("gone.mp3"))), 0).isEmpty());
    }

    // A source is read by the bytes the program carries for its path: Cyrillic, an older
    // playlist's Windows-1251 bytes (raw on Linux, decoded on Windows as the program decodes
    // them), and a path past Windows' 260 characters.
    void pathsAsCarried_data()
    {
        QTest::addColumn<QByteArray>("folders");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Cyrillic") << QByteArray("Музыка/Кино") << QByteArray("Группа крови.mp3");
        QTest::newRow("Windows-1251") << QByteArray() << QByteArray("\xcf\xe5\xf1\xed\xff.mp3");
        QByteArray deep;
        while (deep.size() < 300)
            deep += (deep.isEmpty() ? "" : "/") + QByteArray("папка-с-длинным-именем");
        QTest::newRow("past 260 characters") << deep << QByteArray("song.mp3");
    }
    void pathsAsCarried()
    {
        QFETCH(QByteArray, folders);
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QByteArray path = B(dir.path());
        for (const QByteArray &folder : folders.split('/')) {
            if (folder.isEmpty())
                continue;
            path += '/' + folder;
            QVERIFY(MakeBytesFolder(path));
        }
        path += '/' + name;
        const QByteArray data = Random(200000);
        QVERIFY(WriteBytesFile(path, data));
        QCOMPARE(HeadTailDigest(path, data.size()),
                 Reference(data.left(65536) + data.right(65536)).toHex().left(16));
    }
};

QTEST_GUILESS_MAIN(TestFileDigest)
#include "tst_file_digest.moc"
