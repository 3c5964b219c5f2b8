// `listhauler-cli copy` at a terminal (a pseudo-terminal the test holds): the progress bar of a
// copy that converts moves while the file converts, not only once it is written, and fits a
// narrow terminal; a question is answered with the Russian letters on the keys too.
#include "tests/TestSystem.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Runs the program on a new terminal of `columns` columns, with `input` typed there, and gives
// what it wrote there, and its exit code (-1 when it did not exit normally).
QByteArray RunAtTerminal(const QString &program, const QStringList &args, int *exitCode,
                         int columns = 200, const QByteArray &input = {})
{
    QList<QByteArray> bytes;
    for (const QString &a : QStringList{program} + args)
        bytes << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = ushort(columns);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray out;
    if (pid < 0)
        return out;
    // The terminal keeps what is typed until the program reads it.
    if (!input.isEmpty() &&
        ::write(master, input.constData(), size_t(input.size())) != input.size())
        return out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the program and its terminal are gone
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace

class TestCliTerminal : public QObject {
    Q_OBJECT
private slots:
    void percentGrowsWhileConverting()
    {
        const QString missing = fixtures::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QTemporaryDir tmp;
        const QString flac = tmp.filePath(QStringLiteral("Долгая.flac"));
        // Long enough that converting it takes many of the bar's updates on any machine.
        QVERIFY(fixtures::Tone(flac, {QStringLiteral("-c:a"), QStringLiteral("flac")}, 44100, 600));
        const QString list = tmp.filePath(QStringLiteral("Список.m3u8"));
        QVERIFY(WriteFile(QFile::encodeName(list), QFile::encodeName(flac) + '\n'));
        const QString dest = tmp.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        int code = -1;
        const QByteArray out =
            RunAtTerminal(BuiltProgram(QStringLiteral("/cli/listhauler-cli")),
                          {QStringLiteral("copy"), QStringLiteral("--convert=all"), list, dest},
                          &code);
        QVERIFY2(code == 0, qPrintable(QString::number(code) + u' ' + QString::fromUtf8(out)));
        QCOMPARE(QDir(dest).entryList(QDir::Files), QStringList{QStringLiteral("Долгая.mp3")});
        // Each redraw of the bar: «\r[###.....] 42% 1 из 1, …, звук 4:12 из 10:00, … Долгая.flac».
        const QRegularExpression bar(QStringLiteral("\\r\\[[#.]{20}\\] (\\d+)% ([^\\r\\n]*)"));
        QList<int> converting;
        for (const QString &text : QString::fromUtf8(out).split(u'\r')) {
            const QRegularExpressionMatch m = bar.match(u'\r' + text);
            if (!m.hasMatch() || !m.captured(2).contains(QStringLiteral("звук")))
                continue;
            const int percent = m.captured(1).toInt();
            if (percent > 0 && percent < 100 && (converting.isEmpty() || converting.last() != percent))
                converting << percent;
        }
        QVERIFY2(converting.size() >= 2, out.constData());
        QVERIFY2(std::is_sorted(converting.cbegin(), converting.cend()), out.constData());
    }

    // On 80 columns the bar of a converting copy with a long name keeps the time left: the
    // name is shortened, nothing wraps.
    void barFitsTheTerminal()
    {
        const QString missing = fixtures::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QTemporaryDir tmp;
        const QString name = QStringLiteral("Очень длинное название одной композиции с концерта");
        const QString flac = tmp.filePath(name + QStringLiteral(".flac"));
        QVERIFY(fixtures::Tone(flac, {QStringLiteral("-c:a"), QStringLiteral("flac")}, 44100, 600));
        const QString list = tmp.filePath(QStringLiteral("Список.m3u8"));
        QVERIFY(WriteFile(QFile::encodeName(list), QFile::encodeName(flac) + '\n'));
        const QString dest = tmp.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        int code = -1;
        const QByteArray out = RunAtTerminal(
            BuiltProgram(QStringLiteral("/cli/listhauler-cli")),
            {QStringLiteral("copy"), QStringLiteral("--convert=all"), list, dest}, &code, 80);
        QVERIFY2(code == 0, qPrintable(QString::number(code) + u' ' + QString::fromUtf8(out)));
        const QRegularExpression bar(QStringLiteral("\\r([^\\r\\n\\x1b]*)\\x1b\\[K"));
        int withTimeLeft = 0, withName = 0;
        for (auto m = bar.globalMatch(QString::fromUtf8(out)); m.hasNext();) {
            const QString shown = m.next().captured(1);
            if (shown.isEmpty())
                continue; // the bar cleared
            QVERIFY2(shown.size() <= 79, qPrintable(shown));
            withTimeLeft += shown.contains(QStringLiteral("осталось "));
            withName += shown.contains(QStringLiteral("Очень")) && shown.contains(u'…');
        }
        QVERIFY2(withTimeLeft > 0 && withName > 0, out.constData());
    }

    // A name clash at the prompt: the Latin letters, or the Russian ones on their keys.
    void clashAnsweredOnAnyLayout_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QByteArray>("content"); // of «Жук.mp3» afterwards
        QTest::addColumn<int>("exitCode");
        const QStringList one{QStringLiteral("Жук.mp3")};
        const QStringList both{QStringLiteral("Жук (2).mp3"), QStringLiteral("Жук.mp3")};
        QTest::newRow("r") << QByteArray("r\n") << one << QByteArray("a newer file") << 0;
        QTest::newRow("к: replace") << QByteArray("к\n") << one << QByteArray("a newer file") << 0;
        QTest::newRow("ы: skip") << QByteArray("ы\n") << one << QByteArray("old") << 0;
        QTest::newRow("И: keep both for all")
            << QByteArray("И\n") << both << QByteArray("old") << 0;
        QTest::newRow("с: cancel") << QByteArray("с\n") << one << QByteArray("old") << 3;
    }
    void clashAnsweredOnAnyLayout()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QStringList, folder);
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QTemporaryDir tmp;
        const QString source = tmp.filePath(QStringLiteral("Жук.mp3"));
        const QString dest = tmp.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        QVERIFY(WriteFile(QFile::encodeName(source), "a newer file")); // not alike
        QVERIFY(WriteFile(QFile::encodeName(dest + QStringLiteral("/Жук.mp3")), "old"));
        const QString list = tmp.filePath(QStringLiteral("Список.m3u8"));
        QVERIFY(WriteFile(QFile::encodeName(list), QFile::encodeName(source) + '\n'));
        int code = -1;
        const QByteArray out =
            RunAtTerminal(BuiltProgram(QStringLiteral("/cli/listhauler-cli")),
                          {QStringLiteral("copy"), list, dest}, &code, 200, typed);
        QVERIFY2(out.contains("оставить оба [b]"), out.constData());
        QVERIFY2(code == exitCode,
                 qPrintable(QString::number(code) + u' ' + QString::fromUtf8(out)));
        QCOMPARE(QDir(dest).entryList(QDir::Files, QDir::Name), folder);
        QCOMPARE(ReadBytesFile(QFile::encodeName(dest + QStringLiteral("/Жук.mp3"))), content);
    }
};

QTEST_GUILESS_MAIN(TestCliTerminal)
#include "tst_cli_terminal.moc"
