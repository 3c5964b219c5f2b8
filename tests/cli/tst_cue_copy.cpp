// `copy` of an album image's tracks: a FLAC image made by sox and flac (one tone per track,
// its sheet in Windows-1251 beside it) copied track by track, each track an MP3 of its own
// named by its title, checked by ffmpeg: its length in samples and its tone.
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"
#include "tests/media/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// One tone per track, far enough apart that a track made from another track's span measures
// outside the 3% window of its own tone.
constexpr int kHz[] = {440, 660, 990};
// That is 160, 108 and 125 frames, or 94080, 63504 and 73500 samples; the running sums 160 and 268
// are the sheet's INDEX 01 times 00:02:10 and 00:03:43, read as minutes, seconds and frames at 75
// frames a second.
constexpr qint64 kFrames[] = {2 * 75 + 10, 75 + 33, 75 + 50}; // CD frames, 588 samples each

// Decodes a made file with ffmpeg to raw mono signed 16-bit little-endian samples on standard
// output and returns them. The tool's result and error text are not looked at, so a failed decode
// comes back short or empty and fails the length check in tracksBecomeFiles.
QByteArray DecodeMono(const QString &path)
{
    QByteArray pcm, err;
    fixtures::RunTool(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                       QStringLiteral("-i"), path, QStringLiteral("-ac"), QStringLiteral("1"),
                       QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
                      &pcm, &err);
    return pcm;
}

// Estimates the pitch by counting rising zero crossings (a sample below zero followed by one at or
// above it) in the middle 80% of the samples, and scaling by 44100 samples a second. For track 1's
// 94080 samples the window is 9408 to 84672, or 75264 samples; 440 Hz gives about 751 crossings
// there, and 751 × 44100 / 75264 ≈ 440.
double Frequency(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype n = pcm.size() / 2, from = n / 10, to = n - n / 10;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        crossings += s[i - 1] < 0 && s[i] >= 0;
    return crossings * 44100.0 / double(to - from);
}

} // namespace

// Builds the album image once in initTestCase and shares it through dir_ and sheet_. The later
// tests copy Image.flac into folders of their own or build their own images, so none of them
// changes album.cue or the image another test reads.
class TestCueCopy : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Path of album.cue in dir_/src. updateKnowsTracks and updateFollowsTheSheet take Image.flac
    // from its folder, and the re-rip row re-encodes dir_/image.wav.
    QString sheet_;

private slots:
    // Runs once before the tests; a QSKIP here skips the whole class, so no test runs when a tool
    // is missing.
    void initTestCase()
    {
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
        const QString src = dir_.filePath(QStringLiteral("src"));
        QVERIFY(QDir().mkpath(src));
        QStringList parts;
        // Three stereo 16-bit 44100 Hz parts of sine tones at -6 dB. The `s` suffix makes sox take
        // the length in samples, so each part is a whole number of CD frames and the cuts fall
        // exactly on frame bounds.
        for (int k = 0; k < 3; ++k) {
            parts.append(dir_.filePath(QStringLiteral("t%1.wav").arg(k)));
            QVERIFY(fixtures::Run(
                QStringLiteral("sox"),
                {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                 QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("-b"),
                 QStringLiteral("16"), parts.back(), QStringLiteral("synth"),
                 QStringLiteral("%1s").arg(kFrames[k] * 588), QStringLiteral("sine"),
                 QString::number(kHz[k]), QStringLiteral("gain"), QStringLiteral("-6")}));
        }
        // Given several inputs and one output, sox joins them end to end, so image.wav holds the
        // three tones back to back.
        const QString wav = dir_.filePath(QStringLiteral("image.wav"));
        QVERIFY(fixtures::Run(QStringLiteral("sox"), parts + QStringList{wav}));
        // Only Image.flac is written to src. The sheet there names image.wav, which lives one
        // level up in dir_, so the only audio beside the sheet is Image.flac.
        QVERIFY(fixtures::Run(QStringLiteral("flac"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                       src + QStringLiteral("/Image.flac"), wav}));
        // Windows-1251: «Кино», «Группа крови», «Закрой за мной дверь», «Звезда», «Кукушка»;
        // the sheet names the WAV it was ripped to.
        sheet_ = src + QStringLiteral("/album.cue");
        QFile sheet(sheet_);
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // Track 2 has an INDEX 00 at 00:02:00, which is 150 frames, ten frames before its INDEX 01
        // at 00:02:10.
        sheet.write("REM GENRE Rock\r\nREM DATE 1988\r\nPERFORMER \"\xCA\xE8\xED\xEE\"\r\n"
                    "TITLE \"\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8\"\r\n"
                    "FILE \"image.wav\" WAVE\r\n"
                    "  TRACK 01 AUDIO\r\n"
                    "    TITLE \"\xC7\xE0\xEA\xF0\xEE\xE9 \xE7\xE0 \xEC\xED\xEE\xE9 "
                    "\xE4\xE2\xE5\xF0\xFC\"\r\n"
                    "    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n"
                    "    TITLE \"\xC7\xE2\xE5\xE7\xE4\xE0\"\r\n"
                    "    INDEX 00 00:02:00\r\n"
                    "    INDEX 01 00:02:10\r\n"
                    "  TRACK 03 AUDIO\r\n"
                    "    TITLE \"\xCA\xF3\xEA\xF3\xF8\xEA\xE0\"\r\n"
                    "    INDEX 01 00:03:43\r\n");
    }

    // Each row gives copy options and the file names expected in dst, listed in track order, which
    // is also their order by name.
    void tracksBecomeFiles_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing asked: converted all the same")
            << QStringList{}
            << QStringList{QStringLiteral("Закрой за мной дверь.mp3"), QStringLiteral("Звезда.mp3"),
                           QStringLiteral("Кукушка.mp3")};
        // --plays adds flac to what the device takes, so --convert=unsupported leaves the lossless
        // tracks as FLAC, still one file per track.
        QTest::newRow("a device that plays FLAC: FLACs of the lossless image")
            << QStringList{QStringLiteral("--plays=mp3,flac"),
                           QStringLiteral("--convert=unsupported")}
            << QStringList{QStringLiteral("Закрой за мной дверь.flac"),
                           QStringLiteral("Звезда.flac"), QStringLiteral("Кукушка.flac")};
        // Without --plays, --convert=unsupported still gives MP3s here; --names=tags and --number
        // build each name from the track number, the sheet's performer and the title.
        QTest::newRow("names from tags, numbered")
            << QStringList{QStringLiteral("--names=tags"), QStringLiteral("--number"),
                           QStringLiteral("--convert=unsupported")}
            << QStringList{QStringLiteral("01 - Кино - Закрой за мной дверь.mp3"),
                           QStringLiteral("02 - Кино - Звезда.mp3"),
                           QStringLiteral("03 - Кино - Кукушка.mp3")};
    }

    // Copies album.cue into a fresh folder, then checks the names, and for each file its exact
    // length in samples and its tone, by decoding it.
    void tracksBecomeFiles()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, names);
        QTemporaryDir dst;
        QVERIFY(dst.isValid());
        const CliRun run =
            RunCli(QStringList{QStringLiteral("copy")} + options + QStringList{sheet_, dst.path()},
                   120000);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QStringList got = QDir(dst.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(got, names);
        // The cut at INDEX 01; the gap before track 2 (INDEX 00) went with track 1.
        const qint64 lengths[] = {kFrames[0], kFrames[1], kFrames[2]};
        // names[k] is track k's file because the sorted listing already matched the row's
        // track-ordered names. Track 1 runs to frame 160, not to the INDEX 00 at 150, so its 94080
        // samples include the ten-frame gap.
        for (int k = 0; k < 3; ++k) {
            const QByteArray pcm = DecodeMono(dst.filePath(names[k]));
            // Exact equality: any padding or trimming of the audio, or a cut one frame off, fails
            // here.
            QCOMPARE(pcm.size() / 2, lengths[k] * 588);
            // Within 3% of the track's tone: 440 Hz passes between 426.8 and 453.2, and 990 Hz
            // between 960.3 and 1019.7.
            QVERIFY2(std::abs(Frequency(pcm) - kHz[k]) < kHz[k] * 0.03,
                     qPrintable(names[k] + QLatin1Char(' ') + QString::number(Frequency(pcm))));
        }
    }

    // The record knows each track: an unchanged sheet changes nothing, an edited title renames
    // that track's file and makes nothing again.
    void updateKnowsTracks()
    {
        QTemporaryDir dst;
        QVERIFY(dst.isValid());
        QTemporaryDir src;
        QVERIFY(src.isValid());
        const QString image = QFileInfo(sheet_).dir().filePath(QStringLiteral("Image.flac"));
        QVERIFY(QFile::copy(image, src.filePath(QStringLiteral("Image.flac"))));
        const QString sheet = src.filePath(QStringLiteral("a.cue"));
        // Rewrites the two-track sheet with only the second title changed. Track One is the first
        // 160 frames up to 00:02:10, and the second track is the remaining 233 frames of the
        // image.
        const auto write = [&](const QByteArray &second) {
            QFile file(sheet);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("FILE \"Image.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\n"
                       "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"" +
                       second + "\"\nINDEX 01 00:02:10\n");
        };
        // Each call copies the same sheet into the same dst with --update and --yes, so every run
        // after the first meets the files the earlier runs left.
        const auto update = [&] {
            return RunCli({QStringLiteral("copy"), QStringLiteral("--update"),
                           QStringLiteral("--yes"), sheet, dst.path()},
                          120000);
        };
        write("Two");
        QCOMPARE(update().exitCode, 0);
        // One.mp3's bytes are kept to show later that the rename did not make it again.
        const QByteArray one = fixtures::Read(dst.filePath(QStringLiteral("One.mp3")));
        QVERIFY(!one.isEmpty());
        const CliRun same = update();
        QCOMPARE(same.exitCode, 0);
        // With the sheet unchanged, nothing is copied and both tracks count as already there.
        QVERIFY2(QByteArray(same.out + same.err).contains("Скопировано: 0, уже были: 2"),
                 same.out.constData());
        write("Dva");
        const CliRun renamed = update();
        QCOMPARE(renamed.exitCode, 0);
        const QByteArray said = QByteArray(renamed.out + renamed.err);
        // Only track 2's title changed: one track is already there and one file is renamed, with
        // nothing copied.
        QVERIFY2(said.contains("Скопировано: 0, уже были: 1") && said.contains("переименовано: 1"),
                 renamed.out.constData());
        // Dva.mp3 has taken Two.mp3's place; no Two.mp3 is left beside it.
        QCOMPARE(QDir(dst.path()).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("Dva.mp3"), QStringLiteral("One.mp3")}));
        QCOMPARE(fixtures::Read(dst.filePath(QStringLiteral("One.mp3"))), one);
    }

    // What the record makes of a sheet that changed, on a real folder: an image re-ripped
    // (other bytes, the same samples) makes every track again; an INDEX moved makes the two
    // tracks whose spans it bounds again and keeps the third; a sheet moved with its image
    // keeps every copy, as a moved file is kept.
    void updateFollowsTheSheet_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("image re-ripped")
            << QStringLiteral("rerip") << QByteArray("Скопировано: 3, уже были: 0");
        QTest::newRow("INDEX of track 3 moved")
            << QStringLiteral("index") << QByteArray("Скопировано: 2, уже были: 1");
        QTest::newRow("sheet moved with its image")
            << QStringLiteral("move") << QByteArray("Скопировано: 0, уже были: 3");
    }

    // Copies a three-track sheet once, changes one thing per row, then copies again into the same
    // dst. It checks the counts the command reports and that the three files are still One, Two
    // and Three.
    void updateFollowsTheSheet()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, said);
        QTemporaryDir dst, top;
        QVERIFY(dst.isValid() && top.isValid());
        // The source has a folder of its own under top, so the move row can rename that folder
        // with the sheet and the image inside.
        QString src = top.filePath(QStringLiteral("Кино"));
        QVERIFY(QDir().mkpath(src));
        const QString image = QFileInfo(sheet_).dir().filePath(QStringLiteral("Image.flac"));
        QVERIFY(QFile::copy(image, src + QStringLiteral("/Image.flac")));
        // Writes a.cue with the first two cuts fixed and track 3's INDEX 01 given as `third`.
        const auto write = [&](const QByteArray &third) {
            QFile file(src + QStringLiteral("/a.cue"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("FILE \"Image.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\n"
                       "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"Two\"\nINDEX 01 00:02:10\n"
                       "TRACK 03 AUDIO\nTITLE \"Three\"\nINDEX 01 " +
                       third + "\n");
        };
        // src is captured by reference, so after the move row reassigns it, both lambdas use the
        // renamed folder.
        const auto update = [&] {
            return RunCli({QStringLiteral("copy"), QStringLiteral("--update"),
                           QStringLiteral("--yes"), src + QStringLiteral("/a.cue"), dst.path()},
                          120000);
        };
        // 00:03:43 is 268 frames, the same cuts as album.cue, so the first run makes all three
        // tracks.
        write("00:03:43");
        QCOMPARE(update().exitCode, 0);
        const QByteArray one = fixtures::Read(dst.filePath(QStringLiteral("One.mp3")));
        if (change == QLatin1String("rerip")) {
            // Stronger compression: other bytes and size, the same audio.
            QVERIFY(QFile::remove(src + QStringLiteral("/Image.flac")));
            // Re-encoded from dir_'s image.wav, so the samples are those of the first Image.flac.
            QVERIFY(fixtures::Run(QStringLiteral("flac"),
                                  {QStringLiteral("-s"), QStringLiteral("-8"), QStringLiteral("-o"),
                                   src + QStringLiteral("/Image.flac"),
                                   dir_.filePath(QStringLiteral("image.wav"))}));
        } else if (change == QLatin1String("index")) {
            // 00:03:30 is 255 frames, 13 before 268: track 2 now ends earlier and track 3 begins
            // earlier, while track 1 still spans frames 0 to 160.
            write("00:03:30");
        } else {
            // The rename moves a.cue and Image.flac together; src follows, so the second run names
            // the sheet at its new path.
            const QString moved = top.filePath(QStringLiteral("Кино (1988)"));
            QVERIFY(QDir().rename(src, moved));
            src = moved;
        }
        const CliRun run = update();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QByteArray(run.out + run.err).contains(said), QByteArray(run.out + run.err));
        QCOMPARE(QDir(dst.path()).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("One.mp3"), QStringLiteral("Three.mp3"),
                              QStringLiteral("Two.mp3")}));
        // Track 1 keeps its bytes where its span and its image's audio stayed.
        if (change != QLatin1String("rerip"))
            QCOMPARE(fixtures::Read(dst.filePath(QStringLiteral("One.mp3"))), one);
    }

    // Leveling of tracks as of other files, checked by FFmpeg's ebur128: by track each comes to
    // the target; by album (the sheet) they keep their differences and come there together.
    void leveledTracks_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("by track") << QStringLiteral("track");
        QTest::newRow("by album") << QStringLiteral("album");
    }

    // Joins three 20 s stereo parts at different gains, cuts them at 0, 20 and 40 s, copies with
    // the row's --level, and measures each MP3.
    void leveledTracks()
    {
        QFETCH(QString, level);
        QTemporaryDir dst, src;
        QVERIFY(dst.isValid() && src.isValid());
        // Tones of -8, -24 and -16 dBFS, 20 s each: far apart in loudness.
        const int gains[] = {-8, -24, -16};
        QStringList parts;
        for (int k = 0; k < 3; ++k) {
            parts.append(src.filePath(QStringLiteral("p%1.wav").arg(k)));
            QVERIFY(fixtures::Run(
                QStringLiteral("sox"),
                {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                 QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("-b"),
                 QStringLiteral("16"), parts.back(), QStringLiteral("synth"), QStringLiteral("20"),
                 QStringLiteral("pinknoise"), QStringLiteral("gain"), QString::number(gains[k])}));
        }
        // The parts are joined end to end, so they start at 0, 20 and 40 s.
        QVERIFY(fixtures::Run(QStringLiteral("sox"),
                              parts + QStringList{src.filePath(QStringLiteral("img.wav"))}));
        QFile sheet(src.filePath(QStringLiteral("l.cue")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // 00:20:00 and 00:40:00 are whole seconds with zero frames, so each track is exactly one
        // part, named from its title A, B or C.
        sheet.write("TITLE \"L\"\nFILE \"img.wav\" WAVE\n"
                    "TRACK 01 AUDIO\nTITLE \"A\"\nINDEX 01 00:00:00\n"
                    "TRACK 02 AUDIO\nTITLE \"B\"\nINDEX 01 00:20:00\n"
                    "TRACK 03 AUDIO\nTITLE \"C\"\nINDEX 01 00:40:00\n");
        sheet.close();
        const CliRun run = RunCli({QStringLiteral("copy"), QStringLiteral("--level=") + level,
                                   sheet.fileName(), dst.path()},
                                  120000);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QStringList made;
        for (const char *name : {"A.mp3", "B.mp3", "C.mp3"})
            made.append(dst.filePath(QLatin1String(name)));
        double lufs[3];
        for (int k = 0; k < 3; ++k) {
            lufs[k] = fixtures::MeasureR128(made[k]).lufs;
            QVERIFY2(!qIsNaN(lufs[k]), qPrintable(made[k]));
        }
        // By track, each file must land within 1 LU of -16 LUFS, whatever its part's gain.
        if (level == QLatin1String("track")) {
            for (const double l : lufs)
                QVERIFY2(std::abs(l + 16) < 1, qPrintable(QString::number(l)));
        } else {
            // By album, the gaps between the parts' gains stay: -8 against -24 is 16 dB, and -8
            // against -16 is 8 dB, each kept within 1.
            QVERIFY2(std::abs(lufs[0] - lufs[1] - 16) < 1 && std::abs(lufs[0] - lufs[2] - 8) < 1,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(lufs[0]).arg(lufs[1]).arg(lufs[2])));
            // Measured as one joined signal, the three files together must come within 1 LU of
            // -16.
            const double album = fixtures::MeasureJoinedR128(made).lufs;
            QVERIFY2(std::abs(album + 16) < 1, qPrintable(QString::number(album)));
        }
    }

    // The sheet's own ReplayGain by track, where sane, is the gain, checked by the track's own
    // decoding: 2 dB off what the audio measures, it is taken (the track 2 dB over the
    // target); 12 dB off, it belongs to other audio and the measure is taken. A tone, whose
    // peaks leave room for either gain.
    void sheetReplayGain_data()
    {
        QTest::addColumn<double>("off");
        QTest::addColumn<double>("lufs");
        QTest::newRow("near: taken") << 2.0 << -14.0;
        QTest::newRow("far off: measured instead") << 12.0 << -16.0;
    }

    // Makes a 20 s 997 Hz tone at -20 dB and measures it. It then writes a sheet whose first track
    // carries a gain `off` dB above the one that would bring the tone to -18, and checks R.mp3
    // after --level=track.
    void sheetReplayGain()
    {
        QFETCH(double, off);
        QFETCH(double, lufs);
        QTemporaryDir dst, src;
        QVERIFY(dst.isValid() && src.isValid());
        const QString wav = src.filePath(QStringLiteral("img.wav"));
        QVERIFY(fixtures::Run(QStringLiteral("sox"),
                              {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                               QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("-b"),
                               QStringLiteral("16"), wav, QStringLiteral("synth"),
                               QStringLiteral("20"), QStringLiteral("sine"), QStringLiteral("997"),
                               QStringLiteral("gain"), QStringLiteral("-20")}));
        // own is measured over the whole image, a single steady tone, and track R is its first 15
        // s.
        const double own = fixtures::MeasureR128(wav).lufs;
        QVERIFY(!qIsNaN(own));
        // ReplayGain 2 brings a track to -18 LUFS; this one says the track is `off` dB quieter.
        const QByteArray gain = QByteArray::number(-18 - own + off, 'f', 2);
        QFile sheet(src.filePath(QStringLiteral("r.cue")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // The gain is written with two decimals: if own were -23.00, off 2 would write 7.00 and
        // off 12 would write 17.00. Taken, a gain leaves R at -18 + off, and the expected -14 is
        // that plus the 2 dB from -18 to -16. The 12 dB gain is refused, which leaves the measured
        // -16.
        sheet.write("FILE \"img.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"R\"\n"
                    "REM REPLAYGAIN_TRACK_GAIN " +
                    gain +
                    " dB\nREM REPLAYGAIN_TRACK_PEAK 0.100000\nINDEX 01 00:00:00\n"
                    "TRACK 02 AUDIO\nTITLE \"S\"\nINDEX 01 00:15:00\n");
        sheet.close();
        const CliRun run = RunCli(
            {QStringLiteral("copy"), QStringLiteral("--level=track"), sheet.fileName(), dst.path()},
            120000);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // R.mp3 is track 1, named by its title; the 0.7 LU window keeps the -14 and -16 outcomes
        // apart.
        const double made = fixtures::MeasureR128(dst.filePath(QStringLiteral("R.mp3"))).lufs;
        QVERIFY2(std::abs(made - lufs) < 0.7, qPrintable(QString::number(made)));
    }
};

QTEST_GUILESS_MAIN(TestCueCopy)
#include "tst_cue_copy.moc"
