// The conversion pipeline on real audio made by ffmpeg: which files each mode converts (judged
// by the codec inside), the names they get, what the engine writes (MP3s that the media library
// probes as such, copies byte for byte), the questions on a bad file, a cancel in the middle of
// a conversion, the look-ahead of the pool, and list order on FAT.
#include "ConvertTestUtil.h"
#include "tests/reliability/Harness.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

using namespace convtest;
using convert::ConvertChoice;
using convert::When;
using media::Codec;

// Registers the three enums with Qt's metatype system so that QTest::addColumn and QFETCH can
// carry When, Codec and Handling values in the data rows below; without it the data-driven tests
// would not build.
Q_DECLARE_METATYPE(convert::When)
Q_DECLARE_METATYPE(media::Codec)
Q_DECLARE_METATYPE(media::Handling)

// Cancels when told to, and notes how many reports had come when the engine first saw it.
class CancelOrder : public ScriptedObserver {
public:
    // Starts with GoOn as the scripted answer, so the only way this observer stops a copy is the
    // inherited cancelled flag that the base's cancelWhen hook drives.
    CancelOrder() : ScriptedObserver(GoOn) {}
    // -1 means the engine never polled after the cancel was raised. Otherwise it is the number of
    // progress reports recorded at the first poll that returned true, so progress[seenAt] onward
    // are exactly the reports made after the engine learnt of the cancel.
    qsizetype seenAt = -1;
    bool CancelRequested() override
    {
        // Only the first poll that sees the flag sets seenAt; later polls leave it, so it marks
        // the earliest moment the engine knew.
        if (cancelled && seenAt < 0)
            seenAt = progress.size();
        return cancelled;
    }
};

// Each test builds its own run folder under tmp_, which QTemporaryDir removes with the object. The
// fixtures in src_ and long_ are made once in initTestCase and only read afterwards.
class TestConvert : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QString src_;  // the mixed list's sources
    QString long_; // a few long files, for cancelling in the middle
    // Counts Fresh calls, so every test and every data row gets a run folder of its own and no
    // destination is ever shared.
    int runs_ = 0;

    // Goes through QFile::encodeName so that non-ASCII fixture names reach the engine as the byte
    // paths it takes.
    QByteArray Source(const char *name) const
    {
        return QFile::encodeName(src_ + u'/' + QLatin1String(name));
    }

    // Keeps MixedList's order, so report.files[i] in modes lines up with MixedList()[i].
    QList<QByteArray> MixedSources() const
    {
        QList<QByteArray> sources;
        for (const Fixture &f : MixedList())
            sources << Source(f.name);
        return sources;
    }

    // A fresh destination and a fresh folder for the pool's temporaries.
    void Fresh(QString *dest, QString *temp)
    {
        // Pre-increment makes the first call use run1. The third call, for example, yields
        // tmp/run3/dest and tmp/run3/temp.
        const QString run = tmp_.path() + QStringLiteral("/run%1").arg(++runs_);
        *dest = run + QStringLiteral("/dest");
        *temp = run + QStringLiteral("/temp");
        // mkpath also creates the runN parent, which badFile and fatListOrder then use as a place
        // beside dest.
        QDir().mkpath(*dest);
        QDir().mkpath(*temp);
    }

    // The default plays string is the same pair that defaults() expects from a default
    // ConvertChoice.
    static ConvertChoice Choice(When when, const QString &plays = QStringLiteral("mp3,wma"))
    {
        ConvertChoice c;
        c.when = when;
        // ParsePlays' result and message are ignored here, so callers must pass only lists that
        // words() shows are accepted.
        convert::ParsePlays(plays, c.plays, nullptr);
        return c;
    }

    // A written MP3: the media library's probe says MP3, about as long as the source.
    static QString CheckMp3(const QString &path, qint64 durationMs)
    {
        // Returns an empty string when the file passes and a message naming the path otherwise, so
        // callers can write QVERIFY2(bad.isEmpty(), ...).
        const media::ProbeResult r = media::Probe(QFile::encodeName(path));
        if (!r.ok)
            return path + QStringLiteral(": ") + r.error;
        if (r.codec != Codec::Mp3)
            return path + QStringLiteral(": not an MP3");
        // 100 ms of slack either way: for a 2000 ms source, 2080 passes and 2150 fails.
        if (qAbs(r.durationMs - durationMs) > 100)
            return path + QStringLiteral(": %1 ms instead of %2").arg(r.durationMs).arg(durationMs);
        return {};
    }

private slots:
    void initTestCase()
    {
        // A non-empty answer names the tools that are absent. QSKIP in initTestCase then skips
        // every test in the class.
        const QString missing = fixtures::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(tmp_.isValid());
        src_ = tmp_.path() + QStringLiteral("/src");
        long_ = tmp_.path() + QStringLiteral("/long");
        QDir().mkpath(src_);
        QDir().mkpath(long_);
        // Encodes each mixed fixture with its own ffmpeg arguments. The checks below expect these
        // tones to be about 2000 ms long.
        for (const Fixture &f : MixedList())
            QVERIFY2(MakeTone(src_ + u'/' + QLatin1String(f.name), f.encoding), f.name);
        // Ten minutes each: far longer than any machine takes to see a cancel, however many
        // cores convert them at once.
        QVERIFY(MakeTone(long_ + QStringLiteral("/long1.flac"), "-c:a flac", 600));
        // long2 and long3 are byte copies of long1 rather than fresh encodes, which saves two
        // ten-minute encodings.
        for (int i = 2; i <= 3; ++i)
            QVERIFY(QFile::copy(long_ + QStringLiteral("/long1.flac"),
                                long_ + QStringLiteral("/long%1.flac").arg(i)));
    }

    // Each row names which parser to call, the text to give it, whether it must accept the text,
    // and a piece of the message it must produce. Rows that parse expect no message.
    void words_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error"); // a part of it
        QTest::newRow("never") << "when"
                               << "never" << true << "";
        QTest::newRow("unsupported") << "when"
                                     << "unsupported" << true << "";
        QTest::newRow("ALL") << "when"
                             << "ALL" << true << "";
        QTest::newRow("bad when") << "when"
                                  << "sometimes" << false
                                  << "Неизвестный режим преобразования «sometimes»";
        QTest::newRow("every codec") << "plays"
                                     << "mp3,wma,aac,alac,flac,ogg,opus,wav" << true << "";
        QTest::newRow("m4a is aac") << "plays"
                                    << "m4a,mp3" << true << "";
        QTest::newRow("bad codec")
            << "plays"
            << "mp3,mp4" << false
            << "Неизвестный формат «mp4» в списке того, что играет устройство: допустимы mp3, "
               "wma, aac, m4a, alac, flac, ogg, opus и wav";
        QTest::newRow("file names") << "names"
                                    << "tags" << true << "";
        QTest::newRow("bad names") << "names"
                                   << "title" << false << "допустимы file и tags";
        QTest::newRow("no codec") << "plays"
                                  << "," << false << "Не указано ни одного формата";
        QTest::newRow("v0") << "quality"
                            << "v0" << true << "";
        QTest::newRow("128") << "quality"
                             << "128" << true << "";
        QTest::newRow("bad quality") << "quality"
                                     << "v9" << false << "Неизвестное качество MP3 «v9»";
    }

    // The outputs start from fixed values before parsing. Only plays is checked beyond ok; the
    // parsed when, names and quality values are not compared.
    void words()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        bool ok = false;
        if (kind == u"when") {
            When when = When::Never;
            ok = convert::ParseWhen(text, when, &why);
        } else if (kind == u"plays") {
            QList<Codec> plays;
            ok = convert::ParsePlays(text, plays, &why);
            // Each comma-separated word must give exactly one codec. "m4a,mp3" must give two, so
            // m4a is neither dropped nor doubled, and the eight words of "every codec" give eight.
            if (ok)
                QCOMPARE(plays.size(), text.split(u',').size());
        } else if (kind == u"names") {
            bool fromTags = false;
            ok = convert::ParseNames(text, fromTags, &why);
        } else {
            media::Quality q = media::Quality::V2;
            ok = convert::ParseQuality(text, q, &why);
        }
        // QTEST compares ok with the row's ok column. The next line then checks the message, which
        // also covers the failing rows.
        QTEST(ok, "ok");
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    // A ConvertChoice built with no arguments must convert nothing, list MP3 and WMA as played,
    // use V2 quality, and have the ID3v1 cp1251 and covers flags on.
    void defaults()
    {
        const ConvertChoice c;
        QCOMPARE(c.when, When::Never);
        QCOMPARE(c.plays, (QList<Codec>{Codec::Mp3, Codec::Wma}));
        QCOMPARE(c.media.quality, media::Quality::V2);
        QVERIFY(c.media.id3v1Cp1251);
        QVERIFY(c.media.covers);
    }

    // probed false stands for a file the probe could not read. The rows show Never converting
    // nothing and Unsupported converting whatever the plays list lacks. Unsupported also converts
    // anything that does not probe. All converts everything but MP3, a played WMA included.
    void decision_data()
    {
        QTest::addColumn<When>("when");
        QTest::addColumn<QString>("plays");
        QTest::addColumn<bool>("probed");
        QTest::addColumn<Codec>("codec");
        QTest::addColumn<bool>("convert");
        const QString plain = QStringLiteral("mp3,wma");
        QTest::newRow("never, FLAC") << When::Never << plain << true << Codec::Flac << false;
        QTest::newRow("never, not audio")
            << When::Never << plain << false << Codec::Unknown << false;
        QTest::newRow("unsupported, MP3")
            << When::Unsupported << plain << true << Codec::Mp3 << false;
        QTest::newRow("unsupported, WMA")
            << When::Unsupported << plain << true << Codec::Wma << false;
        QTest::newRow("unsupported, FLAC")
            << When::Unsupported << plain << true << Codec::Flac << true;
        QTest::newRow("unsupported, AAC played")
            << When::Unsupported << QStringLiteral("mp3,aac") << true << Codec::Aac << false;
        QTest::newRow("unsupported, ALAC is not AAC")
            << When::Unsupported << QStringLiteral("mp3,aac") << true << Codec::Alac << true;
        QTest::newRow("unsupported, other codec")
            << When::Unsupported << QStringLiteral("mp3,aac,flac,ogg,opus,wav,wma") << true
            << Codec::Other << true;
        QTest::newRow("unsupported, not audio")
            << When::Unsupported << plain << false << Codec::Unknown << true;
        QTest::newRow("all, MP3") << When::All << plain << true << Codec::Mp3 << false;
        QTest::newRow("all, WMA played") << When::All << plain << true << Codec::Wma << true;
        QTest::newRow("all, not audio") << When::All << plain << false << Codec::Unknown << true;
    }

    // Builds a ProbeResult by hand with only ok and codec set, so CheckConvert is tested without
    // any file on disk.
    void decision()
    {
        QFETCH(When, when);
        QFETCH(QString, plays);
        QFETCH(bool, probed);
        QFETCH(Codec, codec);
        media::ProbeResult probe;
        probe.ok = probed;
        probe.codec = codec;
        QTEST(convert::CheckConvert(Choice(when, plays), probe), "convert");
    }

    // The one keep-or-convert rule: an MP3 that is retagged or leveled keeps its frames
    // whatever the mode says of its codec, so the plan counts it as the conversion makes it.
    void handling_data()
    {
        // retag and level are the two media options that touch an MP3's tags or gain. The rows
        // show that either one turns an MP3 into Retag, even under Never or when MP3 is not
        // played. Leveling a FLAC under Never leaves it a Copy, and under All a non-MP3 is a
        // Convert whatever retag says.
        QTest::addColumn<When>("when");
        QTest::addColumn<QString>("plays");
        QTest::addColumn<bool>("retag");
        QTest::addColumn<bool>("level");
        QTest::addColumn<bool>("probed");
        QTest::addColumn<Codec>("codec");
        QTest::addColumn<media::Handling>("handling");
        using media::Handling;
        const QString wma = QStringLiteral("wma");
        QTest::newRow("MP3 not played, retagged")
            << When::Unsupported << wma << true << false << true << Codec::Mp3 << Handling::Retag;
        QTest::newRow("MP3 not played") << When::Unsupported << wma << false << false << true
                                        << Codec::Mp3 << Handling::Convert;
        QTest::newRow("MP3, never, leveled")
            << When::Never << wma << false << true << true << Codec::Mp3 << Handling::Retag;
        QTest::newRow("FLAC, never, leveled")
            << When::Never << wma << false << true << true << Codec::Flac << Handling::Copy;
        QTest::newRow("FLAC, all, retagged")
            << When::All << wma << true << false << true << Codec::Flac << Handling::Convert;
        QTest::newRow("not audio, all, retagged")
            << When::All << wma << true << false << false << Codec::Unknown << Handling::Convert;
    }

    // The level column is a bool mapped to Level::Track or Level::Off below; no other level is
    // tried.
    void handling()
    {
        QFETCH(When, when);
        QFETCH(QString, plays);
        QFETCH(bool, retag);
        QFETCH(bool, level);
        QFETCH(bool, probed);
        QFETCH(Codec, codec);
        ConvertChoice choice = Choice(when, plays);
        choice.media.retagMp3 = retag;
        choice.media.level = level ? media::Level::Track : media::Level::Off;
        media::ProbeResult probe;
        probe.ok = probed;
        probe.codec = codec;
        QTEST(convert::HandlingOf(choice, probe), "handling");
    }

    // A retagged MP3 the device does not list is planned as its frames kept: its own size
    // and the tags', not an encoding's.
    void retaggedMp3Planned()
    {
        // Only WMA is played, so without retagMp3 this MP3 would be a Convert under Unsupported;
        // retagging makes it a Retag instead.
        ConvertChoice choice = Choice(When::Unsupported, QStringLiteral("wma"));
        choice.media.retagMp3 = true;
        const convert::ConvertPlan plan = convert::PlanConversion({Source("c.mp3")}, {}, choice);
        // The retagged MP3 still counts in converted and is marked made, because a new file is
        // written for it.
        QCOMPARE(plan.converted, 1);
        QVERIFY(plan.made[0].made);
        // The estimate is the source's own byte size plus EstimateMp3Size for zero milliseconds of
        // audio. No encoded length is counted for frames that are kept.
        QCOMPARE(plan.made[0].sizeEstimate, QFileInfo(QFile::decodeName(Source("c.mp3"))).size() +
                                                convert::EstimateMp3Size(0, choice.media.quality));
    }

    // The rows show that only the last extension is replaced ("a.b.m4a" gives "a.b.mp3"). A name
    // with no extension gets ".mp3" appended, and a single leading dot does not count as an
    // extension.
    void mp3Name_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("mp3");
        QTest::newRow("flac") << QByteArray("song.flac") << QByteArray("song.mp3");
        QTest::newRow("numbered") << QByteArray("01 - song.flac") << QByteArray("01 - song.mp3");
        QTest::newRow("two dots") << QByteArray("a.b.m4a") << QByteArray("a.b.mp3");
        QTest::newRow("no extension") << QByteArray("track") << QByteArray("track.mp3");
        QTest::newRow("leading dot") << QByteArray(".hidden") << QByteArray(".hidden.mp3");
        QTest::newRow("Cyrillic") << QByteArray("Песня.wav") << QByteArray("Песня.mp3");
    }

    void mp3Name()
    {
        QFETCH(QByteArray, name);
        QTEST(convert::Mp3Name(name), "mp3");
    }

    // The mixed list through the engine and the pool: what each mode converts, the names in
    // the folder, MP3s that probe as such, and copies byte for byte of the rest.
    void modes_data()
    {
        QTest::addColumn<When>("when");
        QTest::addColumn<QString>("plays");
        QTest::addColumn<QStringList>("converted"); // the sources that become MP3s
        QTest::newRow("never") << When::Never << QStringLiteral("mp3,wma") << QStringList{};
        QTest::newRow("unsupported, a plain stereo")
            << When::Unsupported << QStringLiteral("mp3,wma")
            << QStringList{"a.flac", "b.ogg", "d.m4a", "e.m4a", "f.wav", "aac.mp3"};
        QTest::newRow("unsupported, a stereo that plays AAC and FLAC")
            << When::Unsupported << QStringLiteral("mp3,aac,flac")
            << QStringList{"b.ogg", "e.m4a", "f.wav"};
        QTest::newRow("all") << When::All << QStringLiteral("mp3,wma,aac,flac,ogg,opus,wav")
                             << QStringList{"a.flac", "b.ogg", "d.m4a",
                                            "e.m4a",  "f.wav", "aac.mp3"};
    }

    // RunConvertedCopy plans, starts the pool and copies in one call, returning the plan, the
    // report and the pool for the checks that follow.
    void modes()
    {
        QFETCH(When, when);
        QFETCH(QString, plays);
        QFETCH(QStringList, converted);
        QString dest, temp;
        Fresh(&dest, &temp);
        ScriptedObserver observer(ScriptedObserver::GoOn);
        // d.m4a and e.m4a both become d.mp3 and e.mp3; no clash is expected anywhere.
        const ConvertedCopy run = RunConvertedCopy(MixedSources(), QFile::encodeName(dest),
                                                   observer, Choice(when, plays), {}, temp);
        QCOMPARE(run.report.result, CopyResult::Ok);
        QVERIFY(observer.errors.isEmpty());
        QVERIFY(observer.clashes.isEmpty());
        // The plan's count of converted files must equal the row's list, so the planning and the
        // engine agree.
        QCOMPARE(run.plan.converted, converted.size());
        QStringList expected;
        for (int i = 0; i < MixedList().size(); ++i) {
            const QString name = QLatin1String(MixedList()[i].name);
            // Indexing report.files by i relies on the report keeping the source order of
            // MixedSources.
            const FileOutcome &out = run.report.files[i];
            QCOMPARE(out.result, FileResult::Copied);
            const QString target = QFile::decodeName(out.target);
            if (converted.contains(name)) {
                // The expected target is Mp3Name applied to the fixture's name, the same rule
                // mp3Name tests.
                const QString mp3 = QFile::decodeName(convert::Mp3Name(QFile::encodeName(name)));
                QCOMPARE(target, dest + u'/' + mp3);
                const QString bad = CheckMp3(target, 2000);
                QVERIFY2(bad.isEmpty(), qPrintable(bad));
                // For a converted file the outcome carries the audio length, about 2000 ms here;
                // byte copies report -1, as checked below.
                QVERIFY2(qAbs(out.durationMs - 2000) <= 100,
                         qPrintable(QString::number(out.durationMs)));
                expected << mp3;
            } else {
                QCOMPARE(target, dest + u'/' + name);
                QCOMPARE(fixtures::Read(target), fixtures::Read(src_ + u'/' + name));
                QCOMPARE(out.durationMs, qint64(-1));
                expected << name;
            }
        }
        // Sorted so the comparison does not depend on the order the engine wrote the files.
        expected.sort();
        QCOMPARE(AllEntries(dest), expected);
        // The pool's temporaries live under temp; once the copy ends no entry may remain there.
        QVERIFY(AllEntries(temp).isEmpty()); // the pool's folder is gone
    }

    // The caller's names (numbered ones) keep their stem and take .mp3.
    void callerNames()
    {
        // Caller names keep their stem and take .mp3 when the file is converted. "03 - track" has
        // no extension and gets one appended. "02 - c.mp3" is an MP3, which All leaves
        // unconverted, so it must match the source byte for byte.
        QString dest, temp;
        Fresh(&dest, &temp);
        CopyOptions options;
        options.targetNames = {"01 - a.flac", "02 - c.mp3", "03 - track"};
        ScriptedObserver observer(ScriptedObserver::GoOn);
        const ConvertedCopy run =
            RunConvertedCopy({Source("a.flac"), Source("c.mp3"), Source("f.wav")},
                             QFile::encodeName(dest), observer, Choice(When::All), options, temp);
        QCOMPARE(run.report.result, CopyResult::Ok);
        QCOMPARE(AllEntries(dest), (QStringList{"01 - a.mp3", "02 - c.mp3", "03 - track.mp3"}));
        QCOMPARE(fixtures::Read(dest + QStringLiteral("/02 - c.mp3")),
                 fixtures::Read(src_ + QStringLiteral("/c.mp3")));
        QVERIFY(CheckMp3(dest + QStringLiteral("/03 - track.mp3"), 2000).isEmpty());
    }

    // A file that is no audio in the middle of the list: asked about as a conversion failure
    // naming it; skip goes on with the others, retry converts it again (here after the user
    // put a real file there), cancel stops with what was written before it.
    void badFile_data()
    {
        // written lists the MP3 names expected in dest. Skip and SkipAll end alike because only
        // one question is ever asked. Cancel keeps only a.mp3, the file before the bad one.
        QTest::addColumn<ErrorAnswer>("answer");
        QTest::addColumn<bool>("repairFirst");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<CopyResult>("result");
        // All three outputs, used by the Retry row, where the repaired file converts on the second
        // try.
        const QStringList all{"a.mp3", "bad.mp3", "f.mp3"};
        QTest::newRow("skip") << ErrorAnswer::Skip << false << QStringList{"a.mp3", "f.mp3"}
                              << CopyResult::FilesFailed;
        QTest::newRow("skip all") << ErrorAnswer::SkipAll << false << QStringList{"a.mp3", "f.mp3"}
                                  << CopyResult::FilesFailed;
        QTest::newRow("retry, repaired") << ErrorAnswer::Retry << true << all << CopyResult::Ok;
        QTest::newRow("cancel") << ErrorAnswer::Cancel << false << QStringList{"a.mp3"}
                                << CopyResult::Cancelled;
    }

    // The bad file sits in the run folder beside dest, not inside it, so it never appears in
    // AllEntries(dest). It is filled with 100000 copies of one byte, which is no audio.
    void badFile()
    {
        QFETCH(ErrorAnswer, answer);
        QFETCH(bool, repairFirst);
        QFETCH(QStringList, written);
        QString dest, temp;
        Fresh(&dest, &temp);
        const QString bad = QFileInfo(dest).path() + QStringLiteral("/bad.flac");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, '\x5a'));
        f.close();
        // onError runs when the question is asked. In the repair row it overwrites bad.flac with a
        // real FLAC before Retry makes the engine try again.
        ScriptedObserver observer(ScriptedObserver::GoOn);
        observer.errorAnswers = {answer};
        if (repairFirst)
            observer.onError = [&] { QVERIFY(MakeTone(bad, "-c:a flac")); };
        const ConvertedCopy run =
            RunConvertedCopy({Source("a.flac"), QFile::encodeName(bad), Source("f.wav")},
                             QFile::encodeName(dest), observer, Choice(When::All), {}, temp);
        // QTEST compares the engine's result with the row's result column.
        QTEST(run.report.result, "result");
        // Exactly one question in every row: in the Retry row the second attempt succeeds, so no
        // further question is asked.
        QCOMPARE(observer.errors.size(), 1);
        QCOMPARE(observer.errors[0].file, QFile::encodeName(bad));
        const QString text = observer.errors[0].text;
        // The message must begin with the fixed conversion-failure prefix and the source path in
        // guillemets. Any detail after the colon is not checked.
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось преобразовать файл «") + bad +
                                 QStringLiteral("»: ")),
                 qPrintable(text));
        QStringList sorted = written;
        sorted.sort();
        QCOMPARE(AllEntries(dest), sorted);
        // Every written file, the repaired bad.mp3 included, must probe as an MP3 of about two
        // seconds.
        for (const QString &name : written) {
            const QString e = CheckMp3(dest + u'/' + name, 2000);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
        // Only the rows that skip without repairing end with a Failed outcome, whose reason must
        // equal the question's text. The cancel row's outcome for the bad file is not checked.
        if (!repairFirst && answer != ErrorAnswer::Cancel) {
            QCOMPARE(run.report.files[1].result, FileResult::Failed);
            QCOMPARE(run.report.files[1].reason, text);
        }
        // Whatever the answer, the pool's folder must be emptied.
        QVERIFY(AllEntries(temp).isEmpty());
    }

    // A converted file is never taken for identical by the size and time of its source: a file
    // under its name is a clash, unless the name is the program's own or the copy is the
    // caller's (which is then kept as it is, with nothing converted).
    void existingName_data()
    {
        // how picks the setup: plain is an unrelated file, own marks the name as the program's
        // own, and have lists the file as the caller's copy. asked says whether a clash question
        // must come.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<FileResult>("result");
        QTest::newRow("a clash, skipped") << "plain" << true << false << FileResult::Skipped;
        QTest::newRow("own name") << "own" << false << true << FileResult::Copied;
        QTest::newRow("the caller's copy") << "have" << false << false << FileResult::Identical;
    }

    // a.mp3 holds the FLAC's bytes with the FLAC's times, the exact case a size-and-time
    // comparison would call identical.
    void existingName()
    {
        QFETCH(QString, how);
        QFETCH(bool, replaced);
        QString dest, temp;
        Fresh(&dest, &temp);
        // Of the source's size and time, which a plain copy would take for identical.
        const QString there = dest + QStringLiteral("/a.mp3");
        QVERIFY(QFile::copy(src_ + QStringLiteral("/a.flac"), there));
        // The source's access and modification times are copied onto the target. Flag 0 makes
        // utimensat follow a symlink rather than change the link itself.
        struct stat st {};
        QVERIFY(::stat(Source("a.flac").constData(), &st) == 0);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(there).constData(), times, 0) == 0);
        const QByteArray before = fixtures::Read(there);
        CopyOptions options;
        // With the name listed as own, the file is replaced without a question, and the replaced
        // file must then probe as an MP3.
        if (how == u"own")
            options.own = {"a.mp3"};
        // The FolderCopy is built from the file's stat as it is now. With it, the engine reports
        // Identical and leaves the bytes untouched, converting nothing.
        if (how == u"have") {
            FileStat fs;
            QCOMPARE(StatPath(QFile::encodeName(there), fs), 0);
            options.have = {FolderCopy{"a.mp3", fs}};
        }
        ScriptedObserver observer(ScriptedObserver::GoOn);
        const ConvertedCopy run = RunConvertedCopy({Source("a.flac")}, QFile::encodeName(dest),
                                                   observer, Choice(When::All), options, temp);
        QCOMPARE(run.report.result, CopyResult::Ok);
        // asked is checked through the observer's recorded clashes, so the plain row must have
        // produced a question.
        QTEST(!observer.clashes.isEmpty(), "asked");
        QTEST(run.report.files[0].result, "result");
        if (replaced)
            QVERIFY(CheckMp3(there, 2000).isEmpty());
        else
            QCOMPARE(fixtures::Read(there), before);
        // Every row ends with only a.mp3 in dest: no second name and no leftover temporary.
        QCOMPARE(AllEntries(dest), QStringList{"a.mp3"});
    }

    // A cancel while a file is being converted acts within a moment: nothing half-made under a
    // name, no temporary in the folder, the pool's folder gone.
    void cancelDuringConversion_data()
    {
        // Zero is the "one per core" row; the other rows fix one or three conversions running at
        // once.
        QTest::addColumn<int>("threads");
        QTest::newRow("one conversion at a time") << 1;
        QTest::newRow("three at once") << 3;
        QTest::newRow("one per core") << 0;
    }

    // A cancel while the first of three long files converts: the copy ends cancelled, and by
    // the order of events rather than a clock: once the engine has seen the cancel nothing
    // more is reported, no conversion got to its end, nothing is under a name and the pool's
    // folder is gone.
    void cancelDuringConversion()
    {
        // The plan and pool are built by hand, not through RunConvertedCopy, so that the pool
        // pointer exists while the copy runs and can be examined after it.
        QFETCH(int, threads);
        QString dest, temp;
        Fresh(&dest, &temp);
        QList<QByteArray> sources;
        for (int i = 1; i <= 3; ++i)
            sources << QFile::encodeName(long_ + QStringLiteral("/long%1.flac").arg(i));
        CancelOrder observer;
        QString poolFolder;
        std::shared_ptr<convert::ConverterPool> pool;
        // The pool's folder is captured on the first report after the pool exists, because after
        // the cancel TempPath is empty and the folder is gone. The hook raises the cancel once a
        // report shows a file being made with some audio already done, which is mid-conversion.
        observer.cancelWhen = [&](const CopyProgress &p) {
            if (pool && poolFolder.isEmpty())
                poolFolder = pool->TempPath();
            return p.making && p.audioMsDone > 0;
        };
        const convert::ConvertPlan plan = convert::PlanConversion(sources, {}, Choice(When::All));
        CopyOptions options;
        // Reports every 10 ms, so several come while the first long file converts.
        options.progressIntervalMs = 10;
        pool = convert::UsePlan(plan, Choice(When::All),
                                convert::PoolLimits{threads, 0, 256 << 20, temp}, options);
        const CopyReport report = CopyFiles(sources, QFile::encodeName(dest), observer, options);
        QCOMPARE(report.result, CopyResult::Cancelled);
        // Proves the engine polled at least once after the cancel was raised.
        QVERIFY(observer.seenAt >= 0);
        // Checks only the reports from seenAt onward: none of them may be a Copying report.
        for (qsizetype i = observer.seenAt; i < observer.progress.size(); ++i)
            QVERIFY2(observer.progress[i].phase != CopyProgress::Copying, "copying after a cancel");
        for (int i = 0; i < sources.size(); ++i) {
            // Each file's converted audio must stay more than a second short of its planned
            // length. For these 600 s files that means below about 599000 ms, so no conversion
            // reached its end.
            QVERIFY2(pool->AudioMsDone(i) < plan.made[i].durationMs - 1000,
                     qPrintable(QStringLiteral("%1: %2 ms").arg(i).arg(pool->AudioMsDone(i))));
        }
        // The captured folder must have existed and must now be removed, and the pool must no
        // longer report a path.
        QVERIFY(!poolFolder.isEmpty());
        QVERIFY(!QFileInfo::exists(poolFolder));
        QVERIFY(AllEntries(temp).isEmpty());
        QVERIFY(pool->TempPath().isEmpty());
        QCOMPARE(AllEntries(dest), QStringList{});
        // Every file, the one that was converting included, ends NotCopied.
        for (const FileOutcome &out : report.files)
            QCOMPARE(out.result, FileResult::NotCopied);
    }

    // One long conversion: the work done grows while it converts, before anything is written,
    // the named file is the one converting, and the last report is the whole.
    void progressDuringLongConversion()
    {
        // Tracks the work done in thousandths while the file is being made. For example, 150 of
        // 1000 gives 150. Repeats in a row are dropped, so making counts distinct steps.
        QString dest, temp;
        Fresh(&dest, &temp);
        const QList<QByteArray> sources{QFile::encodeName(long_ + QStringLiteral("/long1.flac"))};
        ScriptedObserver observer(ScriptedObserver::GoOn);
        CopyOptions options;
        options.progressIntervalMs = 10;
        const ConvertedCopy run = RunConvertedCopy(sources, QFile::encodeName(dest), observer,
                                                   Choice(When::All), options, temp);
        QCOMPARE(run.report.result, CopyResult::Ok);
        QList<qint64> making;
        bool written = false;
        for (const CopyProgress &p : std::as_const(observer.progress)) {
            if (p.phase != CopyProgress::Copying)
                continue;
            QVERIFY(p.workDone <= p.workTotal);
            if (p.making) {
                // Once a report shows bytes written and the file is no longer being made, no
                // further making report may appear.
                QVERIFY2(!written, "converting again after the file was written");
                QCOMPARE(p.file, sources[0]);
                // While converting, nothing has been written to the destination yet.
                QCOMPARE(p.bytesDone, 0);
                const qint64 permille = p.workDone * 1000 / p.workTotal;
                if (making.isEmpty() || making.last() != permille)
                    making << permille;
            } else if (p.bytesDone > 0) {
                written = true;
            }
        }
        // At least three distinct steps show the progress grew during the conversion, not just at
        // its start and end. The sorted check forbids going backwards.
        QVERIFY2(making.size() >= 3, qPrintable(QString::number(making.size())));
        QVERIFY(std::is_sorted(making.cbegin(), making.cend()));
        QVERIFY(making.last() > 0);
        // The very last report may belong to a later phase. In that case the one before it is
        // taken, which assumes at most one trailing non-Copying report.
        const CopyProgress &last = observer.progress.last().phase == CopyProgress::Copying
                                       ? observer.progress.last()
                                       : observer.progress[observer.progress.size() - 2];
        QCOMPARE(last.workDone, last.workTotal);
        QCOMPARE(last.audioMsDone, last.audioMsTotal);
        QCOMPARE(AllEntries(dest), QStringList{QStringLiteral("long1.mp3")});
    }

    // The audio's progress: the total is the list's length, done never passes it and ends there.
    void audioProgress()
    {
        // A 1 ms interval makes as many reports as the engine allows, so the bound on done is
        // tested at many points.
        QString dest, temp;
        Fresh(&dest, &temp);
        ScriptedObserver observer(ScriptedObserver::GoOn);
        CopyOptions options;
        options.progressIntervalMs = 1;
        const ConvertedCopy run = RunConvertedCopy(MixedSources(), QFile::encodeName(dest),
                                                   observer, Choice(When::All), options, temp);
        QCOMPARE(run.report.result, CopyResult::Ok);
        qint64 total = 0, last = 0;
        for (const CopyProgress &p : observer.progress) {
            if (p.phase != CopyProgress::Copying)
                continue;
            // The total is the largest audioMsTotal seen across the Copying reports; done is
            // checked against each report's own total.
            total = qMax(total, p.audioMsTotal);
            QVERIFY(p.audioMsDone <= p.audioMsTotal);
            last = p.audioMsDone;
        }
        // Six of the mixed files are converted under All, at about 2000 ms each: 12000 ms, with 60
        // ms of slack per file, so 11640 to 12360.
        QVERIFY2(qAbs(total - 6 * 2000) <= 6 * 60, qPrintable(QString::number(total)));
        QVERIFY(last > 0);
        // The pool's overall AudioMsDone, with no index, must reach the total within the same
        // slack.
        QVERIFY(run.pool->AudioMsDone() >= total - 6 * 60);
    }

    // The pool runs no further ahead of the writer than it was told.
    void lookAheadBounded()
    {
        // The cancelWhen hook never cancels; it is used as a probe on every report. It records the
        // most entries ever seen at once in the pool's folder.
        QString dest, temp;
        Fresh(&dest, &temp);
        ScriptedObserver observer(ScriptedObserver::GoOn);
        std::shared_ptr<convert::ConverterPool> pool;
        qsizetype most = 0;
        observer.cancelWhen = [&](const CopyProgress &) {
            if (pool && !pool->TempPath().isEmpty())
                most = qMax(most, AllEntries(pool->TempPath()).size());
            return false;
        };
        QList<QByteArray> sources;
        // Four copies of the mixed list. The numbered targetNames keep the repeated sources from
        // sharing a name, and the plan is given the same names as the engine.
        for (int i = 0; i < 4; ++i)
            sources << MixedSources();
        CopyOptions options;
        options.progressIntervalMs = 1;
        for (int i = 0; i < sources.size(); ++i)
            options.targetNames << QByteArray::number(i) + ".x";
        const convert::ConvertPlan plan =
            convert::PlanConversion(sources, options.targetNames, Choice(When::All));
        pool = convert::UsePlan(plan, Choice(When::All),
                                convert::PoolLimits{2, 2, qint64(1) << 30, temp}, options);
        const CopyReport report = CopyFiles(sources, QFile::encodeName(dest), observer, options);
        QCOMPARE(report.result, CopyResult::Ok);
        QVERIFY(most >= 1);
        QVERIFY2(most <= 2, qPrintable(QString::number(most)));
        // One entry in dest per source shows that every file, converted or copied, reached its
        // numbered name.
        QCOMPARE(AllEntries(dest).size(), sources.size());
    }

    // On FAT the folder lists the files in the list's order, converted and copied alike.
    void fatListOrder()
    {
        // A non-empty reason means FAT cannot be mounted on this machine, so the test is skipped.
        const QString why = rel::CannotMountFat();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString dest, temp;
        Fresh(&dest, &temp);
        QString error;
        const QByteArray run = QFile::encodeName(QFileInfo(dest).path());
        // A 32 MiB FAT image is mounted inside the run folder. The mount ends with the fat object
        // at the end of the test.
        auto fat = rel::Mount::Fat(run + "/fat.img", run + "/fat", 32 << 20, &error);
        QVERIFY2(fat, qPrintable(error));
        // The order is deliberately not alphabetical, so a listing in this order can only come
        // from the list order.
        const QList<QByteArray> order{"f.wav", "c.mp3", "e.m4a", "a.flac", "b.ogg", "d.m4a"};
        QList<QByteArray> sources;
        for (const QByteArray &name : order)
            sources << Source(name.constData());
        ScriptedObserver observer(ScriptedObserver::GoOn);
        const ConvertedCopy copy =
            RunConvertedCopy(sources, fat->path(), observer, Choice(When::All), {}, temp);
        QCOMPARE(copy.report.result, CopyResult::Ok);
        // DirectoryOrder returns the entries as the file system lists them, including the dot
        // entries, which are removed before the compare.
        QList<QByteArray> listed = rel::DirectoryOrder(fat->path());
        listed.removeAll(".");
        listed.removeAll("..");
        QCOMPARE(listed, (QList<QByteArray>{"f.mp3", "c.mp3", "e.mp3", "a.mp3", "b.mp3", "d.mp3"}));
        for (const QByteArray &name : listed) {
            // c.mp3 is a byte copy of an MP3, not a conversion, so only the other five are probed.
            if (name != "c.mp3") {
                const QString e = CheckMp3(QFile::decodeName(fat->path() + '/' + name), 2000);
                QVERIFY2(e.isEmpty(), qPrintable(e));
            }
        }
    }
};

// QCoreApplication is enough because no GUI is used. The moc include is needed because TestConvert
// is declared with Q_OBJECT inside this .cpp.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
