// `listhauler [PLAYLIST]`: the window program's command line, and a playlist given at start
// read into the window exactly as Open reads it.
#include "app/Form1.h"
#include "app/StartArguments.h"
#include "platform/widgets/Application.h"
#include "tests/TestSystem.h"
#include "tests/app/TestApplication.h"
#include "tests/app/WindowState.h"
#include "tests/widgets/ModalDriver.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


#include <vector>

namespace {

// argv as main() gets it: the program's name, then the arguments' bytes.
StartArguments Parse(const QList<QByteArray> &arguments)
{
    // argv is built as main would receive it. The pointers point into all's byte arrays, which
    // live until the parser returns. A trailing null follows, but argc does not count it.
    QList<QByteArray> all = QList<QByteArray>{"listhauler"} + arguments;
    std::vector<char *> argv;
    for (QByteArray &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseStartArguments(int(all.size()), argv.data());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { EndOfModalTest(); }
    void parse_data();
    void parse();
    void opensPlaylistGivenAtStart();
    void unreadablePlaylistGivenAtStart_data();
    void unreadablePlaylistGivenAtStart();
    void answersOnConsole_data();
    void answersOnConsole();
};

void TestStartup::initTestCase()
{
    QVERIFY(SetUpAsTheProgram());
    InstallModalWatchdog();
}

void TestStartup::parse_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("hasPlaylist");
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<QString>("error"); // a part of the message
    // Short names for the two request values used by most rows.
    const int window = StartArguments::Window, wrong = StartArguments::WrongUsage;
    QTest::newRow("nothing") << QList<QByteArray>{} << window << false << QByteArray() << QString();
    QTest::newRow("a playlist") << QList<QByteArray>{"/home/u/Дорога.m3u"} << window << true
                                << QByteArray("/home/u/Дорога.m3u") << QString();
    // Bytes that are not valid UTF-8 must come back unchanged as the playlist.
    QTest::newRow("a name that is not UTF-8")
        << QList<QByteArray>{"/m/\xff\xfe \xc4\xee\xf0\xee\xe3\xe0.m3u"} << window << true
        << QByteArray("/m/\xff\xfe \xc4\xee\xf0\xee\xe3\xe0.m3u") << QString();
    // U+FDD0 and U+FDD1 in UTF-8: what the parser's tags are made of.
    QTest::newRow("a name holding noncharacters") << QList<QByteArray>{"a\xef\xb7\x90"
                                                                       "1\xef\xb7\x91.m3u"}
                                                  << window << true
                                                  << QByteArray("a\xef\xb7\x90"
                                                                "1\xef\xb7\x91.m3u")
                                                  << QString();
    // "--" ends the options, so "-v.m3u" is taken as a playlist and not as -v.
    QTest::newRow("a name after --")
        << QList<QByteArray>{"--", "-v.m3u"} << window << true << QByteArray("-v.m3u") << QString();
    QTest::newRow("-h") << QList<QByteArray>{"-h"} << int(StartArguments::Help) << false
                        << QByteArray() << QString();
    // Help wins even with a playlist before it, and no playlist is returned.
    QTest::newRow("--help with a playlist")
        << QList<QByteArray>{"a.m3u", "--help"} << int(StartArguments::Help) << false
        << QByteArray() << QString();
    QTest::newRow("-v") << QList<QByteArray>{"-v"} << int(StartArguments::Version) << false
                        << QByteArray() << QString();
    QTest::newRow("--version") << QList<QByteArray>{"--version"} << int(StartArguments::Version)
                               << false << QByteArray() << QString();
    // An unknown option is wrong usage even with a valid playlist beside it, and the message
    // quotes the option.
    QTest::newRow("unknown option") << QList<QByteArray>{"--bogus", "a.m3u"} << wrong << false
                                    << QByteArray() << QStringLiteral("«--bogus»");
    QTest::newRow("unknown short option")
        << QList<QByteArray>{"-x"} << wrong << false << QByteArray() << QStringLiteral("«-x»");
    // A second playlist is wrong usage, and the message quotes that second name.
    QTest::newRow("two playlists") << QList<QByteArray>{"a.m3u", "b.m3u"} << wrong << false
                                   << QByteArray() << QStringLiteral("«b.m3u»");
}

void TestStartup::parse()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, request);
    QFETCH(bool, hasPlaylist);
    QFETCH(QByteArray, playlist);
    QFETCH(QString, error);
    const StartArguments parsed = Parse(arguments);
    QCOMPARE(int(parsed.request), request);
    QCOMPARE(parsed.playlist.has_value(), hasPlaylist);
    if (hasPlaylist)
        QCOMPARE(*parsed.playlist, playlist);
    // contains() with an empty part is always true, so the next check is what makes an empty
    // expectation require an empty error, and a non-empty one a non-empty error.
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
    QCOMPARE(parsed.error.isEmpty(), error.isEmpty());
}

// The playlist's own name is not UTF-8: the bytes from the command line reach the reader.
void TestStartup::opensPlaylistGivenAtStart()
{
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    QVERIFY(WriteFile(root + "/a.mp3", "a"));
    QVERIFY(WriteFile(root + "/b.mp3", "b"));
    const QByteArray playlist = root + "/\xc4\xee\xf0\xee\xe3\xe0.m3u";
    // QTemporaryDir removes by QString, which cannot name this file.
    const auto unlink = qScopeGuard([&] { RemoveBytesFile(playlist); });
    // The second entry has no #EXTINF line, and its file is never written.
    QVERIFY(WriteFile(playlist, "#EXTM3U\n#EXTINF:1,Первая\na.mp3\nmissing.mp3\n"
                                "#EXTINF:2,Вторая\nb.mp3\n"));

    const StartArguments arguments = Parse({playlist});
    QCOMPARE(arguments.request, StartArguments::Window);
    TForm1 Form1;
    // The window is shown with the parsed arguments, as at a real start. The rows appear later, so
    // they are waited for with QTRY_COMPARE.
    ShowWindow(Form1, arguments);
    QVERIFY(Form1.isVisible());
    QTRY_COMPARE(Form1.M3FileList->model()->rowCount(), 3);
    const WindowState state = StateOf(Form1);
    // Each row is title|file|status. The entry with no #EXTINF shows its file name as the title.
    QCOMPARE(state.rows, (QStringList{QStringLiteral("Первая|a.mp3|Eсть"),
                                      QStringLiteral("missing.mp3|missing.mp3|Нет"),
                                      QStringLiteral("Вторая|b.mp3|Eсть")}));
    QCOMPARE(state.files, QStringLiteral("3"));
    QCOMPARE(state.missing, QStringLiteral("1"));
    QVERIFY(state.copyEnabled);
    // The pending copy list holds the present files' full paths in playlist order, each ending in
    // a NUL byte; the missing entry is not included.
    QCOMPARE(state.pending, QByteArray(root + "/a.mp3" + '\0' + root + "/b.mp3" + '\0'));
}

void TestStartup::unreadablePlaylistGivenAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

// The warning names the file, over an empty window that works as after any start.
void TestStartup::unreadablePlaylistGivenAtStart()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Дорога.m3u"));
    // For "missing", nothing is created at the path. For "folder", a directory takes the
    // playlist's name.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));

    TForm1 Form1;
    // The state of a fresh window, taken before the start, is what the window must still show
    // after the warning.
    const WindowState empty = StateOf(Form1);
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Registered before ShowWindow, because the warning box opens during the start.
    const auto answered = WhenModal<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    ShowWindow(Form1, Parse({TestPathBytes(path)}));
    QTRY_VERIFY(*answered);
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось открыть файл «") + Shown(path) +
                             QStringLiteral("»: ")),
             qPrintable(text));
    QCOMPARE(icon, QMessageBox::Warning);
    // The state is compared only once no modal remains, so the window is checked as it is after
    // the warning has been closed.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(Form1.isVisible());
    QVERIFY(StateOf(Form1) == empty);
}

void TestStartup::answersOnConsole_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a part of stdout
    QTest::addColumn<QString>("err"); // a part of stderr
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("listhauler 1.0.0.0\n") << QString();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0
                        << QStringLiteral("listhauler 1.0.0.0\n") << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("  listhauler [ПЛЕЙЛИСТ]\n") << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                    << QStringLiteral("listhauler: неизвестный параметр «--bogus»");
}

// The built program. Help and the version need no display: none is given to them.
void TestStartup::answersOnConsole()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // Both display variables are removed so the program cannot reach a display server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // For the rows that must succeed, the platform variable is removed too, so help and version
    // have to answer without any display at all. The wrong-usage row keeps it.
    if (exitCode == 0)
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(BuiltProgram(QStringLiteral("/app/listhauler")),
                  arguments);
    // The program gets up to a minute, and it must exit normally with the expected code.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(program.readAllStandardError());
    // An empty expected output means stdout must be empty. For the stderr check, an empty
    // expectation is always satisfied.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
