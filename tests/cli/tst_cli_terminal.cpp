// `listhauler-cli copy` at a terminal (a pseudo-terminal the test holds): the progress bar of a
// copy that converts moves while the file converts, not only once it is written.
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

// Runs the program on a new terminal of 200 columns and gives what it wrote there, and its
// exit code (-1 when it did not exit normally).
QByteArray RunAtTerminal(const QString &program, const QStringList &args, int *exitCode)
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
    size.ws_col = 200;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray out;
    if (pid < 0)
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
        QVERIFY(WriteBytesFile(QFile::encodeName(list), QFile::encodeName(flac) + '\n'));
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
};

QTEST_GUILESS_MAIN(TestCliTerminal)
#include "tst_cli_terminal.moc"
