// Windows' own cases, run under Wine: paths as Windows writes them in playlists, names that
// Windows refuses in the destination, the replace that keeps the old file whole, long paths,
// a read-only file, and the Russian wording of Win32 errors; names told apart as Windows tells
// them (case and encoding) in an update and a copy, a Windows-1251 playlist carried as UTF-8,
// a drive-relative destination, the window program's --help, names measured in UTF-16, a
// folder given as a source, and paths shown with backslashes.
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "core/Win32Error.h"
#include "engine/CopyEngine.h"
#include "engine/FileSystemKind.h"
#include "engine/fs/FileSystem.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistReader.h"
#include "tests/ScriptedObserver.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

QByteArray Native(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// The text in Windows-1251, as an older playlist holds it (Cyrillic, Ё, ё and the dash).
QByteArray Cp1251(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out.append(char(u));
        else if (u >= 0x0410 && u <= 0x044F)
            out.append(char(0xC0 + (u - 0x0410)));
        else if (u == 0x0401)
            out.append('\xA8');
        else if (u == 0x0451)
            out.append('\xB8');
        else if (u == 0x2014)
            out.append('\x97');
        else
            out.append('?');
    }
    return out;
}

struct Run {
    int exitCode = -1;
    QString out, err;
};

Run RunProgram(const QString &program, const QStringList &args, const QString &workDir = {})
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

Run Cli(const QStringList &args, const QString &workDir = {})
{
    return RunProgram(BuiltProgram(QStringLiteral("/cli/listhauler-cli")), args, workDir);
}

QString Describe(const Run &run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

// The names a written M3U8 lists, in order.
QStringList Listed(const QString &playlist)
{
    QStringList names;
    for (const QByteArray &line : ReadBytesFile(playlist.toUtf8()).split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            names.append(QString::fromUtf8(name));
    }
    return names;
}

bool IsUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(bytes));
    return !decoder.hasError();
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
    void updateAfterResavingInUtf8();
    void updateAfterCaseOnlyChange();
    void removalOfAListedFileUnderAnotherCase();
    void sourcesDifferingInCase_data();
    void sourcesDifferingInCase();
    void driveRelativeDestination();
    void windowProgramAnswersOnItsOutput_data();
    void windowProgramAnswersOnItsOutput();
    void namesMeasuredInUtf16();
    void folderAsSource();
    void pathsShownWithBackslashes();
};

// C:\…, C:/…, a relative path with backslashes and a file:///C:/… URI all name the same file.
void TestWindows::playlistPaths()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(WriteFile(TestPathBytes(dir.filePath(QStringLiteral("sub/a.mp3"))), "a"));
    const QByteArray backslashed = Native(dir.filePath(QStringLiteral("sub/a.mp3")));
    const QByteArray forward = dir.filePath(QStringLiteral("sub/a.mp3")).toUtf8();
    QVERIFY(backslashed.size() > 3 && backslashed[1] == ':');
    const QByteArray uri = "file:///" + forward;
    const QByteArray playlist = backslashed + "\r\n" + forward + "\r\nsub\\a.mp3\r\n" + uri +
                                "\r\nsub\\missing.mp3\r\n";
    const QByteArray name = Native(dir.filePath(QStringLiteral("p.m3u")));
    QVERIFY(WriteFile(name, playlist));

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
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("Песня.mp3")), "x"));
    const QByteArray name = Native(dir.filePath(QStringLiteral("p.m3u")));
    QVERIFY(WriteFile(name,
                      "#EXTM3U\r\n#EXTINF:1,\xcf\xe5\xf1\xed\xff\r\n\xcf\xe5\xf1\xed\xff.mp3\r\n"));
    const PlaylistReadResult result = ReadPlaylist(name);
    QVERIFY(result.Opened);
    QCOMPARE(result.Entries.size(), qsizetype(1));
    QVERIFY(result.Entries.at(0).Present);
    // Carried decoded, once: UTF-8 like every path from the system.
    QCOMPARE(result.Entries.at(0).Location, dir.path().toUtf8() + "/Песня.mp3");
    // Copied under its Windows name.
    QTemporaryDir out;
    ScriptedObserver observer(ScriptedObserver::GoOn);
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
    QVERIFY(WriteFile(source, "audio"));
    ScriptedObserver observer(ScriptedObserver::GoOn);
    CopyOptions options;
    options.targetNames = {name};
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    QCOMPARE(report.files.size(), qsizetype(1));
    QCOMPARE(report.files[0].result, FileResult::Failed);
    QVERIFY2(report.files[0].reason.contains(QStringLiteral("имя не допускается")) ||
                 observer.ErrorTexts().join(u' ').contains(QStringLiteral("имя не допускается")),
             qPrintable(report.files[0].reason + u' ' + observer.ErrorTexts().join(u' ')));
    QCOMPARE(Entries(out.path()), QStringList());
}

// A replace cancelled in the middle leaves the old file as it was and no temporary file.
void TestWindows::failedReplaceKeepsOldFile()
{
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteFile(source, QByteArray(3 << 20, 'n')));
    const QByteArray old = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteFile(old, "old"));
    ScriptedObserver observer(ScriptedObserver::GoOn);
    observer.cancelWhen = [](const CopyProgress &p) {
        return p.phase == CopyProgress::Copying && p.bytesDone > 0; // after the first block
    };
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
    QVERIFY(WriteFile(source, "new content"));
    QVERIFY(SetFileTimes(source, 1500000000));
    const QByteArray old = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteFile(old, "old"));
    ScriptedObserver observer(ScriptedObserver::GoOn);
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
    QVERIFY(WriteFile(source, "audio"));
    ScriptedObserver observer(ScriptedObserver::GoOn);
    CopyOptions options;
    options.targetNames = {longName};
    const CopyReport report = CopyFiles({source}, deep.toUtf8(), observer, options);
    QVERIFY2(report.files[0].result == FileResult::Copied,
             qPrintable(report.error + report.files[0].reason + observer.ErrorTexts().join(u' ')));
    QCOMPARE(ReadBytesFile(deep.toUtf8() + '/' + longName), QByteArray("audio"));
}

// An old file marked read-only is not replaced behind the user's back: the copy of it fails,
// names the file, and the old content stays.
void TestWindows::readOnlyDestinationFile()
{
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteFile(source, "new"));
    const QByteArray old = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteFile(old, "old"));
    const std::wstring wideOld = QString::fromUtf8(old).toStdWString();
    QVERIFY(SetFileAttributesW(wideOld.c_str(), FILE_ATTRIBUTE_READONLY));
    ScriptedObserver observer(ScriptedObserver::GoOn);
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    SetFileAttributesW(wideOld.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (report.files[0].result == FileResult::Copied)
        QSKIP("this Windows (Wine as root) lets a read-only file be replaced");
    QCOMPARE(report.files[0].result, FileResult::Failed);
    const QString text = report.files[0].reason + observer.ErrorTexts().join(u' ');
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

// A list copied from its Windows-1251 form and then updated from the same list saved in UTF-8:
// the copies are the same files, nothing is removed, and what the folder holds (the M3U8, the
// record) is UTF-8 throughout, in a Cyrillic folder.
void TestWindows::updateAfterResavingInUtf8()
{
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("Музыка"));
    const QString stick = dir.filePath(QStringLiteral("Флешка"));
    QVERIFY(QDir().mkpath(music) && QDir().mkpath(stick));
    QVERIFY(WriteFile((music + QStringLiteral("/Группа крови.mp3")).toUtf8(), "first"));
    QVERIFY(WriteFile((music + QStringLiteral("/Кукушка.mp3")).toUtf8(), "second song"));
    const QString text = QStringLiteral("#EXTM3U\r\n#EXTINF:1,Кино — Группа крови\r\nГруппа "
                                        "крови.mp3\r\n#EXTINF:2,Кукушка\r\nКукушка.mp3\r\n"
                                        "Нет такой.mp3\r\n");
    const QString list = music + QStringLiteral("/Дорога.m3u");
    QVERIFY(WriteFile(list.toUtf8(), Cp1251(text)));
    const QStringList copy{QStringLiteral("copy"), QStringLiteral("--number"),
                           QStringLiteral("--playlist"), list, stick};
    const Run first = Cli(copy);
    QVERIFY2(first.exitCode == 1, qPrintable(Describe(first))); // one entry is missing
    // The missing entry is named with its folder's letters intact.
    QVERIFY2(
        first.err.contains(QDir::toNativeSeparators(music) + QStringLiteral("\\Нет такой.mp3")),
        qPrintable(Describe(first)));
    const QStringList names{QStringLiteral("01 - Группа крови.mp3"),
                            QStringLiteral("02 - Кукушка.mp3")};
    QCOMPARE(Entries(stick), (QStringList{QStringLiteral(".listhauler")} + names +
                              QStringList{QStringLiteral("Дорога.m3u8")}));
    const QByteArray m3u8 = ReadBytesFile((stick + QStringLiteral("/Дорога.m3u8")).toUtf8());
    QVERIFY2(IsUtf8(m3u8), m3u8.constData());
    QCOMPARE(Listed(stick + QStringLiteral("/Дорога.m3u8")), names);
    QVERIFY(IsUtf8(ReadBytesFile((stick + QStringLiteral("/.listhauler")).toUtf8())));

    QVERIFY(WriteFile(list.toUtf8(), text.toUtf8()));
    const Run update = Cli(QStringList{QStringLiteral("copy"), QStringLiteral("--number"),
                                       QStringLiteral("--playlist"), QStringLiteral("--update"),
                                       QStringLiteral("--yes"), list, stick});
    QVERIFY2(update.exitCode == 1, qPrintable(Describe(update)));
    QVERIFY2(!update.out.contains(QStringLiteral("Удалён")), qPrintable(Describe(update)));
    QVERIFY2(!update.out.contains(QStringLiteral("Скопирован:")), qPrintable(Describe(update)));
    QCOMPARE(Entries(stick), (QStringList{QStringLiteral(".listhauler")} + names +
                              QStringList{QStringLiteral("Дорога.m3u8")}));
    QCOMPARE(ReadBytesFile((stick + u'/' + names[0]).toUtf8()), QByteArray("first"));
    QCOMPARE(Listed(stick + QStringLiteral("/Дорога.m3u8")), names);
}

// music/song.mp3 written Music/Song.MP3 in the list is the same file on Windows: the update
// keeps its copy.
void TestWindows::updateAfterCaseOnlyChange()
{
    QTemporaryDir dir;
    const QString stick = dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("music"))) && QDir().mkpath(stick));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("music/song.mp3")).toUtf8(), "song"));
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    QVERIFY(WriteFile(list.toUtf8(), "#EXTM3U\r\nmusic/song.mp3\r\n"));
    const QStringList copy{QStringLiteral("copy"),
                           QStringLiteral("--playlist"),
                           QStringLiteral("--update"),
                           QStringLiteral("--yes"),
                           list,
                           stick};
    const Run first = Cli(copy);
    QVERIFY2(first.exitCode == 0, qPrintable(Describe(first)));
    QVERIFY(WriteFile(list.toUtf8(), "#EXTM3U\r\nMusic\\Song.MP3\r\n"));
    const Run update = Cli(copy);
    QVERIFY2(update.exitCode == 0, qPrintable(Describe(update)));
    QVERIFY2(!update.out.contains(QStringLiteral("Удалён")), qPrintable(Describe(update)));
    const QStringList songs = QDir(stick).entryList({QStringLiteral("*.mp3")}, QDir::Files);
    QCOMPARE(songs.size(), qsizetype(1));
    QCOMPARE(songs[0].toLower(), QStringLiteral("song.mp3"));
    QCOMPARE(ReadBytesFile((stick + u'/' + songs[0]).toUtf8()), QByteArray("song"));
    const QStringList listed = Listed(stick + QStringLiteral("/list.m3u8"));
    QCOMPARE(listed.size(), qsizetype(1));
    QVERIFY(QFileInfo::exists(stick + u'/' + listed[0]));
}

// The engine's own last look: a removal asked for under another case of a name that the same
// request keeps is not carried out. The folder's file is already the copy, so it stays as it
// is, and then must not be removed as «SONG.MP3».
void TestWindows::removalOfAListedFileUnderAnotherCase()
{
    QTemporaryDir src, out;
    const QByteArray source = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteFile(source, "same"));
    const QByteArray old = out.filePath(QStringLiteral("SONG.MP3")).toUtf8();
    QVERIFY(WriteFile(old, "same"));
    QVERIFY(SetFileTimes(source, 1500000000) && SetFileTimes(old, 1500000000));
    FileStat st;
    QCOMPARE(StatPath(old, st), 0);
    ScriptedObserver observer(ScriptedObserver::GoOn);
    CopyOptions options;
    options.targetNames = {"Song.mp3"};
    options.remove = {{"SONG.MP3", {st.size, st.mtimeSec, false, st.mtimeNsec}}};
    const CopyReport report = CopyFiles({source}, out.path().toUtf8(), observer, options);
    QCOMPARE(report.files[0].result, FileResult::Identical);
    QCOMPARE(report.removals.size(), qsizetype(1));
    QVERIFY(report.removals[0].result != RemovalResult::Removed);
    QCOMPARE(Entries(out.path()), QStringList{QStringLiteral("SONG.MP3")});
    QCOMPARE(ReadBytesFile(old), QByteArray("same"));
}

void TestWindows::sourcesDifferingInCase_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("no terminal") << QStringList{};
    QTest::newRow("replace all") << QStringList{QStringLiteral("--replace=all")};
}

// A/Song.mp3 and B/song.mp3 copied flat: one name on Windows, so the second keeps both, and
// the playlist lists each file once.
void TestWindows::sourcesDifferingInCase()
{
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString stick = dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("A"))) &&
            QDir().mkpath(dir.filePath(QStringLiteral("B"))) && QDir().mkpath(stick));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("A/Song.mp3")).toUtf8(), "first"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("B/song.mp3")).toUtf8(), "second"));
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    QVERIFY(WriteFile(list.toUtf8(), "A\\Song.mp3\r\nB\\song.mp3\r\n"));
    const Run run = Cli(QStringList{QStringLiteral("copy"), QStringLiteral("--playlist")} +
                        options + QStringList{list, stick});
    QVERIFY2(run.exitCode == 0, qPrintable(Describe(run)));
    const QStringList listed = Listed(stick + QStringLiteral("/list.m3u8"));
    QCOMPARE(listed, (QStringList{QStringLiteral("Song.mp3"), QStringLiteral("song (2).mp3")}));
    QCOMPARE(ReadBytesFile((stick + u'/' + listed[0]).toUtf8()), QByteArray("first"));
    QCOMPARE(ReadBytesFile((stick + u'/' + listed[1]).toUtf8()), QByteArray("second"));
}

// «C:» alone is the current folder of drive C: the folder is made whole once, so the playlist
// lists bare names and the record is read again by the next run.
void TestWindows::driveRelativeDestination()
{
    QTemporaryDir dir;
    const QString stick = dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("Song.MP3")).toUtf8(), "song"));
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    QVERIFY(WriteFile(list.toUtf8(), "Song.MP3\r\n"));
    QVERIFY(stick.size() > 2 && stick[1] == u':');
    const QString drive = stick.left(2);
    const QStringList copy{QStringLiteral("copy"),
                           QStringLiteral("--number"),
                           QStringLiteral("--playlist"),
                           QStringLiteral("--update"),
                           QStringLiteral("--yes"),
                           list,
                           drive};
    const Run first = Cli(copy, stick);
    QVERIFY2(first.exitCode == 0, qPrintable(Describe(first)));
    QCOMPARE(Listed(stick + QStringLiteral("/list.m3u8")),
             QStringList{QStringLiteral("01 - Song.MP3")});
    const Run again = Cli(copy, stick);
    QVERIFY2(again.exitCode == 0, qPrintable(Describe(again)));
    QVERIFY2(!again.err.contains(QStringLiteral("не читается")), qPrintable(Describe(again)));
    QVERIFY2(again.out.contains(QStringLiteral("скопировать 0")), qPrintable(Describe(again)));

    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(stick));
    const QByteArray carried = FolderPath(drive.toUtf8());
    QVERIFY(QDir::setCurrent(here));
    QCOMPARE(QString::fromUtf8(carried).toLower(), stick.toLower());
    QCOMPARE(FolderPath("C:\\Music\\"), QByteArray("C:/Music"));
    QCOMPARE(FolderPath("C:\\"), QByteArray("C:/"));
}

void TestWindows::windowProgramAnswersOnItsOutput_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("README.txt");
    QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("listhauler 1.");
}

// A windowed program has no console; redirected, its answer lands where it was sent.
void TestWindows::windowProgramAnswersOnItsOutput()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    const Run run = RunProgram(BuiltProgram(QStringLiteral("/app/listhauler")), {option});
    QVERIFY2(run.exitCode == 0, qPrintable(Describe(run)));
    QVERIFY2(run.out.contains(expected), qPrintable(Describe(run)));
    QVERIFY2(!run.out.contains(QStringLiteral("man listhauler")), qPrintable(Describe(run)));
}

// NTFS allows 255 UTF-16 units in a name: 200 Cyrillic letters (400 bytes) fit as they are.
void TestWindows::namesMeasuredInUtf16()
{
    QVERIFY(NamesInUtf16(FileSystemKind::Ordinary));
    const QByteArray fits = QString(200, QChar(u'ж')).toUtf8() + ".mp3";
    QCOMPARE(FitName(fits, FileSystemKind::Ordinary), fits);
    const QByteArray tooLong = QString(300, QChar(u'ж')).toUtf8() + ".mp3";
    const QByteArray fitted = FitName(tooLong, FileSystemKind::Ordinary);
    QCOMPARE(QString::fromUtf8(fitted).size(), qsizetype(255));
    QVERIFY(fitted.endsWith(".mp3"));
    // Writing such a name takes NTFS itself: under Wine the name lands on a Linux file system,
    // which holds 255 bytes.
}

// A folder handed over as a source says that it is a folder.
void TestWindows::folderAsSource()
{
    QTemporaryDir src, out;
    QVERIFY(QDir(src.path()).mkdir(QStringLiteral("album")));
    ScriptedObserver observer(ScriptedObserver::GoOn);
    const CopyReport report =
        CopyFiles({src.filePath(QStringLiteral("album")).toUtf8()}, out.path().toUtf8(), observer);
    QCOMPARE(report.files[0].result, FileResult::Failed);
    const QString text = report.files[0].reason + observer.ErrorTexts().join(u' ');
    QVERIFY2(text.contains(QStringLiteral("это каталог")), qPrintable(text));
    QCOMPARE(Entries(out.path()), QStringList());
}

// Paths are carried with '/', shown with '\': in messages and in list --tsv's location.
void TestWindows::pathsShownWithBackslashes()
{
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("a.mp3")).toUtf8(), "a"));
    const QString list = dir.filePath(QStringLiteral("list.m3u"));
    QVERIFY(WriteFile(list.toUtf8(), "a.mp3\r\nsub/missing.mp3\r\n"));
    const Run tsv = Cli({QStringLiteral("list"), QStringLiteral("--tsv"), list});
    QVERIFY2(tsv.exitCode == 0, qPrintable(Describe(tsv))); // a missing entry is listed
    const QStringList lines = tsv.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), qsizetype(2));
    // Each backslash escaped, as --tsv writes one.
    const auto escaped = [](const QString &path) {
        return QDir::toNativeSeparators(path).replace(u'\\', QStringLiteral("\\\\"));
    };
    QCOMPARE(lines[0].section(u'\t', 3), escaped(dir.filePath(QStringLiteral("a.mp3"))));
    QCOMPARE(lines[1].section(u'\t', 3), escaped(dir.filePath(QStringLiteral("sub/missing.mp3"))));
    QCOMPARE(QuotedName("C:/Музыка/a.mp3"), QStringLiteral("«C:\\Музыка\\a.mp3»"));
    QCOMPARE(QuotedName("http://host/a.mp3"), QStringLiteral("«http://host/a.mp3»"));
    ScriptedObserver observer(ScriptedObserver::GoOn);
    const QByteArray missing = dir.filePath(QStringLiteral("none.mp3")).toUtf8();
    const CopyReport report = CopyFiles({missing}, dir.path().toUtf8(), observer);
    const QString text = report.files[0].reason + observer.ErrorTexts().join(u' ');
    QVERIFY2(text.contains(QDir::toNativeSeparators(QString::fromUtf8(missing))), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestWindows)
#include "tst_windows.moc"
