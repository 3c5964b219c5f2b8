// Tracks of an album image cut into files of their own, each cut checked by an independent
// reading: an image made by sox from one tone per track (and a FLAC of it by flac), its
// tracks made into MP3s, each decoded again by ffmpeg (its length in samples, with the LAME
// header's delay and padding taken off, and its tone), and the cut itself compared sample by
// sample with ffmpeg's decoding of the image.
#include "MediaFixtures.h"
#include "media/Io.h"
#include "media/SpanDecoder.h"
#include "media/TrackConvert.h"
#include "tests/TestSystem.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace media;

namespace {

struct Tone {
    int hz;
    qint64 cdFrames; // the track's length; 588 samples each at 44.1 kHz
};
// Lengths that are no whole number of MP3 frames (1,152 samples) nor of FLAC blocks.
const Tone kTones[] = {{440, 2 * 75 + 10}, {660, 75 + 33}, {990, 75 + 50}};
constexpr int kRate = 44100;

QByteArray DecodeS16Mono(const QString &path)
{
    QByteArray pcm, err;
    if (fixtures::RunTool(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                           QStringLiteral("error"), QStringLiteral("-i"), path,
                           QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-f"),
                           QStringLiteral("s16le"), QStringLiteral("-")},
                          &pcm, &err) != 0)
        qWarning("ffmpeg: %s", err.constData());
    return pcm;
}

// The tone's frequency from its rising zero crossings, over the middle of the samples.
double Frequency(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    const qsizetype from = n / 10, to = n - n / 10;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        crossings += s[i - 1] < 0 && s[i] >= 0;
    return crossings * double(kRate) / double(to - from);
}

} // namespace

class TestTrackConvert : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString wav_, flac_;
    qint64 starts_[4] = {};

private slots:
    void initTestCase()
    {
        if (const QString missing = fixtures::MissingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
        QStringList parts;
        for (int k = 0; k < 3; ++k) {
            const QString part = dir_.filePath(QStringLiteral("t%1.wav").arg(k));
            QVERIFY(fixtures::Run(
                QStringLiteral("sox"),
                {QStringLiteral("-r"), QString::number(kRate), QStringLiteral("-c"),
                 QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("-b"),
                 QStringLiteral("16"), part, QStringLiteral("synth"),
                 QStringLiteral("%1s").arg(kTones[k].cdFrames * 588), QStringLiteral("sine"),
                 QString::number(kTones[k].hz), QStringLiteral("gain"), QStringLiteral("-6")}));
            parts.append(part);
            starts_[k + 1] = starts_[k] + kTones[k].cdFrames;
        }
        wav_ = dir_.filePath(QStringLiteral("image.wav"));
        QVERIFY(fixtures::Run(QStringLiteral("sox"), parts + QStringList{wav_}));
        flac_ = dir_.filePath(QStringLiteral("image.flac"));
        QVERIFY(fixtures::Ffmpeg(
            {QStringLiteral("-i"), wav_, QStringLiteral("-c:a"), QStringLiteral("flac"), flac_}));
    }

    void mp3PerTrack_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<bool>("last");
        QTest::newRow("first") << 0 << false;
        QTest::newRow("middle") << 1 << false;
        QTest::newRow("last, to the end of the image") << 2 << true;
    }

    void mp3PerTrack()
    {
        QFETCH(int, track);
        QFETCH(bool, last);
        ImageTrack t;
        t.startCd = starts_[track];
        t.endCd = last ? -1 : starts_[track + 1];
        t.title = QStringLiteral("Закрой за мной дверь");
        t.artist = QStringLiteral("Кино");
        t.album = QStringLiteral("Последний герой");
        t.track = track + 1;
        t.trackTotal = 3;
        t.year = 1989;
        const QString out = dir_.filePath(QStringLiteral("track%1.mp3").arg(track));
        const ConvertResult made =
            ConvertTrackToMp3(TestPathBytes(flac_), t, TestPathBytes(out), {}, {});
        QCOMPARE(made.status, ConvertResult::Done);
        const QByteArray pcm = DecodeS16Mono(out);
        // ffmpeg takes the encoder's delay and padding off as the LAME header states them.
        QCOMPARE(pcm.size() / 2, kTones[track].cdFrames * 588);
        QVERIFY2(std::abs(Frequency(pcm) - kTones[track].hz) < kTones[track].hz * 0.02,
                 qPrintable(QString::number(Frequency(pcm))));
        const QHash<QByteArray, QByteArray> frames = fixtures::Id3v2Frames(fixtures::Read(out));
        QCOMPARE(fixtures::FrameText(frames.value("TIT2")), t.title);
        QCOMPARE(fixtures::FrameText(frames.value("TPE1")), t.artist);
        QCOMPARE(fixtures::FrameText(frames.value("TALB")), t.album);
        QCOMPARE(fixtures::FrameText(frames.value("TRCK")), QStringLiteral("%1/3").arg(track + 1));
    }

    // A FLAC of a track holds exactly the image's samples of its span: decoded by the flac
    // program (libFLAC, not FFmpeg), the three tracks' samples are their lengths, and joined
    // they are the image's own, sample by sample, at 16 and 24 bits; the tags are the sheet's.
    void flacPerTrack_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("bits");
        QTest::newRow("FLAC image") << QStringLiteral("flac") << 16;
        QTest::newRow("WAV image") << QStringLiteral("wav") << 16;
        QTest::newRow("24-bit WAV image") << QStringLiteral("wav24") << 24;
    }

    void flacPerTrack()
    {
        QFETCH(QString, source);
        QFETCH(int, bits);
        QString image = source == QLatin1String("flac") ? flac_ : wav_;
        if (bits == 24) {
            image = dir_.filePath(QStringLiteral("image24.wav"));
            // Dithered to 24 bits: the low byte is not zero, so a FLAC of 16 bits would lose it.
            QVERIFY(fixtures::Run(QStringLiteral("sox"),
                                  {wav_, QStringLiteral("-b"), QStringLiteral("24"), image,
                                   QStringLiteral("gain"), QStringLiteral("-0.3")}));
        }
        QVERIFY(FlacHoldsImage(TestPathBytes(image)));
        const auto raw = [](const QString &path) {
            QByteArray pcm, err;
            fixtures::RunTool(QStringLiteral("flac"),
                              {QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("-c"),
                               QStringLiteral("--force-raw-format"),
                               QStringLiteral("--endian=little"), QStringLiteral("--sign=signed"),
                               path},
                              &pcm, &err);
            return pcm;
        };
        const int frameBytes = 2 * bits / 8;
        QByteArray joined;
        for (int k = 0; k < 3; ++k) {
            ImageTrack t;
            t.startCd = starts_[k];
            t.endCd = k == 2 ? -1 : starts_[k + 1];
            t.title = QStringLiteral("Звезда");
            t.artist = QStringLiteral("Кино");
            t.track = k + 1;
            t.trackTotal = 3;
            t.flac = true;
            const QString out = dir_.filePath(QStringLiteral("%1-%2.flac").arg(source).arg(k));
            const ConvertResult made =
                ConvertImageTrack(TestPathBytes(image), t, TestPathBytes(out), {}, {});
            QVERIFY2(made.status == ConvertResult::Done, qPrintable(made.error));
            const QByteArray pcm = raw(out);
            QCOMPARE(pcm.size() / frameBytes, kTones[k].cdFrames * 588);
            joined += pcm;
            QByteArray tags;
            QVERIFY(fixtures::Run(QStringLiteral("metaflac"),
                                  {QStringLiteral("--export-tags-to=-"), out}, &tags));
            QVERIFY2(tags.contains("TITLE=Звезда") && tags.contains("ARTIST=Кино") &&
                         tags.contains(QByteArray::number(k + 1).prepend("TRACKNUMBER=")),
                     tags.constData());
        }
        // The image's samples as sox reads them, in the same layout.
        QByteArray whole, err;
        QCOMPARE(fixtures::RunTool(QStringLiteral("sox"),
                                   {image, QStringLiteral("-t"), QStringLiteral("raw"),
                                    QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                    QStringLiteral("-b"), QString::number(bits),
                                    QStringLiteral("-L"), QStringLiteral("-")},
                                   &whole, &err),
                 0);
        QCOMPARE(joined.size(), whole.size());
        QVERIFY(joined == whole);
    }

    // A lossy image cannot give a FLAC of its samples: its tracks stay MP3s.
    void lossyImageHoldsNoFlac()
    {
        const QString mp3 = dir_.filePath(QStringLiteral("image.mp3"));
        QVERIFY(fixtures::Ffmpeg({QStringLiteral("-i"), wav_, mp3}));
        QVERIFY(!FlacHoldsImage(TestPathBytes(mp3)));
    }

    // The cut is sample-exact: the tracks decoded through their spans, joined, are the image's
    // samples as ffmpeg decodes them, for a FLAC and a WAV image.
    void spansJoinToTheImage_data()
    {
        QTest::addColumn<bool>("flac");
        QTest::newRow("FLAC") << true;
        QTest::newRow("WAV") << false;
    }

    void spansJoinToTheImage()
    {
        QFETCH(bool, flac);
        const QString image = flac ? flac_ : wav_;
        QByteArray joined;
        for (int k = 0; k < 3; ++k) {
            detail::SourceFile source;
            QString error;
            QVERIFY2(source.Open(TestPathBytes(image), &error), qPrintable(error));
            const detail::ImageSpan span{starts_[k], k == 2 ? -1 : starts_[k + 1]};
            detail::SpanDecoder decoder(&span);
            QVERIFY(decoder.Open(source, &error));
            detail::AvPtr<AVFrame> frame(av_frame_alloc());
            int got = 0;
            while ((got = decoder.Next(frame.get(), &error)) > 0) {
                // Both images decode to 16-bit samples, interleaved for WAV and planar for
                // FLAC's s16 or s32 output: the left channel is taken.
                const auto format = AVSampleFormat(frame->format);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    qint16 v = 0;
                    if (format == AV_SAMPLE_FMT_S16)
                        v = reinterpret_cast<const qint16 *>(frame->extended_data[0])[2 * i];
                    else if (format == AV_SAMPLE_FMT_S16P)
                        v = reinterpret_cast<const qint16 *>(frame->extended_data[0])[i];
                    else if (format == AV_SAMPLE_FMT_S32 || format == AV_SAMPLE_FMT_S32P)
                        v = qint16(
                            reinterpret_cast<const qint32 *>(
                                frame->extended_data[0])[format == AV_SAMPLE_FMT_S32 ? 2 * i : i] >>
                            16);
                    else
                        QFAIL("an unexpected sample format");
                    joined.append(reinterpret_cast<const char *>(&v), 2);
                }
                av_frame_unref(frame.get());
            }
            QCOMPARE(got, 0);
        }
        QByteArray left, err;
        QCOMPARE(
            fixtures::RunTool(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-nostdin"), QStringLiteral("-v"),
                               QStringLiteral("error"), QStringLiteral("-i"), image,
                               QStringLiteral("-af"), QStringLiteral("pan=mono|c0=c0"),
                               QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
                              &left, &err),
            0);
        QCOMPARE(joined.size(), starts_[3] * 588 * 2);
        QVERIFY(joined == left);
    }
};

QTEST_GUILESS_MAIN(TestTrackConvert)
#include "tst_track_convert.moc"
