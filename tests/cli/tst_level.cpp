// Even loudness through the built listhauler-cli, checked by FFmpeg's own ebur128 meter (not the
// program's libebur128): tracks made at about -30, -20 and -10 LUFS and one with a peak at
// 0 dBFS, leveled by track and by album; the ReplayGain tags and the folder's record used
// instead of measuring; an MP3 leveled without a second encoding.
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// aevalsrc expressions: a 440 Hz tone on both channels is about -30, -20 or -10 LUFS.
const QString kQuiet = QStringLiteral("sin(2*PI*440*t)*0.0344");
const QString kMiddle = QStringLiteral("sin(2*PI*440*t)*0.1089");
const QString kLoud = QStringLiteral("sin(2*PI*440*t)*0.3443");
const QString kPeaky = QStringLiteral("sin(2*PI*440*t)*0.05+0.94*between(t,2,2.002)");

using Run = CliRun;

} // namespace

class TestLevel : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString Path(const QString &name) const { return dir_.filePath(name); }

    bool Make(const QString &name, const QString &expression, const QStringList &more = {})
    {
        return fixtures::Waveform(Path(name), expression, more);
    }

    // A playlist of `files` and a copy of it into `out` with `options`.
    Run Copy(const QStringList &files, const QString &out, const QStringList &options)
    {
        return CopyListed(files, Path(out + QStringLiteral(".m3u")), Path(out),
                          QStringList{QStringLiteral("--convert=all")} + options, 120000);
    }

    fixtures::R128 Measured(const QString &file) const { return fixtures::MeasureR128(Path(file)); }

    static QString Figures(const fixtures::R128 &r)
    {
        return QStringLiteral("%1 LUFS, %2 dBTP").arg(r.lufs).arg(r.peakDb);
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
        const QStringList album{QStringLiteral("-metadata"), QStringLiteral("album=Дорога"),
                                QStringLiteral("-metadata"), QStringLiteral("album_artist=Кино")};
        QVERIFY(Make(QStringLiteral("quiet.flac"), kQuiet, album));
        QVERIFY(Make(QStringLiteral("middle.flac"), kMiddle, album));
        QVERIFY(Make(QStringLiteral("loud.flac"), kLoud, album));
        QVERIFY(Make(QStringLiteral("peaky.flac"), kPeaky));
        QVERIFY(qAbs(Measured(QStringLiteral("quiet.flac")).lufs + 30) < 0.5);
        QVERIFY(qAbs(Measured(QStringLiteral("middle.flac")).lufs + 20) < 0.5);
        QVERIFY(qAbs(Measured(QStringLiteral("loud.flac")).lufs + 10) < 0.5);
        QVERIFY(Measured(QStringLiteral("peaky.flac")).peakDb > -0.2);
    }

    // Each track at the target within 1 LU, every true peak at most -1 dBTP; the one whose
    // peak would pass gets less gain, as loud as its peak allows.
    void byTrack()
    {
        const QStringList files{
            Path(QStringLiteral("quiet.flac")), Path(QStringLiteral("middle.flac")),
            Path(QStringLiteral("loud.flac")), Path(QStringLiteral("peaky.flac"))};
        const Run run = Copy(files, QStringLiteral("track"), {QStringLiteral("--level=track")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        for (const QString &name : QStringList{QStringLiteral("quiet"), QStringLiteral("middle"),
                                               QStringLiteral("loud"), QStringLiteral("peaky")}) {
            const fixtures::R128 r = Measured(QStringLiteral("track/%1.mp3").arg(name));
            qInfo("%s: %s", qPrintable(name), qPrintable(Figures(r)));
            QVERIFY2(r.peakDb <= -1, qPrintable(name + u": " + Figures(r)));
            if (name == u"peaky")
                QVERIFY2(r.lufs < -20 && r.peakDb > -3.5, qPrintable(Figures(r)));
            else
                QVERIFY2(qAbs(r.lufs + 16) <= 1, qPrintable(name + u": " + Figures(r)));
        }
        // The loudness of each source is in the record: another quality makes the files again
        // from the record's measure. The record is made to say the middle track is 10 dB
        // quieter than it is, and its new MP3 is 10 dB louder than the target: nothing measured.
        QFile record(Path(QStringLiteral("track/.listhauler")));
        QVERIFY(record.open(QIODevice::ReadOnly));
        QByteArray text = record.readAll();
        record.close();
        const qsizetype line = text.indexOf("file\tmiddle.mp3");
        QVERIFY(line >= 0);
        const qsizetype end = text.indexOf('\n', line);
        QList<QByteArray> fields = text.mid(line, end - line).split('\t');
        // The measure is the line's last field, after the source's identity.
        QCOMPARE(fields.size(), 12);
        QList<QByteArray> measure = fields[11].split(' ');
        QVERIFY(qAbs(measure[0].toDouble() + 20) < 0.5);
        measure[0] = QByteArray::number(measure[0].toDouble() - 10, 'f', 2);
        fields[11] = measure.join(' ');
        text.replace(line, end - line, fields.join('\t'));
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(text);
        record.close();
        const Run again = Copy(files, QStringLiteral("track"),
                               {QStringLiteral("--level=track"), QStringLiteral("--quality=320")});
        QVERIFY2(again.exitCode == 0, again.err.constData());
        const fixtures::R128 told = Measured(QStringLiteral("track/middle.mp3"));
        QVERIFY2(qAbs(told.lufs + 6) <= 1, qPrintable(Figures(told)));
        QVERIFY(qAbs(Measured(QStringLiteral("track/loud.mp3")).lufs + 16) <= 1);
        // The same settings again: every file is kept.
        const Run kept = Copy(files, QStringLiteral("track"),
                              {QStringLiteral("--level=track"), QStringLiteral("--quality=320")});
        QVERIFY2(kept.out.contains("Скопировано: 0, уже были: 4"), kept.out.constData());
    }

    // One album: the differences between its tracks kept within 0.5 LU, the album as a whole
    // (measured as one by FFmpeg) at the target.
    void byAlbum()
    {
        const QStringList names{QStringLiteral("quiet"), QStringLiteral("middle"),
                                QStringLiteral("loud")};
        QStringList files;
        for (const QString &n : names)
            files << Path(n + u".flac");
        const Run run = Copy(files, QStringLiteral("album"),
                             {QStringLiteral("--level=album"), QStringLiteral("--loudness=-14")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QList<double> before, after;
        QStringList copies;
        for (const QString &n : names) {
            before << Measured(n + u".flac").lufs;
            const fixtures::R128 r = Measured(QStringLiteral("album/%1.mp3").arg(n));
            qInfo("%s: %s", qPrintable(n), qPrintable(Figures(r)));
            QVERIFY(r.peakDb <= -1);
            after << r.lufs;
            copies << Path(QStringLiteral("album/%1.mp3").arg(n));
        }
        for (int i = 1; i < names.size(); ++i)
            QVERIFY2(qAbs((after[i] - after[0]) - (before[i] - before[0])) <= 0.5,
                     qPrintable(QStringLiteral("%1 against %2")
                                    .arg(after[i] - after[0])
                                    .arg(before[i] - before[0])));
        // The album as a whole as EBU R128 measures a programme: its tracks played one after
        // another, gated together.
        const double album = fixtures::MeasureJoinedR128(copies).lufs;
        QVERIFY2(qAbs(album + 14) <= 1, qPrintable(QString::number(album)));
    }

    // Sane ReplayGain 2 tags are believed: a track that says it is -24 LUFS (it is -20) ends
    // 8 dB louder than the target would have it... at -12. A tag that is not sane is measured.
    void replayGainTags()
    {
        QVERIFY(
            Make(QStringLiteral("tagged.flac"), kMiddle,
                 {QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=+6.00 dB"),
                  QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.150000")}));
        QVERIFY(Make(QStringLiteral("insane.flac"), kMiddle,
                     {QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=+90 dB"),
                      QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.15")}));
        const Run run =
            Copy({Path(QStringLiteral("tagged.flac")), Path(QStringLiteral("insane.flac"))},
                 QStringLiteral("rg"), {QStringLiteral("--level=track")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const fixtures::R128 tagged = Measured(QStringLiteral("rg/tagged.mp3"));
        QVERIFY2(qAbs(tagged.lufs + 12) <= 1, qPrintable(Figures(tagged)));
        const fixtures::R128 insane = Measured(QStringLiteral("rg/insane.mp3"));
        QVERIFY2(qAbs(insane.lufs + 16) <= 1, qPrintable(Figures(insane)));
    }

    // An MP3 copied as it is is leveled by its frames' global gain: at the target within the
    // step's 0.75 dB and the meter's 1 LU, its tags as they were; one already at the target
    // (0 steps) stays byte for byte.
    void mp3WithoutEncoding()
    {
        QVERIFY(Make(QStringLiteral("quiet.mp3"), kQuiet,
                     {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                      QStringLiteral("-metadata"), QStringLiteral("title=Тихо")}));
        QVERIFY(Make(QStringLiteral("right.mp3"), QStringLiteral("sin(2*PI*440*t)*0.1726"),
                     {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}));
        const Run run = Copy({Path(QStringLiteral("quiet.mp3")), Path(QStringLiteral("right.mp3"))},
                             QStringLiteral("mp3"), {QStringLiteral("--level=track")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const fixtures::R128 r = Measured(QStringLiteral("mp3/quiet.mp3"));
        QVERIFY2(qAbs(r.lufs + 16) <= 1.75, qPrintable(Figures(r)));
        const QByteArray source = fixtures::Read(Path(QStringLiteral("quiet.mp3")));
        const QByteArray leveled = fixtures::Read(Path(QStringLiteral("mp3/quiet.mp3")));
        const qsizetype tag = fixtures::Id3v2Size(source);
        QCOMPARE(leveled.left(tag), source.left(tag));
        QCOMPARE(leveled.size(), source.size());
        QVERIFY(leveled != source);
        QCOMPARE(fixtures::Read(Path(QStringLiteral("mp3/right.mp3"))),
                 fixtures::Read(Path(QStringLiteral("right.mp3"))));
    }

    void wrongValues_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("why");
        QTest::newRow("level") << QStringLiteral("--level=loud")
                               << QStringLiteral("--level: Неизвестный способ выравнивать "
                                                 "громкость «loud»: допустимы off, track и album");
        QTest::newRow("too quiet") << QStringLiteral("--loudness=-30")
                                   << QStringLiteral("--loudness: Громкость «-30» вне допустимого: "
                                                     "от -23 до -10 LUFS");
        QTest::newRow("not a number")
            << QStringLiteral("--loudness=громко") << QStringLiteral("вне допустимого");
    }
    void wrongValues()
    {
        QFETCH(QString, option);
        QFETCH(QString, why);
        const Run run = Copy({}, QStringLiteral("wrong"), {option});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(why), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestLevel)
#include "tst_level.moc"
