// Killed while converting: a copy with conversion runs as a separate process and is ended
// with SIGKILL at random moments. After each kill every file under its name in the folder is a
// complete MP3 (on FAT, where files are written in place, the one being written may be the
// start of one), and the next run finishes the job and leaves no temporary anywhere.
#include "tests/media/MediaFixtures.h"
#include "tests/reliability/Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace rel;

namespace {

constexpr int kLocalKills = 6;
constexpr int kFatKills = 3;
constexpr int kFiles = 4;

QString ChildPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/convert_copy_child");
}

struct Child {
    bool killed = false; // the kill came before the run ended
    int exitCode = -1;
    qint64 elapsedMs = 0;
};

// One run into `dest`, killed after `killAfterMs` (never when negative), or as soon as
// `killWhen` holds.
Child RunChild(const QList<QByteArray> &sources, const QByteArray &dest, const QByteArray &temp,
               int killAfterMs, const std::function<bool()> &killWhen = {})
{
    QProcess p;
    QStringList args{QFile::decodeName(temp), QFile::decodeName(dest)};
    for (const QByteArray &s : sources)
        args << QFile::decodeName(s);
    QElapsedTimer timer;
    timer.start();
    p.start(ChildPath(), args);
    Child c;
    if (!p.waitForStarted())
        return c;
    if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) {
        ::kill(pid_t(p.processId()), SIGKILL);
        c.killed = true;
    }
    while (killWhen && p.state() != QProcess::NotRunning) {
        if (killWhen()) {
            ::kill(pid_t(p.processId()), SIGKILL);
            c.killed = true;
            break;
        }
        p.waitForFinished(2);
    }
    p.waitForFinished(300000);
    c.elapsedMs = timer.elapsed();
    c.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return c;
}

bool Hidden(const QByteArray &name)
{
    return name.startsWith('.');
}

// A pool's folder under `temp` holds a file: a conversion is under way.
bool ConvertingInPool(const QByteArray &temp)
{
    const QDir dir(QFile::decodeName(temp));
    for (const QString &pool : dir.entryList({QStringLiteral("listhauler-convert-*")}, QDir::Dirs)) {
        if (!QDir(dir.filePath(pool)).entryList(QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// The files under their names in `dest` (a run's own temporaries are hidden).
int VisibleFiles(const QByteArray &dest)
{
    return int(QDir(QFile::decodeName(dest)).entryList(QDir::Files).size());
}

} // namespace

class TestConvertKill : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_{QFile::decodeName(MountRoot())};
    QByteArray d_;
    QList<QByteArray> sources_;
    Snapshot reference_; // what a run that is not killed writes
    qint64 runMs_ = 0;
    QRandomGenerator random_{QRandomGenerator::global()->generate()};

    // After a kill: each visible file either the reference or (allowPartial) its start.
    QString CheckAfterKill(const QByteArray &dest, bool allowPartial)
    {
        int partial = 0;
        const Snapshot now = TakeSnapshot(dest);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (Hidden(it.key()))
                continue;
            if (!reference_.contains(it.key()))
                return QStringLiteral("a file that no run makes: ") + QFile::decodeName(it.key());
            if (it->digest == reference_.value(it.key()).digest)
                continue;
            if (!allowPartial || ++partial > 1 ||
                !IsPrefixOf(dest + '/' + it.key(), d_ + "/ref/" + it.key(), it->size))
                return QStringLiteral("a half-made file under its name: ") +
                       QFile::decodeName(it.key());
        }
        return {};
    }

    // After the next run: the folder is the reference, and no pool folder is left.
    QString CheckFinished(const QByteArray &dest, const QByteArray &temp)
    {
        const Snapshot now = TakeSnapshot(dest);
        if (now.keys() != reference_.keys())
            return QStringLiteral("entries: ") + QString::fromUtf8(now.keys().join(", "));
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (it->digest != reference_.value(it.key()).digest)
                return QStringLiteral("not complete: ") + QFile::decodeName(it.key());
        }
        const QStringList left =
            QDir(QFile::decodeName(temp)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            return QStringLiteral("temporaries left: ") + left.join(u", ");
        return {};
    }

    void Campaign(const QByteArray &dest, int kills, bool fat)
    {
        const QByteArray temp = d_ + (fat ? "/temp-fat" : "/temp-local");
        QDir().mkpath(QFile::decodeName(temp));
        int during = 0;
        for (int k = 0; k < kills; ++k) {
            // Every other kill at a moment the run surely is in: a conversion under way in the
            // pool's folder, or the writer at a file of the folder; the others at random.
            const int moment =
                k % 2 ? int(runMs_ / 10 + random_.bounded(int(qMax<qint64>(runMs_ * 8 / 10, 1))))
                      : -1;
            const bool converting = random_.bounded(2) == 0;
            const int before = VisibleFiles(dest);
            const auto atState = [&] {
                return converting ? ConvertingInPool(temp) : VisibleFiles(dest) > before;
            };
            const QString when = moment >= 0 ? QStringLiteral("at %1 ms").arg(moment)
                                 : converting ? QStringLiteral("while converting")
                                              : QStringLiteral("after a file was written");
            const Child killed =
                RunChild(sources_, dest, temp, moment, moment >= 0 ? std::function<bool()>() : atState);
            during += killed.killed;
            const QString afterKill = CheckAfterKill(dest, fat);
            QVERIFY2(afterKill.isEmpty(), qPrintable(QStringLiteral("kill ") + when + u": " + afterKill));
            const Child next = RunChild(sources_, dest, temp, -1);
            QCOMPARE(next.exitCode, 0);
            const QString finished = CheckFinished(dest, temp);
            QVERIFY2(finished.isEmpty(),
                     qPrintable(QStringLiteral("after a kill ") + when + u": " + finished));
            // Start the next round from an empty folder, or from some of the files.
            for (const QByteArray &name : reference_.keys()) {
                if (random_.bounded(2) == 0)
                    QFile::remove(QFile::decodeName(dest + '/' + name));
            }
        }
        QVERIFY2(during > 0, "no kill came while a run was going on");
    }

private slots:
    void initTestCase()
    {
        const QString missing = fixtures::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(QFile::exists(ChildPath()));
        QVERIFY(tmp_.isValid());
        d_ = QFile::encodeName(tmp_.path());
        SweepStaleMounts();
        QDir().mkpath(QFile::decodeName(d_ + "/src"));
        for (int i = 1; i <= kFiles; ++i) {
            const QByteArray path = d_ + "/src/track" + QByteArray::number(i) + ".flac";
            QVERIFY(fixtures::Tone(QFile::decodeName(path),
                                   {QStringLiteral("-c:a"), QStringLiteral("flac")}, 44100, 4 + i));
            sources_ << path;
        }
        // The reference, twice: the conversion gives the same bytes each time, so a file that
        // differs from it is one that was cut short.
        QDir().mkpath(QFile::decodeName(d_ + "/ref"));
        QDir().mkpath(QFile::decodeName(d_ + "/ref2"));
        const Child first = RunChild(sources_, d_ + "/ref", d_, -1);
        QCOMPARE(first.exitCode, 0);
        const Child second = RunChild(sources_, d_ + "/ref2", d_, -1);
        QCOMPARE(second.exitCode, 0);
        reference_ = TakeSnapshot(d_ + "/ref");
        QCOMPARE(reference_.size(), kFiles);
        const Snapshot again = TakeSnapshot(d_ + "/ref2");
        QCOMPARE(again.keys(), reference_.keys());
        for (const QByteArray &name : reference_.keys())
            QVERIFY2(again.value(name).digest == reference_.value(name).digest, name.constData());
        runMs_ = qMax<qint64>((first.elapsedMs + second.elapsedMs) / 2, 50);
    }

    void killOnLocalDisk()
    {
        const QByteArray dest = d_ + "/local";
        QDir().mkpath(QFile::decodeName(dest));
        Campaign(dest, kLocalKills, false);
    }

    void killOnFat()
    {
        const QString why = CannotMountFat();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString error;
        auto fat = Mount::Fat(d_ + "/fat.img", d_ + "/fat", 64 << 20, &error);
        QVERIFY2(fat, qPrintable(error));
        Campaign(fat->path(), kFatKills, true);
    }
};

QTEST_GUILESS_MAIN(TestConvertKill)
#include "tst_convert_kill.moc"
