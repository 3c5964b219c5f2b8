// The command line of the built listhauler-cli: --help and --version, every wrong call named
// and refused with exit 2, the copy options, and arguments that reach the file system as the
// bytes that were typed.
#include "tests/TestSystem.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Holds the outcome of one run. exitCode stays -1 when the program did not finish within 60
// seconds or ended by crashing; out and err hold the raw bytes of stdout and stderr.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Each argument goes through printf's octal escapes, so that any bytes reach the program.
Run RunCli(const QList<QByteArray> &arguments)
{
    // sh makes the argument after the script its $0, so the program path arrives there, and exec
    // replaces the shell so that the exit code and output are the program's own. With no arguments
    // the script is just exec "$0", which the "nothing" row needs.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &a : arguments) {
        script += QStringLiteral(" \"$(printf '");
        // Every byte, printable or not, becomes a three-digit octal escape, so no quote, space or
        // shell character ever appears raw inside the single quotes. For example, the letter a
        // (97) becomes \141.
        for (char c : a)
            script += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        // Command substitution drops trailing newline bytes, so an argument that ends in newlines
        // arrives without them.
        script += QStringLiteral("')\"");
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script,
                                              qEnvironmentVariable("LISTHAULER_BUILD_DIR") +
                                                  QStringLiteral("/cli/listhauler-cli")});
    Run run;
    // A timeout or a crash returns the default Run, so the exit-code checks fail instead of the
    // test hanging.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// Slots run in the order declared. namesFromTags and retag need a conversion build and external
// tools, and skip otherwise.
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
    void namesFromTags();
    void retag();
    void windowsGuide();
};

void TestCliOptions::version_data()
{
    QTest::addColumn<QByteArray>("option");
    // Both spellings must give exactly the same output.
    QTest::newRow("--version") << QByteArray("--version");
    QTest::newRow("-v") << QByteArray("-v");
}

void TestCliOptions::version()
{
    QFETCH(QByteArray, option);
    const Run run = RunCli({option});
    QCOMPARE(run.exitCode, 0);
    // The whole of stdout is compared, trailing newline included, and stderr must be empty.
    QCOMPARE(run.out, QByteArray("listhauler-cli 1.0.0.0\n"));
    QCOMPARE(run.err, QByteArray());
}

void TestCliOptions::help_data()
{
    // Each row lists substrings that must all appear in stdout. A trailing space or newline in a
    // mention pins what follows the option, so "--tsv " is found only on that option's own line
    // and not in the "[--tsv]" of the usage line.
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QStringList>("mentions");
    const QStringList list{QStringLiteral("listhauler-cli list [--tsv] ПЛЕЙЛИСТ"),
                           QStringLiteral("--tsv ")};
    // These must appear in the description of copy. "--playlist[=m3u8|m3u]" has to end its line,
    // and each of the others must be followed by a space.
    const QStringList copy{QStringLiteral("listhauler-cli copy "),
                           QStringLiteral("--replace=ask "),
                           QStringLiteral("--replace=all "),
                           QStringLiteral("--replace=none "),
                           QStringLiteral("--replace=both "),
                           QStringLiteral("-y, --yes "),
                           QStringLiteral("--number "),
                           QStringLiteral("--playlist[=m3u8|m3u]\n")};
    // Every help screen ends with this text: the playlist formats and the exit codes, where 0
    // means done, 1 errors, 2 a wrong call and 3 a cancelled copy, as the other tests check.
    const QStringList footer{QStringLiteral("M3U, M3U8, PLS, XSPF, WPL и ASX"),
                             QStringLiteral("  0  готово"),
                             QStringLiteral("  1  ошибки"),
                             QStringLiteral("  2  неверный вызов"),
                             QStringLiteral("  3  копирование отменено"),
                             QStringLiteral("man listhauler-cli")};
    // Only the program-wide --help row requires the lines for -h and -v; the -h row requires the
    // same list and copy text without them.
    QTest::newRow("--help") << QList<QByteArray>{"--help"}
                            << list + copy + footer +
                                   QStringList{QStringLiteral("-h, --help "),
                                               QStringLiteral("-v, --version ")};
    QTest::newRow("-h") << QList<QByteArray>{"-h"} << list + copy + footer;
    // Help for one command shows that command's text and the footer, and nothing is required of
    // the other command.
    QTest::newRow("list --help") << QList<QByteArray>{"list", "--help"} << list + footer;
    // copy -h followed by a playlist still prints help and exits 0.
    QTest::newRow("copy -h") << QList<QByteArray>{"copy", "-h", "a.m3u"} << copy + footer;
    // The usage at the top names every option of copy, and --plays every name it takes.
    QStringList usage{QStringLiteral("[--latin-names]")};
#ifdef LISTHAULER_CONVERSION
    // Only in a conversion build must the usage name every format that --plays accepts, in this
    // order, ending the line.
    usage << QStringLiteral("--plays=mp3,wma,aac,m4a,alac,flac,ogg,opus,wav\n");
#endif
    QTest::newRow("--help: the usage and --plays whole") << QList<QByteArray>{"--help"} << usage;
}

void TestCliOptions::help()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QStringList, mentions);
    const Run run = RunCli(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QString text = QString::fromUtf8(run.out);
    // A missing mention is printed in the failure message.
    for (const QString &m : mentions)
        QVERIFY2(text.contains(m), qPrintable(m));
}

void TestCliOptions::wrongUsage_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("why");
    // Each row's why is what stderr must start with after "listhauler-cli: ". Rows that stop at a
    // prefix such as "--quality: " only pin which option was refused.
    QTest::newRow("nothing") << QList<QByteArray>{} << QStringLiteral("не указана команда");
    QTest::newRow("unknown command")
        << QList<QByteArray>{"show", "a.m3u"} << QStringLiteral("неизвестная команда «show»");
    QTest::newRow("unknown program option")
        << QList<QByteArray>{"--json"} << QStringLiteral("неизвестный параметр «--json»");
    QTest::newRow("list: unknown option") << QList<QByteArray>{"list", "--json", "a.m3u"}
                                          << QStringLiteral("неизвестный параметр «--json»");
    // Bundled short options are refused as one whole word, not letter by letter.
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
    // Here --replace is the last argument and has no value to take; copyOptions shows it taking
    // the next argument when one follows.
    QTest::newRow("copy: --replace without a value")
        << QList<QByteArray>{"copy", "a.m3u", "d", "--replace"}
        << QStringLiteral("у параметра «--replace» нет значения");
    QTest::newRow("copy: --replace=always")
        << QList<QByteArray>{"copy", "--replace=always", "a.m3u", "d"}
        << QStringLiteral("--replace: неизвестное значение «always»");
    QTest::newRow("copy: --playlist=pls")
        << QList<QByteArray>{"copy", "--playlist=pls", "a.m3u", "d"}
        << QStringLiteral("--playlist: неизвестное значение «pls», нужно m3u8 или m3u");
    // An empty value after the equals sign is refused and shown as an empty quote.
    QTest::newRow("copy: --playlist=") << QList<QByteArray>{"copy", "--playlist=", "a.m3u", "d"}
                                       << QStringLiteral("--playlist: неизвестное значение «»");
    QTest::newRow("copy: a value for --number")
        << QList<QByteArray>{"copy", "--number=2", "a.m3u", "d"}
        << QStringLiteral("параметр «--number» не принимает значения");
    // --playlist takes a value only after an equals sign, so a.m3u stays the playlist and the
    // folder is missing.
    QTest::newRow("copy: no folder")
        << QList<QByteArray>{"copy", "--playlist", "a.m3u"} << QStringLiteral("не указан каталог");
    // copy takes exactly two names, while list takes one.
    QTest::newRow("copy: three names")
        << QList<QByteArray>{"copy", "a.m3u", "d", "e"} << QStringLiteral("лишний аргумент «e»");
#ifdef LISTHAULER_CONVERSION
    // A wrong value is a wrong call even where the option would not take effect.
    QTest::newRow("copy: --quality=v9 without --convert")
        << QList<QByteArray>{"copy", "--quality=v9", "a.m3u", "d"} << QStringLiteral("--quality: ");
    // This is refused even though --convert=never means nothing would be converted.
    QTest::newRow("copy: --id3v1=koi8 with --convert=never")
        << QList<QByteArray>{"copy", "--convert=never", "--id3v1=koi8", "a.m3u", "d"}
        << QStringLiteral("--id3v1: ");
    // --plays with only an unknown format is refused like a list that contains one.
    QTest::newRow("copy: --plays=mp4 alone")
        << QList<QByteArray>{"copy", "--plays=mp4", "a.m3u", "d"} << QStringLiteral("--plays: ");
    // Checked even when nothing converts: a wrong value is a wrong call.
    QTest::newRow("copy: --plays=mp4")
        << QList<QByteArray>{"copy", "--plays=mp3,mp4", "a.m3u", "d"}
        << QStringLiteral("--plays: Неизвестный формат «mp4» в списке того, что играет "
                          "устройство: допустимы mp3, wma, aac, m4a, alac, flac, ogg, opus и wav");
    // --names accepts only file and tags.
    QTest::newRow("copy: --names=title")
        << QList<QByteArray>{"copy", "--names=title", "a.m3u", "d"}
        << QStringLiteral("--names: Неизвестный способ называть файлы «title»: допустимы file и "
                          "tags");
#endif
    // The option's bytes are not valid UTF-8, yet the refusal must name it as the row's text
    // shows.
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
    // A wrong call exits with 2 and writes nothing on stdout.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("listhauler-cli: ") + why), qPrintable(err));
    // The short usage follows the reason on stderr. The loop below checks the conversion options
    // in every build, with or without LISTHAULER_CONVERSION.
    QVERIFY2(err.contains(QStringLiteral("listhauler-cli copy [--replace=ask|all|none|both]")),
             qPrintable(err));
    // The short usage names every option of copy.
    for (const char *option : {"--yes", "--number", "--playlist", "--update", "--dry-run", "--no-wait",
                               "--convert=", "--plays=", "--quality=", "--id3v1=", "--no-covers"})
        QVERIFY2(err.contains(QLatin1String(option)), option);
}

void TestCliOptions::copyOptions_data()
{
    QTest::addColumn<QList<QByteArray>>("before"); // the options before the two names
    QTest::addColumn<QList<QByteArray>>("after");  // and after them
    QTest::addColumn<QStringList>("made");         // what the folder holds afterwards
    using Args = QList<QByteArray>;
    // entryList sorts by name, so in every row the copied track comes first, before the playlist.
    const QString plain = QStringLiteral("a.mp3"), numbered = QStringLiteral("01 - a.mp3");
    const QString m3u8 = QStringLiteral("list.m3u8"), m3u = QStringLiteral("list.m3u");
    // Without options only the track is copied, under its own name.
    QTest::newRow("no options") << Args{} << Args{} << QStringList{plain};
    // --playlist without a value writes list.m3u8 and does not swallow the playlist name that
    // follows it.
    QTest::newRow("--playlist alone, then the playlist")
        << Args{"--playlist"} << Args{} << QStringList{plain, m3u8};
    QTest::newRow("--playlist=m3u8")
        << Args{"--playlist=m3u8"} << Args{} << QStringList{plain, m3u8};
    // --number puts "01 - " before the copied name, and --playlist=m3u writes list.m3u.
    QTest::newRow("--playlist=m3u --number")
        << Args{"--playlist=m3u", "--number"} << Args{} << QStringList{numbered, m3u};
    QTest::newRow("--replace all, as two arguments")
        << Args{"--replace", "all", "--playlist"} << Args{} << QStringList{plain, m3u8};
    QTest::newRow("--latin-names") << Args{"--latin-names"} << Args{} << QStringList{plain};
    QTest::newRow("every name «--plays» takes")
        << Args{"--plays=m4a,aac,alac,ogg,opus,flac,wma,wav,mp3"} << Args{} << QStringList{plain};
    // Options are also accepted after the playlist and the folder.
    QTest::newRow("options after the names")
        << Args{} << Args{"--yes", "--number", "--playlist"} << QStringList{numbered, m3u8};
}

// Accepted options leave the playlist and the folder where they are, and reach the copy.
void TestCliOptions::copyOptions()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(QList<QByteArray>, after);
    QFETCH(QStringList, made);
    // The folder and its files are removed when dir leaves scope.
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("out"))));
    QVERIFY(WriteFile(root + "/a.mp3", "audio"));
    // The playlist has one entry, named relative to the playlist's folder.
    QVERIFY(WriteFile(root + "/list.m3u", "#EXTM3U\n#EXTINF:3,A\na.mp3\n"));
    const QList<QByteArray> arguments = QList<QByteArray>{"copy"} + before +
                                        QList<QByteArray>{root + "/list.m3u", root + "/out"} +
                                        after;
    const Run run = RunCli(arguments);
    // On failure, the program's stderr is printed.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The summary on stdout counts one copied file.
    QVERIFY(run.out.contains("Скопировано: 1"));
    const QDir out(dir.filePath(QStringLiteral("out")));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name), made);
    // made[0] is the track in every row, and its bytes must arrive unchanged.
    QCOMPARE(ReadFile(TestPathBytes(out.filePath(made[0]))), QByteArray("audio"));
}

// A playlist, a track and a folder whose names are not UTF-8 (Windows-1251 bytes).
void TestCliOptions::namesStayBytes()
{
    QTemporaryDir dir;
    const QByteArray root = TestPathBytes(dir.path());
    // The playlist, track and folder names are raw bytes, not UTF-8, and reach the program through
    // RunCli's octal escapes.
    const QByteArray playlist = root + "/\xcf\xe5\xf1\xed\xe8.m3u", track = root + "/\xff.mp3",
                     folder = root + "/\xc4\xe8\xf1\xea";
    const QByteArray copied = folder + "/\xff.mp3";
    // QTemporaryDir removes by QString, which cannot name these files.
    const auto clean = qScopeGuard([&] {
        // The copy is removed before its folder because a folder can be removed only when it is
        // empty. The guard also runs when a check fails and returns early.
        RemoveBytesFile(copied);
        RemoveBytesFolder(folder);
        RemoveBytesFile(track);
        RemoveBytesFile(playlist);
    });
    QVERIFY(WriteFile(track, "audio"));
    // The playlist names the track relative to itself, by the same bytes.
    QVERIFY(WriteFile(playlist, "\xff.mp3\n"));
    QVERIFY(MakeBytesFolder(folder));

    // "--" ends the options, so the playlist bytes are taken as a name whatever they hold.
    const Run list = RunCli({"list", "--tsv", "--", playlist});
    QCOMPARE(list.exitCode, 0);
    // The output is one tab-separated line: 1, the entry as written, the entry again, then the
    // full track path, all as the same bytes.
    QCOMPARE(list.out, QByteArray("1\t\xff.mp3\t\xff.mp3\t" + track + '\n'));

    const Run copy = RunCli({"copy", playlist, folder});
    QVERIFY2(copy.exitCode == 0, copy.err.constData());
    // The copy keeps the track's byte name inside the byte-named folder.
    QCOMPARE(ReadFile(copied), QByteArray("audio"));
}

// The guide installed as README.txt on Windows names every option of copy that --help names,
// and where the settings are kept.
void TestCliOptions::windowsGuide()
{
    // The guide is read from the source tree, two levels above the test data folder.
    QFile file(qEnvironmentVariable("LISTHAULER_TEST_DATA") +
               QStringLiteral("/../../packaging/windows/README.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString guide = QString::fromUtf8(file.readAll());
    // The guide must name the registry key that holds the settings.
    QVERIFY(guide.contains(QStringLiteral("HKEY_CURRENT_USER\\Software\\Listhauler\\Listhauler")));
    const Run help = RunCli({"copy", "--help"});
    QCOMPARE(help.exitCode, 0);
    // Matches help lines that begin with two spaces, an optional short form, and a long option,
    // and captures the long name: "  -y, --yes " gives --yes.
    const QRegularExpression option(QStringLiteral("^  (?:-., )?(--[a-z0-9-]+)"),
                                    QRegularExpression::MultilineOption);
    int options = 0;
    // options counts the matches; it is incremented after each pass through the loop.
    for (auto m = option.globalMatch(QString::fromUtf8(help.out)); m.hasNext(); ++options) {
        const QString name = m.next().captured(1);
        // Only --help is exempt from appearing in the guide.
        QVERIFY2(name == QStringLiteral("--help") || guide.contains(name), qPrintable(name));
    }
    // If the help layout changed so that the pattern no longer matched, nothing would be checked,
    // so more than five options must be found.
    QVERIFY(options > 5);
}

// No GUI application is needed, since every check runs the program as a child process.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"

// «Исполнитель - Название» from the tags, numbered once, in Latin letters when asked; the written
// playlist titles an entry that the list gave no title with its tags.
void TestCliOptions::namesFromTags()
{
#ifndef LISTHAULER_CONVERSION
    QSKIP("a build without conversion reads no tags");
#else
    // MissingTools names any tools the fixtures need that are not present; when one is missing,
    // its text becomes the skip reason.
    if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QTemporaryDir dir;
    const QString tagged = dir.filePath(QStringLiteral("01 - track.flac"));
    // Tone writes a short audio file and passes the extra arguments on; here they set the artist
    // and title tags.
    QVERIFY(fixtures::Tone(tagged, {QStringLiteral("-metadata"), QStringLiteral("artist=Кино"),
                                    QStringLiteral("-metadata"),
                                    QStringLiteral("title=Группа крови")}));
    // This file gets no tags, and its name starts with its own number, "02. ".
    const QString bare = dir.filePath(QStringLiteral("02. Что? Где? Когда.flac"));
    QVERIFY(fixtures::Tone(bare, {}));
    const QByteArray root = QFile::encodeName(dir.path());
    // The playlist names both files, one per line, relative to itself.
    QVERIFY(WriteFile(root + "/list.m3u",
                      "01 - track.flac\n02. \xd0\xa7\xd1\x82\xd0\xbe? \xd0\x93\xd0\xb4\xd0\xb5? "
                      "\xd0\x9a\xd0\xbe\xd0\xb3\xd0\xb4\xd0\xb0.flac\n"));
    // Each copy numbers the files and writes a playlist into its own out folder.
    const auto copy = [&](const QList<QByteArray> &options, const QByteArray &out) {
        QVERIFY(QDir().mkpath(QFile::decodeName(out)));
        const Run run = RunCli(QList<QByteArray>{"copy", "--number", "--playlist"} + options +
                               QList<QByteArray>{root + "/list.m3u", out});
        QVERIFY2(run.exitCode == 0, run.err.constData());
    };
    // The tagged file is named "artist - title" from its tags. The untagged file keeps its name
    // without its own "02. ", because numbering is applied once and so never gives "02 - 02. ".
    copy({"--names=tags"}, root + "/tags");
    QCOMPARE(QDir(dir.filePath(QStringLiteral("tags"))).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("01 - Кино - Группа крови.flac"),
                          QStringLiteral("02 - Что? Где? Когда.flac"),
                          QStringLiteral("list.m3u8")}));
    // Entries get -1 as their length. The tagged file is titled from its tags, and the untagged
    // one by its original file name.
    QCOMPARE(QString::fromUtf8(ReadFile(root + "/tags/list.m3u8")),
             QStringLiteral("#EXTM3U\n#EXTINF:-1,Кино - Группа крови\n01 - Кино - Группа "
                            "крови.flac\n#EXTINF:-1,02. Что? Где? Когда.flac\n02 - Что? Где? "
                            "Когда.flac\n"));
    // Without --names=tags the tagged file keeps "01 - track.flac", with its own leading number
    // not doubled, and the other name is written in Latin letters.
    copy({"--latin-names"}, root + "/latin");
    QCOMPARE(QDir(dir.filePath(QStringLiteral("latin"))).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("01 - track.flac"),
                          QStringLiteral("02 - Chto? Gde? Kogda.flac"),
                          QStringLiteral("list.m3u8")}));
    // The title the list lacks comes from the tags without --names too.
    QVERIFY(ReadFile(root + "/latin/list.m3u8").contains("#EXTINF:-1,Кино - Группа крови\n"));
#endif
}

// --retag: an MP3 copied as it is gets the converted files' tags, its audio unchanged; without
// it the copy is the source byte for byte. A re-run keeps the retagged copy.
void TestCliOptions::retag()
{
#ifndef LISTHAULER_CONVERSION
    QSKIP("a build without conversion writes no tag");
#else
    if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // Writes an MP3 with an ID3v2.4 tag and a title.
    QVERIFY(fixtures::Tone(dir.filePath(QStringLiteral("a.mp3")),
                           {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                            QStringLiteral("-id3v2_version"), QStringLiteral("4"),
                            QStringLiteral("-metadata"), QStringLiteral("title=Жук")}));
    QVERIFY(WriteFile(root + "/list.m3u", "a.mp3\n"));
    // The source bytes are kept so that both copies can be compared with them.
    const QByteArray source = ReadFile(root + "/a.mp3");
    // Each mode copies into its own folder, plain or retag.
    for (const bool retag : {false, true}) {
        const QByteArray out = root + (retag ? "/retag" : "/plain");
        QVERIFY(QDir().mkpath(QFile::decodeName(out)));
        QList<QByteArray> args{"copy"};
        if (retag)
            args.append("--retag");
        // The same copy runs twice, and the second run must report the file as already there ("Уже
        // есть"). The checks below read the file after that run, so they also prove that a re-run
        // keeps the result.
        for (int run = 0; run < 2; ++run) {
            const Run done = RunCli(args + QList<QByteArray>{root + "/list.m3u", out});
            QVERIFY2(done.exitCode == 0, done.err.constData());
            if (run == 1)
                QVERIFY2(done.out.contains("Уже есть"), done.out.constData());
        }
        const QByteArray copy = ReadFile(out + "/a.mp3");
        // Without --retag, the copy equals the source byte for byte.
        if (!retag) {
            QCOMPARE(copy, source);
            continue;
        }
        // Byte 3 of an ID3v2 header is the major version, so the retagged copy carries an ID3v2.3
        // tag even though the source had 2.4.
        QCOMPARE(copy.at(3), '\x03');
        // The TIT2 title frame keeps the source's title.
        QCOMPARE(fixtures::FrameText(fixtures::Id3v2Frames(copy).value("TIT2")),
                 QStringLiteral("Жук"));
        // An ID3v1 tag is added too, and its field 3 is compared as raw bytes.
        QCOMPARE(fixtures::Id3v1Field(copy, 3), QByteArray("\xc6\xf3\xea"));
        // Id3v2Size gives the offset where each file's tag ends. What follows the tag in the copy,
        // up to its 128-byte ID3v1 tag at the end, must equal what follows the tag in the source:
        // with to = 1000 and a 5128-byte copy, that is bytes 1000 to 4999.
        const qsizetype from = fixtures::Id3v2Size(source), to = fixtures::Id3v2Size(copy);
        QCOMPARE(copy.mid(to, copy.size() - 128 - to), source.mid(from));
    }
#endif
}
