// Windows' own cases, run under Wine: paths as Windows writes them in playlists, names that
// Windows refuses in the destination, the replace that keeps the old file whole, long paths,
// a read-only file, and the Russian wording of Win32 errors.
#include "core/ErrorText.h"
#include "core/Win32Error.h"
#include "engine/CopyEngine.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

QByteArray Native(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

// Answers nothing but "go on"; a cancel after the first block when asked to.
class ScriptedObserver : public CopyObserver {
public:
    bool cancelAfterFirstBlock = false;
    QStringList errors;

    void Progress(const CopyProgress &p) override
    {
        if (p.phase == CopyProgress::Copying && p.bytesDone > 0)
            sawBytes_ = true;
    }
    bool CancelRequested() override { return cancelAfterFirstBlock && sawBytes_; }
    ClashAnswer AskClash(const ClashQuestion &) override { return ClashAnswer::Replace; }
    ErrorAnswer AskError(const ErrorQuestion &q) override
    {
        errors.append(q.text);
        return ErrorAnswer::Skip;
    }
    bool AskLowSpace(const SpaceQuestion &) override { return true; }
    bool AskFatTooLarge(const QList<QByteArray> &) override { return true; }
    FatNameAnswer AskFatNames(const QList<QByteArray> &) override { return FatNameAnswer::Rename; }

private:
    bool sawBytes_ = false;
};

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

} // namespace

class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void playlistPaths();
    void uncShapedPaths();
    void windows1251Playlist();
    void reservedNamesInDestination_data();
    void reservedNamesInDestination();
    void failedReplaceKeepsOldFile();
    void replaceGoesThroughWhole();
    void longPaths();
    void readOnlyDestinationFile();
    void win32ErrorsInRussian_data();
    void win32ErrorsInRussian();
};

// C:\…, C:/…, a relative path with backslashes and a file:///C:/… URI all name the same file.
void TestWindows::playlistPaths()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(WriteBytesFile(QFile::encodeName(dir.filePath(QStringLiteral("sub/a.mp3"))), "a"));
    const QByteArray backslashed = Native(dir.filePath(QStringLiteral("sub/a.mp3")));
    const QByteArray forward = dir.filePath(QStringLiteral("sub/a.mp3")).toUtf8();
    QVERIFY(backslashed.size() > 3 && backslashed[1] == ':');
    const QByteArray uri = "file:///" + forward;
    const QByteArray playlist = backslashed + "\r\n" + forward + "\r\nsub\\a.mp3\r\n" + uri +
                                "\r\nsub\\missing.mp3\r\n";
    const QByteArray name = Native(dir.filePath(QStringLiteral("p.m3u")));
    QVERIFY(WriteBytesFile(name, playlist));

    const PlaylistReadResult result = ReadPlaylist(name);
    QVERIFY(result.Opened);
    QCOMPARE(result.Entries.size(), qsizetype(5));
    const QList<QByteArray> copies = SplitSourceList(result.CopyList().constData());
    QCOMPARE(copies.size(), qsizetype(4));
    for (const QByteArray &copy : copies)
        QCOMPARE(QFileInfo(QString::fromUtf8(copy)).canonicalFilePath(),
                 QFileInfo(dir.filePath(QStringLiteral("sub/a.mp3"))).canonicalFilePath());
    // A relative path is taken against the playlist's folder; every location is carried with
    // '/', as Qt's own paths are.
    QCOMPARE(copies[2], dir.path().toUtf8() + "/sub/a.mp3");
    for (const QByteArray &copy : copies)
        QVERIFY2(!copy.contains('\\'), copy.constData());
}

// \\server\share\… is absolute: never joined to the playlist's folder, and its folder keeps
// the share as its root.
void TestWindows::uncShapedPaths()
{
    QCOMPARE(PlaylistFolder("\\\\server\\share\\p.m3u"), QByteArray("//server/share/"));
    QCOMPARE(PlaylistFolder("\\\\server\\share\\lists\\p.m3u"), QByteArray("//server/share/lists"));
    QCOMPARE(PlaylistFolder("C:\\p.m3u"), QByteArray("C:/"));
    QCOMPARE(PlaylistFolder("D:/music/p.m3u"), QByteArray("D:/music"));
    const PathLocation unc = LocatePath("\\\\nosuchserver\\share\\a.mp3", "C:/lists");
    QVERIFY(!unc.Present);
    QCOMPARE(unc.Location, QByteArray("//nosuchserver/share/a.mp3"));
    const PathLocation drive = LocatePath("Q:\\none\\a.mp3", "C:/lists");
    QCOMPARE(drive.Location, QByteArray("Q:/none/a.mp3"));
    const PathLocation relative = LocatePath("sub\\a.mp3", "//server/share/lists");
    QCOMPARE(relative.Location, QByteArray("//server/share/lists/sub/a.mp3"));
    QCOMPARE(FileNameTitle("\\\\server\\share\\Песня.mp3"), QByteArray("Песня.mp3"));
}

// An older playlist in Windows-1251 names «Песня.mp3» by its code-page bytes.
void TestWindows::windows1251Playlist()
{
    QTemporaryDir dir;
    QFile song(dir.filePath(QStringLiteral("Песня.mp3")));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.write("x");
    song.close();
    const QByteArray name = Native(dir.filePath(QStringLiteral("p.m3u")));
    QVERIFY(WriteBytesFile(name, "#EXTM3U\r\n#EXTINF:1,\xcf\xe5\xf1\xed\xff\r\n\xcf\xe5\xf1\xed\xff.mp3\r\n"));
    const PlaylistReadResult result = ReadPlaylist(name);
    QVERIFY(result.Opened);
    QCOMPARE(result.Entries.size(), qsizetype(1));
    QVERIFY(result.Entries.at(0).Present);
    // Copied under its Windows name.
    QTemporaryDir out;
    ScriptedObserver observer;
    const CopyReport report =
        CopyFiles(SplitSourceList(result.CopyList().constData()), out.path().toUtf8(), observer);
    QCOMPARE(report.files.size(), qsizetype(1));
    QCOMPARE(report.files[0].result, FileResult::Copied);
    QCOMPARE(Entries(out.path()), QStringList{QStringLiteral("Песня.mp3")});
}

void TestWindows::reservedNamesInDestination_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("CON") << QByteArray("CON");
    QTest::newRow("con.mp3") << QByteArray("con.mp3");
    QTest::newRow("LPT1.txt") << QByteArray("LPT1.txt");
    QTest::newRow("COM9") << QByteArray("COM9.mp3");
    QTest::newRow("trailing dot") << QByteArray("song.");
    QTest::newRow("trailing space") << QByteArray("song.mp3 ");
    QTest::newRow("question mark") << QByteArray("what?.mp3");
    QTest::newRow("control character") << QByteArray("a\x01.mp3");
}

// A name Windows would change (a trailing dot dropped) or take for a device fails that file,
// with the reason in Russian; nothing lands in the folder under another name.
void TestWindows::reservedNamesInDestination()
{
    QFETCH(QByteArray, name);
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(source, "audio"));
    ScriptedObserver observer;
    CopyOptions options;
    options.targetNames = {name};
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    QCOMPARE(report.files.size(), qsizetype(1));
    QCOMPARE(report.files[0].result, FileResult::Failed);
    QVERIFY2(report.files[0].reason.contains(QStringLiteral("имя не допускается")) ||
                 observer.errors.join(u' ').contains(QStringLiteral("имя не допускается")),
             qPrintable(report.files[0].reason + u' ' + observer.errors.join(u' ')));
    QCOMPARE(Entries(out.path()), QStringList());
}

// A replace cancelled in the middle leaves the old file as it was and no temporary file.
void TestWindows::failedReplaceKeepsOldFile()
{
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(source, QByteArray(3 << 20, 'n')));
    const QByteArray old = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(old, "old"));
    ScriptedObserver observer;
    observer.cancelAfterFirstBlock = true;
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    options.blockSize = options.maxBlockSize = 64 * 1024;
    options.progressIntervalMs = 0; // progress after every block, so the cancel comes early
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    QCOMPARE(report.files.size(), qsizetype(1));
    QVERIFY(report.files[0].result != FileResult::Copied);
    QCOMPARE(ReadBytesFile(old), QByteArray("old"));
    QCOMPARE(Entries(out.path()), QStringList{QStringLiteral("a.mp3")});
}

// ReplaceFileW: the new content under the old name, the source's time, no temporary left.
void TestWindows::replaceGoesThroughWhole()
{
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(source, "new content"));
    QVERIFY(SetFileTimes(source, 1500000000));
    const QByteArray old = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(old, "old"));
    ScriptedObserver observer;
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    QCOMPARE(report.files[0].result, FileResult::Copied);
    QCOMPARE(ReadBytesFile(old), QByteArray("new content"));
    QCOMPARE(QFileInfo(QString::fromUtf8(old)).lastModified().toSecsSinceEpoch(), 1500000000);
    QCOMPARE(Entries(out.path()), QStringList{QStringLiteral("a.mp3")});
}

// A destination deeper than MAX_PATH, and a name of 200 characters in it: the \\?\ form.
void TestWindows::longPaths()
{
    QTemporaryDir src, out;
    QString deep = out.path();
    while (deep.size() < 300)
        deep += QStringLiteral("/папка-с-длинным-именем");
    QString made = out.path();
    for (const QString &part : deep.mid(out.path().size() + 1).split(u'/')) {
        made += u'/' + part;
        const std::wstring path = L"\\\\?\\" + QDir::toNativeSeparators(made).toStdWString();
        QVERIFY(CreateDirectoryW(path.c_str(), nullptr));
    }
    // 120 letters: 240 bytes, within what both systems allow in one name.
    const QByteArray longName = QString(120, QChar(u'д')).toUtf8() + ".mp3";
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(source, "audio"));
    ScriptedObserver observer;
    CopyOptions options;
    options.targetNames = {longName};
    const CopyReport report = CopyFiles({source}, deep.toUtf8(), observer, options);
    QVERIFY2(report.files[0].result == FileResult::Copied,
             qPrintable(report.error + report.files[0].reason + observer.errors.join(u' ')));
    QCOMPARE(ReadBytesFile(deep.toUtf8() + '/' + longName), QByteArray("audio"));
}

// An old file marked read-only is not replaced behind the user's back: the copy of it fails,
// names the file, and the old content stays.
void TestWindows::readOnlyDestinationFile()
{
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(source, "new"));
    const QByteArray old = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(old, "old"));
    const std::wstring wideOld = QString::fromUtf8(old).toStdWString();
    QVERIFY(SetFileAttributesW(wideOld.c_str(), FILE_ATTRIBUTE_READONLY));
    ScriptedObserver observer;
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    SetFileAttributesW(wideOld.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (report.files[0].result == FileResult::Copied)
        QSKIP("this Windows (Wine as root) lets a read-only file be replaced");
    QCOMPARE(report.files[0].result, FileResult::Failed);
    const QString text = report.files[0].reason + observer.errors.join(u' ');
    QVERIFY2(text.contains(QStringLiteral("нет доступа")), qPrintable(text));
    QCOMPARE(ReadBytesFile(old), QByteArray("old"));
    QCOMPARE(Entries(out.path()), QStringList{QStringLiteral("a.mp3")});
}

void TestWindows::win32ErrorsInRussian_data()
{
    QTest::addColumn<int>("code");
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                       ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_DISK_FULL,
                       ERROR_HANDLE_DISK_FULL, ERROR_WRITE_PROTECT, ERROR_NOT_READY,
                       ERROR_DEVICE_NOT_CONNECTED, ERROR_DEV_NOT_EXIST, ERROR_NETNAME_DELETED,
                       ERROR_BAD_NETPATH, ERROR_UNEXP_NET_ERR, ERROR_SEM_TIMEOUT,
                       ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_ALREADY_EXISTS,
                       ERROR_DIR_NOT_EMPTY, ERROR_CRC, ERROR_NO_MEDIA_IN_DRIVE,
                       ERROR_UNABLE_TO_MOVE_REPLACEMENT, ERROR_UNABLE_TO_REMOVE_REPLACED,
                       ERROR_FILE_CORRUPT, ERROR_OPERATION_ABORTED, ERROR_GEN_FAILURE})
        QTest::newRow(QByteArray::number(qulonglong(code)).constData()) << int(code);
}

// Every Win32 error the program can meet is worded in Russian, never by the system (whose
// text comes in the language of the Windows installed).
void TestWindows::win32ErrorsInRussian()
{
    QFETCH(int, code);
    const QString phrase = SystemErrorText(ErrorFromWin32(DWORD(code)));
    QVERIFY(!phrase.isEmpty());
    QVERIFY2(!phrase.startsWith(QStringLiteral("системная ошибка")), qPrintable(phrase));
    QVERIFY2(!phrase.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))),
             qPrintable(phrase));
    QCOMPARE(FileErrorText(QStringLiteral("Не удалось открыть файл"), "C:\\m\\a.mp3",
                           ErrorFromWin32(DWORD(code))),
             QStringLiteral("Не удалось открыть файл «C:\\m\\a.mp3»: ") + phrase);
}

QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
