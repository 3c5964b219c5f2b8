// Windows as it is used, run under Wine: a copy on the stick that another program holds open
// with read sharing only (a player, an antivirus) cannot be renamed or removed; the update says
// so, keeps it in the record, and the next run deals with it. And the record knows a source by
// its bytes whatever its path: Cyrillic, or past Windows' 260 characters.
#include "core/WidePath.h"
#include "engine/CopyEngine.h"
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"
#include "update/FolderRecord.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

// A file open as a player holds it: others may read it, but not rename, remove or write it.
class HeldOpen {
public:
    explicit HeldOpen(const QString &path)
        : handle_(CreateFileW(WidePath(path.toUtf8()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen() { Release(); }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release()
    {
        if (Held())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

QString Describe(const CliRun &run)
{
    return QStringLiteral("exit %1\n--- out\n%2--- err\n%3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The record's entry for the copy named `name`; null when the record does not name it.
std::optional<RecordedFile> Recorded(const QString &stick, const QString &name)
{
    const std::optional<FolderRecord> record =
        FolderRecord::Parse(ReadBytesFile((stick + QStringLiteral("/.listhauler")).toUtf8()));
    if (record) {
        for (const RecordedFile &f : record->files) {
            if (f.kind == RecordedFile::Copy && f.name == name.toUtf8())
                return f;
        }
    }
    return std::nullopt;
}

QByteArray Random(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

// Makes the folders of `relative` under `path` one by one (past MAX_PATH too); `path` then
// names the last.
bool MakeFolders(QString &path, const QString &relative)
{
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (!MakeBytesFolder(path.toUtf8()))
            return false;
    }
    return true;
}

QStringList UpdateArguments(const QString &list, const QString &stick)
{
    return {QStringLiteral("copy"),
            QStringLiteral("--number"),
            QStringLiteral("--playlist"),
            QStringLiteral("--update"),
            QStringLiteral("--yes"),
            list,
            stick};
}

} // namespace

class TestWindowsUse : public QObject {
    Q_OBJECT
private slots:
    void heldCopyStaysForTheNextRun_data();
    void heldCopyStaysForTheNextRun();
    void heldCopyIsNotCopiedAgain();
    void recordKnowsSourceByBytes_data();
    void recordKnowsSourceByBytes();
};

void TestWindowsUse::heldCopyStaysForTheNextRun_data()
{
    QTest::addColumn<QByteArray>("list"); // the list the update is given
    QTest::addColumn<QString>("held");    // the copy another program holds open meanwhile
    QTest::addColumn<QString>("failed");  // what the update could not do to it
    QTest::addColumn<QString>("done");    // what the next run does with it, once let go
    QTest::addColumn<QString>("becomes"); // its name after that run; empty: removed
    QTest::newRow("rename") << QByteArray(
                                   "music/Intro.mp3\r\nmusic/Song.mp3\r\nmusic/Other.mp3\r\n")
                            << QStringLiteral("01 - Song.mp3")
                            << QStringLiteral("Не удалось переименовать файл")
                            << QStringLiteral("Переименован: ") << QStringLiteral("02 - Song.mp3");
    QTest::newRow("removal") << QByteArray("music/Song.mp3\r\n") << QStringLiteral("02 - Other.mp3")
                             << QStringLiteral("Не удалось удалить файл")
                             << QStringLiteral("Удалён: ") << QString();
}

// The update that meets a copy held open names it and the reason, counts an error and exits
// with 1; the copy stays where it was and in the record, and no second copy of its song is
// made. Once the other program lets it go, the next run renames or removes it.
void TestWindowsUse::heldCopyStaysForTheNextRun()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, held);
    QFETCH(QString, failed);
    QFETCH(QString, done);
    QFETCH(QString, becomes);
    QTemporaryDir dir;
    const QString stick = dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("music"))) && QDir().mkpath(stick));
    for (const char *song : {"Intro", "Song", "Other"})
        QVERIFY(WriteBytesFile(
            dir.filePath(QStringLiteral("music/%1.mp3").arg(QLatin1String(song))).toUtf8(),
            QByteArray(song) + " audio"));
    const QString playlist = dir.filePath(QStringLiteral("list.m3u"));
    QVERIFY(WriteBytesFile(playlist.toUtf8(), "music/Song.mp3\r\nmusic/Other.mp3\r\n"));
    const CliRun first = RunCli(UpdateArguments(playlist, stick));
    QVERIFY2(first.exitCode == 0, qPrintable(Describe(first)));
    const QString heldPath = stick + u'/' + held;
    const quint64 identity = FileIdentity(heldPath.toUtf8());
    QVERIFY(identity != 0);

    QVERIFY(WriteBytesFile(playlist.toUtf8(), list));
    HeldOpen player(heldPath);
    QVERIFY(player.Held());
    const CliRun blocked = RunCli(UpdateArguments(playlist, stick));
    const QString err = QString::fromUtf8(blocked.err);
    QVERIFY2(blocked.exitCode == 1, qPrintable(Describe(blocked)));
    QVERIFY2(err.contains(failed + QStringLiteral(" «") + Shown(heldPath) +
                          QStringLiteral("»: файл открыт другой программой")),
             qPrintable(Describe(blocked)));
    QVERIFY2(QString::fromUtf8(blocked.out).contains(QStringLiteral("ошибок: 1")),
             qPrintable(Describe(blocked)));
    const std::optional<RecordedFile> kept = Recorded(stick, held);
    QVERIFY2(kept.has_value(), ReadBytesFile((stick + QStringLiteral("/.listhauler")).toUtf8()));
    QCOMPARE(FileIdentity(heldPath.toUtf8()), identity);
    const QStringList songs = QDir(stick).entryList({QStringLiteral("*Song.mp3")}, QDir::Files);
    QCOMPARE(songs, QStringList{QStringLiteral("01 - Song.mp3")}); // not copied a second time

    player.Release();
    const CliRun next = RunCli(UpdateArguments(playlist, stick));
    QVERIFY2(next.exitCode == 0, qPrintable(Describe(next)));
    QVERIFY2(QString::fromUtf8(next.out).contains(done), qPrintable(Describe(next)));
    QVERIFY(!QFileInfo::exists(heldPath));
    if (!becomes.isEmpty()) {
        QCOMPARE(FileIdentity((stick + u'/' + becomes).toUtf8()), identity); // renamed, not copied
        QVERIFY(Recorded(stick, becomes).has_value());
    }
    QVERIFY(!Recorded(stick, held).has_value());
}

// The same in the engine's staging round, which a swap of two names takes: the held copy fails
// with its reason and is not written anew from its source, and the folder keeps both copies as
// they were.
void TestWindowsUse::heldCopyIsNotCopiedAgain()
{
    QTemporaryDir src, out;
    const QByteArray a = src.filePath(QStringLiteral("a.mp3")).toUtf8();
    const QByteArray b = src.filePath(QStringLiteral("b.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(a, "first") && WriteBytesFile(b, "second"));
    // a's copy is named b.mp3 and b's a.mp3: the list wants them the other way round.
    const QByteArray copyOfA = out.filePath(QStringLiteral("b.mp3")).toUtf8();
    const QByteArray copyOfB = out.filePath(QStringLiteral("a.mp3")).toUtf8();
    QVERIFY(WriteBytesFile(copyOfA, "first") && WriteBytesFile(copyOfB, "second"));
    CopyOptions options;
    options.clashes = ClashPolicy::Fail;
    options.targetNames = {"a.mp3", "b.mp3"};
    options.have = {{"b.mp3", {}}, {"a.mp3", {}}};
    QCOMPARE(StatPath(copyOfA, options.have[0].st), 0);
    QCOMPARE(StatPath(copyOfB, options.have[1].st), 0);
    options.own = {"a.mp3", "b.mp3"};
    HeldOpen player(QString::fromUtf8(copyOfA));
    QVERIFY(player.Held());
    struct Quiet : CopyObserver {
        void Progress(const CopyProgress &) override {}
        bool CancelRequested() override { return false; }
        ClashAnswer AskClash(const ClashQuestion &) override { return ClashAnswer::Skip; }
        ErrorAnswer AskError(const ErrorQuestion &) override { return ErrorAnswer::Skip; }
        bool AskLowSpace(const SpaceQuestion &) override { return true; }
        bool AskFatTooLarge(const QList<QByteArray> &) override { return true; }
        FatNameAnswer AskFatNames(const QList<QByteArray> &) override
        {
            return FatNameAnswer::Skip;
        }
    } observer;
    const CopyReport report = CopyFiles({a, b}, out.path().toUtf8(), observer, options);
    player.Release();
    QCOMPARE(report.files[0].result, FileResult::Failed);
    QCOMPARE(report.files[0].reason, QStringLiteral("Не удалось переименовать файл «") +
                                         Shown(copyOfA) +
                                         QStringLiteral("»: файл открыт другой программой"));
    QCOMPARE(Entries(out.path()), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    QCOMPARE(ReadBytesFile(copyOfA), QByteArray("first"));
    QCOMPARE(ReadBytesFile(copyOfB), QByteArray("second"));
}

void TestWindowsUse::recordKnowsSourceByBytes_data()
{
    QTest::addColumn<QString>("folders");
    QTest::addColumn<bool>("sameBytes");
    QString deep;
    while (deep.size() < 280)
        deep += QStringLiteral("/папка-с-длинным-именем");
    QTest::newRow("Cyrillic") << QStringLiteral("Музыка/Кино") << true;
    QTest::newRow("past 260 characters") << deep << true;
    // Its size and time alone would take another file for it.
    QTest::newRow("other bytes") << QStringLiteral("Музыка/Кино") << false;
}

// The record carries the digest of a Cyrillic or long source's bytes; once the source moves
// to another file (another disk, a copy of the folder) with the same size and time, the update
// knows it by those bytes and renames its copy, and takes a file of other bytes for another.
void TestWindowsUse::recordKnowsSourceByBytes()
{
    QFETCH(QString, folders);
    QFETCH(bool, sameBytes);
    QTemporaryDir dir;
    const QString stick = dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    QString music = dir.path();
    QVERIFY(MakeFolders(music, folders));
    const QString source = music + QStringLiteral("/Группа крови.mp3");
    const QByteArray bytes = Random(200000);
    QVERIFY(WriteBytesFile(source.toUtf8(), bytes));
    QVERIFY(SetFileTimes(source.toUtf8(), 1500000000));
    const QString playlist = dir.filePath(QStringLiteral("list.m3u8"));
    QVERIFY(WriteBytesFile(playlist.toUtf8(), Shown(source).toUtf8() + "\r\n"));
    const QStringList update{QStringLiteral("copy"), QStringLiteral("--update"),
                             QStringLiteral("--yes"), playlist, stick};
    const CliRun first = RunCli(update);
    QVERIFY2(first.exitCode == 0, qPrintable(Describe(first)));
    const std::optional<RecordedFile> recorded =
        Recorded(stick, QStringLiteral("Группа крови.mp3"));
    QVERIFY(recorded.has_value());
    const QByteArray digest = recorded->sourceId.mid(recorded->sourceId.lastIndexOf(':') + 1);
    QVERIFY2(digest.size() == 16, recorded->sourceId.constData());
    const quint64 copy = FileIdentity((stick + QStringLiteral("/Группа крови.mp3")).toUtf8());

    // Moved into a file of its own elsewhere: same size and time, not the same file.
    QString moved = dir.path();
    QVERIFY(MakeFolders(moved, QStringLiteral("Перенесено/") + folders));
    const QString now = moved + QStringLiteral("/Группа крови (live).mp3");
    QByteArray other = bytes;
    if (!sameBytes)
        other[150000] = char(~other[150000]);
    QVERIFY(WriteBytesFile(now.toUtf8(), other));
    QVERIFY(SetFileTimes(now.toUtf8(), 1500000000));
    QVERIFY(RemoveBytesFile(source.toUtf8()));
    QVERIFY(WriteBytesFile(playlist.toUtf8(), Shown(now).toUtf8() + "\r\n"));
    const CliRun again = RunCli(update);
    QVERIFY2(again.exitCode == 0, qPrintable(Describe(again)));
    const QString renamed = stick + QStringLiteral("/Группа крови (live).mp3");
    QCOMPARE(ReadBytesFile(renamed.toUtf8()), other);
    QVERIFY2((FileIdentity(renamed.toUtf8()) == copy) == sameBytes, qPrintable(Describe(again)));
    QVERIFY2(QString::fromUtf8(again.out).contains(QStringLiteral("Переименован: ")) == sameBytes,
             qPrintable(Describe(again)));
}

QTEST_GUILESS_MAIN(TestWindowsUse)
#include "tst_windows_use.moc"
