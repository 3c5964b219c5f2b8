// CopyWithShell as the window calls it: a finished copy list and a folder, through the real
// file operation with its progress dialog on the offscreen platform.
#include "app/CopyWithShell.h"
#include "platform/shell/ShellApi.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCopyWithShell : public QObject {
    Q_OBJECT
private slots:
    void twoFiles()
    {
        QTemporaryDir tmp;
        QDir().mkpath(tmp.filePath(QStringLiteral("music/b")));
        QDir().mkpath(tmp.filePath(QStringLiteral("stick")));
        QVERIFY(WriteFile(tmp.filePath(QStringLiteral("music/one.mp3")), "first song"));
        QVERIFY(
            WriteFile(tmp.filePath(QStringLiteral("music/b/two.mp3")), QByteArray(300000, 't')));
        // As the reader builds it (each path and a NUL), finished by one more NUL.
        QByteArray list = TestPathBytes(tmp.filePath(QStringLiteral("music/one.mp3"))) + '\0' +
                          TestPathBytes(tmp.filePath(QStringLiteral("music/b/two.mp3"))) + '\0';
        list.append('\0');
        const int result =
            CopyWithShell(list, TestPathBytes(tmp.filePath(QStringLiteral("stick"))));
        QCOMPARE(result, 0);
        QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("stick/one.mp3"))), QByteArray("first song"));
        QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("stick/two.mp3"))), QByteArray(300000, 't'));
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("stick")))
                     .entryList(QDir::Files | QDir::Hidden)
                     .size(),
                 2);
    }

    void emptyList()
    {
        QTemporaryDir tmp;
        // No present entry: the finished list is a single NUL. The call is made and fails.
        const int result = CopyWithShell(QByteArray(1, '\0'), TestPathBytes(tmp.path()));
        QVERIFY(result != 0);
        QCOMPARE(result, int(ShellEmptySource));
        QVERIFY(QDir(tmp.path()).isEmpty());
    }
};

QTEST_MAIN(TestCopyWithShell)
#include "tst_copy_with_shell.moc"
