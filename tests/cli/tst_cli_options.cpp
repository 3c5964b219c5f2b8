// The command line of the built listhauler-cli: --help and --version, every wrong call named
// and refused with exit 2, the copy options, and arguments that reach the file system as the
// bytes that were typed.
#include "tests/TestSystem.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


namespace {

struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Each argument goes through printf's octal escapes, so that any bytes reach the program.
Run RunCli(const QList<QByteArray> &arguments)
{
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &a : arguments) {
        script += QStringLiteral(" \"$(printf '");
        for (char c : a)
            script += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        script += QStringLiteral("')\"");
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script,
                                              qEnvironmentVariable("LISTHAULER_BUILD_DIR") +
                                                  QStringLiteral("/cli/listhauler-cli")});
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool WriteFile(const QByteArray &path, const QByteArray &content)
{
    return WriteBytesFile(path, content);
}

QByteArray ReadFile(const QByteArray &path)
{
    return ReadBytesFile(path);
}

} // namespace

class TestCliOptions : public QObject {
    Q_OBJECT
private slots:
    void version_data();
    void version();
    void help_data();
    void help();
    void wrongUsage_data();
    void wrongUsage();
    void copyOptions_data();
    void copyOptions();
    void namesStayBytes();
};

void TestCliOptions::version_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::newRow("--version") << QByteArray("--version");
    QTest::newRow("-v") << QByteArray("-v");
}

void TestCliOptions::version()
{
    QFETCH(QByteArray, option);
    const Run run = RunCli({option});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("listhauler-cli 1.0.0.0\n"));
    QCOMPARE(run.err, QByteArray());
}

void TestCliOptions::help_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QStringList>("mentions");
    const QStringList list{QStringLiteral("listhauler-cli list [--tsv] ПЛЕЙЛИСТ"),
                           QStringLiteral("--tsv ")};
    const QStringList copy{QStringLiteral("listhauler-cli copy "),
                           QStringLiteral("--replace=ask "),
                           QStringLiteral("--replace=all "),
                           QStringLiteral("--replace=none "),
                           QStringLiteral("--replace=both "),
                           QStringLiteral("-y, --yes "),
                           QStringLiteral("--number "),
                           QStringLiteral("--playlist[=m3u8|m3u]\n")};
    const QStringList footer{QStringLiteral("M3U, M3U8, PLS, XSPF, WPL и ASX"),
                             QStringLiteral("  0  готово"),
                             QStringLiteral("  1  ошибки"),
                             QStringLiteral("  2  неверный вызов"),
                             QStringLiteral("  3  копирование отменено"),
                             QStringLiteral("man listhauler-cli")};
    QTest::newRow("--help") << QList<QByteArray>{"--help"}
                            << list + copy + footer +
                                   QStringList{QStringLiteral("-h, --help "),
                                               QStringLiteral("-v, --version ")};
    QTest::newRow("-h") << QList<QByteArray>{"-h"} << list + copy + footer;
    QTest::newRow("list --help") << QList<QByteArray>{"list", "--help"} << list + footer;
    QTest::newRow("copy -h") << QList<QByteArray>{"copy", "-h", "a.m3u"} << copy + footer;
}

void TestCliOptions::help()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QStringList, mentions);
    const Run run = RunCli(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QString text = QString::fromUtf8(run.out);
    for (const QString &m : mentions)
        QVERIFY2(text.contains(m), qPrintable(m));
}

void TestCliOptions::wrongUsage_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("why");
    QTest::newRow("nothing") << QList<QByteArray>{} << QStringLiteral("не указана команда");
    QTest::newRow("unknown command")
        << QList<QByteArray>{"show", "a.m3u"} << QStringLiteral("неизвестная команда «show»");
    QTest::newRow("unknown program option")
        << QList<QByteArray>{"--json"} << QStringLiteral("неизвестный параметр «--json»");
    QTest::newRow("list: unknown option") << QList<QByteArray>{"list", "--json", "a.m3u"}
                                          << QStringLiteral("неизвестный параметр «--json»");
    QTest::newRow("list: unknown short options") << QList<QByteArray>{"list", "-tx", "a.m3u"}
                                                 << QStringLiteral("неизвестный параметр «-tx»");
    QTest::newRow("list: a value for --tsv")
        << QList<QByteArray>{"list", "--tsv=yes", "a.m3u"}
        << QStringLiteral("параметр «--tsv» не принимает значения");
    QTest::newRow("list: no playlist")
        << QList<QByteArray>{"list", "--tsv"} << QStringLiteral("не указан плейлист");
    QTest::newRow("list: two playlists")
        << QList<QByteArray>{"list", "a.m3u", "b.m3u"} << QStringLiteral("лишний аргумент «b.m3u»");
    QTest::newRow("copy: unknown option") << QList<QByteArray>{"copy", "--force", "a.m3u", "d"}
                                          << QStringLiteral("неизвестный параметр «--force»");
    QTest::newRow("copy: --replace without a value")
        << QList<QByteArray>{"copy", "a.m3u", "d", "--replace"}
        << QStringLiteral("у параметра «--replace» нет значения");
    QTest::newRow("copy: --replace=always")
        << QList<QByteArray>{"copy", "--replace=always", "a.m3u", "d"}
        << QStringLiteral("--replace: неизвестное значение «always»");
    QTest::newRow("copy: --playlist=pls")
        << QList<QByteArray>{"copy", "--playlist=pls", "a.m3u", "d"}
        << QStringLiteral("--playlist: неизвестное значение «pls», нужно m3u8 или m3u");
    QTest::newRow("copy: --playlist=") << QList<QByteArray>{"copy", "--playlist=", "a.m3u", "d"}
                                       << QStringLiteral("--playlist: неизвестное значение «»");
    QTest::newRow("copy: a value for --number")
        << QList<QByteArray>{"copy", "--number=2", "a.m3u", "d"}
        << QStringLiteral("параметр «--number» не принимает значения");
    QTest::newRow("copy: no folder")
        << QList<QByteArray>{"copy", "--playlist", "a.m3u"} << QStringLiteral("не указан каталог");
    QTest::newRow("copy: three names")
        << QList<QByteArray>{"copy", "a.m3u", "d", "e"} << QStringLiteral("лишний аргумент «e»");
    QTest::newRow("copy: an unknown option that is not UTF-8")
        << QList<QByteArray>{"copy", "--\xc1\xe5\xe7", "a.m3u", "d"}
        << QStringLiteral("неизвестный параметр «--Без»");
}

// Nothing is read or copied; stderr says why and shows the usage.
void TestCliOptions::wrongUsage()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, why);
    const Run run = RunCli(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("listhauler-cli: ") + why), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("listhauler-cli copy [--replace=ask|all|none|both]")),
             qPrintable(err));
}

void TestCliOptions::copyOptions_data()
{
    QTest::addColumn<QList<QByteArray>>("before"); // the options before the two names
    QTest::addColumn<QList<QByteArray>>("after");  // and after them
    QTest::addColumn<QStringList>("made");         // what the folder holds afterwards
    using Args = QList<QByteArray>;
    const QString plain = QStringLiteral("a.mp3"), numbered = QStringLiteral("01 - a.mp3");
    const QString m3u8 = QStringLiteral("list.m3u8"), m3u = QStringLiteral("list.m3u");
    QTest::newRow("no options") << Args{} << Args{} << QStringList{plain};
    QTest::newRow("--playlist alone, then the playlist")
        << Args{"--playlist"} << Args{} << QStringList{plain, m3u8};
    QTest::newRow("--playlist=m3u8")
        << Args{"--playlist=m3u8"} << Args{} << QStringList{plain, m3u8};
    QTest::newRow("--playlist=m3u --number")
        << Args{"--playlist=m3u", "--number"} << Args{} << QStringList{numbered, m3u};
    QTest::newRow("--replace all, as two arguments")
        << Args{"--replace", "all", "--playlist"} << Args{} << QStringList{plain, m3u8};
    QTest::newRow("options after the names")
        << Args{} << Args{"--yes", "--number", "--playlist"} << QStringList{numbered, m3u8};
}

// Accepted options leave the playlist and the folder where they are, and reach the copy.
void TestCliOptions::copyOptions()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(QList<QByteArray>, after);
    QFETCH(QStringList, made);
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("out"))));
    QVERIFY(WriteFile(root + "/a.mp3", "audio"));
    QVERIFY(WriteFile(root + "/list.m3u", "#EXTM3U\n#EXTINF:3,A\na.mp3\n"));
    const QList<QByteArray> arguments = QList<QByteArray>{"copy"} + before +
                                        QList<QByteArray>{root + "/list.m3u", root + "/out"} +
                                        after;
    const Run run = RunCli(arguments);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(run.out.contains("Скопировано: 1"));
    const QDir out(dir.filePath(QStringLiteral("out")));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name), made);
    QCOMPARE(ReadFile(TestPathBytes(out.filePath(made[0]))), QByteArray("audio"));
}

// A playlist, a track and a folder whose names are not UTF-8 (Windows-1251 bytes).
void TestCliOptions::namesStayBytes()
{
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    const QByteArray playlist = root + "/\xcf\xe5\xf1\xed\xe8.m3u", track = root + "/\xff.mp3",
                     folder = root + "/\xc4\xe8\xf1\xea";
    const QByteArray copied = folder + "/\xff.mp3";
    // QTemporaryDir removes by QString, which cannot name these files.
    const auto clean = qScopeGuard([&] {
        RemoveBytesFile(copied);
        RemoveBytesFolder(folder);
        RemoveBytesFile(track);
        RemoveBytesFile(playlist);
    });
    QVERIFY(WriteFile(track, "audio"));
    QVERIFY(WriteFile(playlist, "\xff.mp3\n"));
    QVERIFY(MakeBytesFolder(folder));

    const Run list = RunCli({"list", "--tsv", "--", playlist});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QByteArray("1\t\xff.mp3\t\xff.mp3\t" + track + '\n'));

    const Run copy = RunCli({"copy", playlist, folder});
    QVERIFY2(copy.exitCode == 0, copy.err.constData());
    QCOMPARE(ReadFile(copied), QByteArray("audio"));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
