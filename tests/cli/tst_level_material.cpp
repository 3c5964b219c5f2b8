// Leveling on a real library's material, through the built listhauler-cli, every figure by
// FFmpeg's own ebur128 filter (never the program's meter): ReplayGain tags that lie, an album
// of music, speech with pauses and quiet tones gated as one, an album that loses a track, a
// clipped 24-bit master whose peaks lie between its samples, the LAME tag's CRCs after the gain
// is moved, and the files that leveling cannot touch said in the plan.
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// About -17 LUFS, with a click whose peak is near 0 dBFS.
const QString kMusic = QStringLiteral("sin(2*PI*440*t)*0.154+0.8*between(t,2,2.002)");

// An album: music, speech with pauses (a second of voice, two of silence), quiet tones.
struct Track {
    const char *name;
    const char *expression;
    const char *codec; // "flac" or "mp3"
};
const Track kAlbum[] = {
    {"a-music", "0.6*sin(2*PI*440*t)+0.2*sin(2*PI*3000*t)", "flac"},
    {"b-speech", "0.25*sin(2*PI*300*t)*lt(mod(t,3),1)", "flac"},
    {"c-tone", "0.02*sin(2*PI*1000*t)", "flac"},
    {"d-tone", "0.03*sin(2*PI*660*t)", "flac"},
    {"e-music", "0.2*sin(2*PI*523*t)", "mp3"},
};

// A quiet bed with 10 ms of clipped noise: samples at most 0.97, the signal between them far
// above 0 dBFS (+5.5 dBTP by FFmpeg), its peaks mostly away from the samples' maxima, as a
// clipped master's are.
const QString kClipped =
    QStringLiteral("0.05*sin(2*PI*440*t)+between(t,3,3.01)*clip(3*(random(0)*2-1),-0.97,0.97)");

// CRC-16 as the LAME tag sums (reflected 0x8005, from 0).
quint16 Crc16(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

struct LameSums {
    bool found = false;
    quint16 music = 0, musicNow = 0, tag = 0, tagNow = 0;
};
// The LAME tag of an MP3 (MPEG-1 Layer III, as these are): its stored CRCs and those of the
// file as it is.
LameSums ReadLameSums(const QByteArray &file)
{
    LameSums s;
    const qsizetype at = fixtures::Id3v2Size(file);
    qsizetype end = file.size();
    if (end - at > 128 && file.mid(end - 128, 3) == "TAG")
        end -= 128;
    if (at + 200 > end || uchar(file[at]) != 0xFF)
        return s;
    const uchar h2 = uchar(file[at + 2]), h3 = uchar(file[at + 3]);
    static const int kRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kSampleRates[] = {44100, 48000, 32000};
    const qsizetype length =
        144 * kRates[h2 >> 4] * 1000 / kSampleRates[(h2 >> 2) & 3] + ((h2 >> 1) & 1);
    const qsizetype xing = at + 4 + ((h3 >> 6) == 3 ? 17 : 32);
    if (file.mid(xing, 4) != "Xing" && file.mid(xing, 4) != "Info")
        return s;
    const int flags = uchar(file[xing + 7]);
    const qsizetype lame = xing + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) +
                           ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    const auto word = [&file](qsizetype p) {
        return quint16((uchar(file[p]) << 8) | uchar(file[p + 1]));
    };
    s.found = true;
    s.music = word(lame + 32);
    s.tag = word(lame + 34);
    s.musicNow = Crc16(file.mid(at + length, end - at - length));
    s.tagNow = Crc16(file.mid(at, lame + 34 - at));
    return s;
}

using Run = CliRun;

} // namespace

class TestLevelMaterial : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString Path(const QString &name) const { return dir_.filePath(name); }

    bool Make(const QString &name, const QString &expression, const QStringList &more = {},
              int rate = 44100, int seconds = 8)
    {
        return fixtures::Waveform(Path(name), expression, more, rate, seconds);
    }

    // A playlist of `files` and a copy of it into `out` with `options`.
    Run Copy(const QStringList &files, const QString &out, const QStringList &options)
    {
        return CopyListed(files, Path(out + QStringLiteral(".m3u")), Path(out), options, 300000);
    }

    static QString Figures(const fixtures::R128 &r)
    {
        return QStringLiteral("%1 LUFS, %2 dBTP").arg(r.lufs).arg(r.peakDb);
    }

    static QStringList AlbumTags()
    {
        return {QStringLiteral("-metadata"), QStringLiteral("album=Звезда"),
                QStringLiteral("-metadata"), QStringLiteral("album_artist=Кино")};
    }

    QStringList AlbumFiles(bool withFirst = true) const
    {
        QStringList files;
        for (const Track &t : kAlbum) {
            if (withFirst || t.name != kAlbum[0].name)
                files << Path(
                    QStringLiteral("%1.%2").arg(QLatin1String(t.name), QLatin1String(t.codec)));
        }
        return files;
    }

    QStringList Copies(const QString &out, bool withFirst = true) const
    {
        QStringList copies;
        for (const QString &f : AlbumFiles(withFirst))
            copies << Path(out + u'/' + QFileInfo(f).completeBaseName() + u".mp3");
        return copies;
    }

private slots:
    void initTestCase()
    {
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
        for (const Track &t : kAlbum) {
            QStringList more = AlbumTags();
            if (qstrcmp(t.codec, "mp3") == 0)
                more << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
            QVERIFY(Make(QStringLiteral("%1.%2").arg(QLatin1String(t.name), QLatin1String(t.codec)),
                         QLatin1String(t.expression), more));
        }
    }

    // Tags that say the track is far quieter than it is (+9 dB, peak 0.1 for a track at -17
    // LUFS), or only its peak wrong: the decoding the file needs anyway measures the true peak
    // and the loudness, and the copy is at most -1 dBTP, not clipped at +5 dBTP; the tag far
    // off is not believed for the loudness either.
    void statedTags_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("gain");
        QTest::addColumn<bool>("farOff");
        QTest::newRow("flac, far off")
            << QStringLiteral("flac") << QStringLiteral("+9.00 dB") << true;
        QTest::newRow("flac, peak only")
            << QStringLiteral("flac") << QStringLiteral("+2.00 dB") << false;
        QTest::newRow("mp3, far off")
            << QStringLiteral("mp3") << QStringLiteral("+9.00 dB") << true;
        QTest::newRow("mp3, peak only")
            << QStringLiteral("mp3") << QStringLiteral("+2.00 dB") << false;
    }
    void statedTags()
    {
        QFETCH(QString, codec);
        QFETCH(QString, gain);
        QFETCH(bool, farOff);
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QStringLiteral(", "), QStringLiteral("-"))
                                .replace(u' ', u'-');
        const QString name = tag + u'.' + codec;
        QStringList more{
            QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=") + gain,
            QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.100000")};
        if (codec == u"mp3")
            more << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
        QVERIFY(Make(name, kMusic, more));
        const fixtures::R128 source = fixtures::MeasureR128(Path(name));
        QVERIFY2(qAbs(source.lufs + 17) < 1 && source.peakDb > -2, qPrintable(Figures(source)));
        const Run run = Copy({Path(name)}, QStringLiteral("stated-") + tag,
                             {QStringLiteral("--convert=all"), QStringLiteral("--level=track")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const fixtures::R128 r =
            fixtures::MeasureR128(Path(QStringLiteral("stated-%1/%1.mp3").arg(tag)));
        qInfo("%s: %s", qPrintable(tag), qPrintable(Figures(r)));
        QVERIFY2(r.peakDb <= -1, qPrintable(Figures(r)));
        if (farOff)
            QVERIFY2(r.lufs < -15, qPrintable(Figures(r)));
    }

    // Five tracks leveled as an album to -16: played one after another they are at -16 within
    // 1 LU by FFmpeg's meter, the pauses and the quiet tracks gated out as EBU R128 gates.
    void albumAsOne()
    {
        const Run run = Copy(AlbumFiles(), QStringLiteral("album"),
                             {QStringLiteral("--convert=all"), QStringLiteral("--level=album")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const fixtures::R128 joined = fixtures::MeasureJoinedR128(Copies(QStringLiteral("album")));
        qInfo("album: %s", qPrintable(Figures(joined)));
        QVERIFY2(qAbs(joined.lufs + 16) <= 1, qPrintable(Figures(joined)));
        QVERIFY2(joined.peakDb <= -1, qPrintable(Figures(joined)));
    }

    // The album without its loudest track, updated: the remaining copies are made again with
    // the album's new gain (the MP3 copied as it is gets its frames' gain moved again), and the
    // four together are at -16 again.
    void albumChanged()
    {
        const QStringList options{QStringLiteral("--convert=all"), QStringLiteral("--level=album")};
        const Run first = Copy(AlbumFiles(), QStringLiteral("changed"), options);
        QVERIFY2(first.exitCode == 0, first.err.constData());
        const QString mp3 = Copies(QStringLiteral("changed")).last();
        const QByteArray before = fixtures::Read(mp3);
        const Run update =
            Copy(AlbumFiles(false), QStringLiteral("changed"),
                 options + QStringList{QStringLiteral("--update"), QStringLiteral("--yes")});
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QVERIFY(!QFile::exists(Copies(QStringLiteral("changed")).first()));
        const fixtures::R128 joined =
            fixtures::MeasureJoinedR128(Copies(QStringLiteral("changed"), false));
        qInfo("album without a track: %s", qPrintable(Figures(joined)));
        QVERIFY2(qAbs(joined.lufs + 16) <= 1, qPrintable(Figures(joined)));
        QVERIFY(fixtures::Read(mp3) != before);
        // Nothing changed since: every copy is kept.
        const Run again =
            Copy(AlbumFiles(false), QStringLiteral("changed"),
                 options + QStringList{QStringLiteral("--update"), QStringLiteral("--yes")});
        QVERIFY2(again.exitCode == 0, again.err.constData());
        QVERIFY2(again.out.contains("Скопировано: 0, уже были: 4"), again.out.constData());
    }

    // A clipped 24-bit master whose true peak lies between samples that stay below 0 dBFS:
    // the copy is at most -1 dBTP (a meter that looks only beside the samples' maxima let it
    // reach -0.9 dBTP).
    void clippedMaster()
    {
        QVERIFY(Make(QStringLiteral("clipped.flac"), kClipped,
                     {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"),
                      QStringLiteral("s32")}));
        const fixtures::R128 source = fixtures::MeasureR128(Path(QStringLiteral("clipped.flac")));
        QVERIFY2(source.peakDb > 3 && source.lufs < -20, qPrintable(Figures(source)));
        const Run run = Copy({Path(QStringLiteral("clipped.flac"))}, QStringLiteral("clipped"),
                             {QStringLiteral("--convert=all"), QStringLiteral("--level=track")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const fixtures::R128 r = fixtures::MeasureR128(Path(QStringLiteral("clipped/clipped.mp3")));
        qInfo("clipped: %s", qPrintable(Figures(r)));
        QVERIFY2(r.peakDb <= -1, qPrintable(Figures(r)));
    }

    // After the gain is moved in the frames (an MP3 copied as it is, a conversion measured in
    // its own decoding), the LAME tag's music CRC sums the audio as it is, and the tag's own
    // CRC the tag.
    void lameCrc_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("mp3 copied as it is") << QStringLiteral("quiet.mp3");
        QTest::newRow("conversion") << QStringLiteral("quiet.flac");
    }
    void lameCrc()
    {
        QFETCH(QString, source);
        const QString quiet = QStringLiteral("sin(2*PI*440*t)*0.0344");
        QVERIFY(Make(source, quiet,
                     source.endsWith(u".mp3")
                         ? QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}
                         : QStringList{}));
        if (source.endsWith(u".mp3")) {
            const LameSums original = ReadLameSums(fixtures::Read(Path(source)));
            QVERIFY(original.found && original.music == original.musicNow &&
                    original.tag == original.tagNow);
        }
        const QString out = QStringLiteral("crc-") + QFileInfo(source).suffix();
        const Run run = Copy({Path(source)}, out,
                             {QStringLiteral("--convert=all"), QStringLiteral("--level=track")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QString copy = Path(out + u'/' + QFileInfo(source).completeBaseName() + u".mp3");
        QVERIFY(qAbs(fixtures::MeasureR128(copy).lufs + 16) <= 1.75);
        const LameSums s = ReadLameSums(fixtures::Read(copy));
        QVERIFY(s.found);
        QCOMPARE(s.music, s.musicNow);
        QCOMPARE(s.tag, s.tagNow);
    }

    // Leveling with files copied as they are in another format than MP3: the plan (here the
    // dry run) names each one and says why its loudness stays; the MP3 beside it is leveled
    // and not named.
    void unleveledSaid_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("never converted") << QStringList{QStringLiteral("--convert=never")};
        QTest::newRow("the device plays FLAC") << QStringList{
            QStringLiteral("--convert=unsupported"), QStringLiteral("--plays=mp3,flac")};
    }
    void unleveledSaid()
    {
        QFETCH(QStringList, options);
        QVERIFY(Make(QStringLiteral("plain.flac"), kMusic, {}, 44100, 2));
        QVERIFY(Make(QStringLiteral("plain.mp3"), kMusic,
                     {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, 2));
        const Run run = Copy(
            {Path(QStringLiteral("plain.flac")), Path(QStringLiteral("plain.mp3"))},
            QStringLiteral("unleveled"),
            options + QStringList{QStringLiteral("--level=track"), QStringLiteral("--dry-run")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QString said = QString::fromUtf8(run.err);
        QVERIFY2(said.contains(QStringLiteral("Громкость этих файлов не будет выровнена: они "
                                              "копируются как есть, а без преобразования "
                                              "выравнивается только MP3")) &&
                     said.contains(QStringLiteral("plain.flac»")) &&
                     !said.contains(QStringLiteral("plain.mp3»")),
                 run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestLevelMaterial)
#include "tst_level_material.moc"
