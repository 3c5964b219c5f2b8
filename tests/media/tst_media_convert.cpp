// Conversions of real files made by ffmpeg and sox, checked with ffprobe and by the bytes of the
// MP3: codec, rate, channels and length; the Xing/LAME header; the ID3v2.3 frames in UTF-16 and
// the ID3v1.1 tag in Windows-1251 or Latin-1; the front cover; cancelling; a changing source.
#include "MediaFixtures.h"
#include "media/Convert.h"
#include "media/Loudness.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <thread>

using namespace media;

namespace {

// Splits on single spaces and drops empty pieces, so "-ac 2" becomes {"-ac", "2"}. There is no
// quoting, so no argument built this way can hold a space.
QStringList Args(const char *text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

QStringList Tags(const QString &title, const QString &artist, const QString &album)
{
    // Builds ffmpeg -metadata pairs for title, artist and album, plus a fixed date, track and
    // genre. The tests expect these back as TYER 1988, TRCK 3 and TCON Rock, and in ID3v1 as year
    // 1988, track 3 and genre 17.
    return {QStringLiteral("-metadata"), u"title=" + title,
            QStringLiteral("-metadata"), u"artist=" + artist,
            QStringLiteral("-metadata"), u"album=" + album,
            QStringLiteral("-metadata"), QStringLiteral("date=1988-05-01"),
            QStringLiteral("-metadata"), QStringLiteral("track=3/12"),
            QStringLiteral("-metadata"), QStringLiteral("genre=Rock")};
}

// The first MPEG frame after the ID3v2 tag holds the Xing (VBR) or Info (CBR) header and the
// LAME extension with the encoder's delay and padding.
bool HasLameHeader(const QByteArray &file)
{
    // Skips the ID3v2 tag and looks at the next 400 bytes. The first byte must be 0xFF, the MPEG
    // frame sync, and both the Xing or Info marker and the LAME marker must fall inside that
    // window.
    const QByteArray first = file.mid(fixtures::Id3v2Size(file), 400);
    return first.startsWith('\xff') && (first.contains("Xing") || first.contains("Info")) &&
           first.contains("LAME");
}

} // namespace

class TestMediaConvert : public QObject {
    Q_OBJECT
private:
    // One temporary folder, removed with the object, holds every fixture and output of the run.
    // Names differ by test and data row; cover reuses its picture and plain audio across rows.
    QTemporaryDir dir_;
    QString Path(const QString &name) const { return dir_.filePath(name); }
    // Paths reach the converter and the meter as bytes made by TestPathBytes, never as QString.
    QByteArray Bytes(const QString &name) const { return TestPathBytes(Path(name)); }

    ConvertResult Convert(const QString &source, const QString &out,
                          const ConvertOptions &options = {}, const QString &fallback = {},
                          const FileGain &gain = {})
    {
        // Runs the converter with no progress callback; options, fallback title and gain default
        // to empty.
        return ConvertToMp3(Bytes(source), Bytes(out), options, fallback, {}, gain);
    }

private slots:
    void initTestCase()
    {
        // When any tool the fixtures need is missing, the whole class is skipped with the missing
        // tools named, since every test runs them.
        const QString missing = fixtures::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
    }

    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding"); // ffmpeg's, or sox's when it starts with "sox"
        QTest::addColumn<int>("sourceRate");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<Quality>("quality");
        QTest::addColumn<int>("slackMs"); // how far the lengths may differ
        // Rows whose sourceRate and rate differ check resampling: the 96 kHz FLAC and the 22.05
        // kHz WAV both come out at 44.1 kHz, while the 48 kHz sources keep their rate. The 5.1 row
        // checks the mixdown to two channels.
        QTest::newRow("FLAC stereo") << QStringLiteral("a.flac") << Args("-ac 2") << 44100 << 44100
                                     << 2 << Quality::V2 << 50;
        QTest::newRow("Vorbis") << QStringLiteral("a.ogg") << Args("-ac 2 -c:a libvorbis") << 44100
                                << 44100 << 2 << Quality::V0 << 50;
        QTest::newRow("Opus at 48 kHz") << QStringLiteral("a.opus") << Args("-c:a libopus") << 48000
                                        << 48000 << 1 << Quality::V4 << 50;
        QTest::newRow("ALAC in .m4a") << QStringLiteral("alac.m4a") << Args("-ac 2 -c:a alac")
                                      << 44100 << 44100 << 2 << Quality::Cbr320 << 50;
        QTest::newRow("AAC in .m4a") << QStringLiteral("aac.m4a") << Args("-c:a aac") << 44100
                                     << 44100 << 1 << Quality::Cbr256 << 50;
        // ADTS states no length: FFmpeg estimates it from the bit rate, and the decoder keeps the
        // encoder's priming samples, which nothing in the stream marks.
        QTest::newRow("AAC named .mp3") << QStringLiteral("aac.mp3") << Args("-c:a aac -f adts")
                                        << 44100 << 44100 << 1 << Quality::Cbr192 << 80;
        QTest::newRow("WMA") << QStringLiteral("a.wma") << Args("-ac 2 -c:a wmav2") << 44100
                             << 44100 << 2 << Quality::Cbr128 << 50;
        QTest::newRow("MP3") << QStringLiteral("a.mp3") << Args("-c:a libmp3lame") << 44100 << 44100
                             << 1 << Quality::V2 << 50;
        QTest::newRow("WAV at 22.05 kHz by sox")
            << QStringLiteral("a.wav") << Args("sox -r 22050 -c 1 -b 16") << 22050 << 44100 << 1
            << Quality::V2 << 50;
        QTest::newRow("5.1 FLAC mixed down") << QStringLiteral("six.flac") << Args("-ac 6") << 44100
                                             << 44100 << 2 << Quality::V2 << 50;
        QTest::newRow("FLAC at 96 kHz")
            << QStringLiteral("hi.flac") << Args("-ac 2 -sample_fmt s32") << 96000 << 44100 << 2
            << Quality::V2 << 50;
        QTest::newRow("FLAC at 48 kHz") << QStringLiteral("48.flac") << Args("-ac 2") << 48000
                                        << 48000 << 2 << Quality::V2 << 50;
    }

    void formats()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QFETCH(int, sourceRate);
        QFETCH(Quality, quality);
        QFETCH(int, slackMs);
        // A list starting with "sox" builds the source with sox instead. For the WAV row this runs
        // sox -n -r 22050 -c 1 -b 16 a.wav synth 2 pinknoise tremolo 3 40, two seconds of mono
        // pink noise.
        if (encoding.value(0) == u"sox") {
            QVERIFY(fixtures::Run(QStringLiteral("sox"),
                                  QStringList{QStringLiteral("-n")} + encoding.mid(1) +
                                      QStringList{Path(name), QStringLiteral("synth"),
                                                  QStringLiteral("2"), QStringLiteral("pinknoise"),
                                                  QStringLiteral("tremolo"), QStringLiteral("3"),
                                                  QStringLiteral("40")}));
        } else {
            QVERIFY(fixtures::Tone(Path(name), encoding, sourceRate));
        }
        // The source's own probed length is the reference both for the reported durationMs and for
        // the output's probed length, each within slackMs.
        const double sourceSeconds = fixtures::Seconds(fixtures::Probe(Path(name)));
        QVERIFY(sourceSeconds > 1.5);

        ConvertOptions options;
        options.quality = quality;
        const QString out = name + u".mp3";
        // The last check expects this fallback name in TIT2.
        const ConvertResult r = Convert(name, out, options, QStringLiteral("Запасное имя"));
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        QVERIFY(r.error.isEmpty());
        QVERIFY2(qAbs(r.durationMs - sourceSeconds * 1000) <= slackMs,
                 qPrintable(QString::number(r.durationMs)));

        const QJsonObject probe = fixtures::Probe(Path(out));
        const QJsonObject audio = fixtures::FirstStream(probe, QStringLiteral("audio"));
        QCOMPARE(audio.value(u"codec_name").toString(), QStringLiteral("mp3"));
        QTEST(audio.value(u"sample_rate").toString().toInt(), "rate");
        QTEST(audio.value(u"channels").toInt(), "channels");
        // FFmpeg counts the encoder's delay into the length and starts the audio after it.
        const double seconds =
            fixtures::Seconds(probe) - audio.value(u"start_time").toString().toDouble();
        QVERIFY2(qAbs(seconds - sourceSeconds) * 1000 <= slackMs,
                 qPrintable(QStringLiteral("%1 s against %2 s").arg(seconds).arg(sourceSeconds)));

        const QByteArray file = fixtures::Read(Path(out));
        // The output must begin with an ID3v2.3 header (major version 3, revision 0) and end with
        // a 128-byte ID3v1 tag.
        QVERIFY(file.startsWith(QByteArray("ID3\x03\x00", 5)));
        QVERIFY(HasLameHeader(file));
        QVERIFY(file.right(128).startsWith("TAG"));
        // The muxer wrote no tag of its own: one ID3v2 tag, then audio.
        QCOMPARE(file.indexOf("ID3", 3), -1);
        QCOMPARE(fixtures::FrameText(fixtures::Id3v2Frames(file).value("TIT2")),
                 QStringLiteral("Запасное имя"));
    }

    void tags_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<bool>("cp1251");
        QTest::addColumn<QByteArray>("v1Title");
        QTest::addColumn<QByteArray>("v1Artist");
        QTest::addColumn<QByteArray>("v1Album");
        // The album holds letters that neither code page has in full. Under Windows-1251 it is
        // spelled wholly in ASCII; under Latin-1 the letters Latin-1 has are kept and the rest are
        // spelled out, while the Cyrillic title and artist are transliterated.
        const QByteArray dorogaCp1251("\xc4\xee\xf0\xee\xe3\xe0 \xe4\xee\xec\xee\xe9");
        QTest::newRow("FLAC, Windows-1251")
            << QStringLiteral("flac") << Args("-ac 2") << true << dorogaCp1251
            << QByteArray("\xca\xe8\xed\xee") << QByteArray("Ore AE ss L zhong");
        QTest::newRow("FLAC, Latin-1")
            << QStringLiteral("flac") << Args("-ac 2") << false << QByteArray("Doroga domoy")
            << QByteArray("Kino") << QByteArray("\xd8re \xc6 \xdf L zhong");
        // Each container stores tags its own way (Vorbis comments, MP4 atoms, ID3v2.4, WMA
        // attributes), and every row expects the same ID3 result.
        QTest::newRow("Vorbis") << QStringLiteral("ogg") << Args("-c:a libvorbis") << true
                                << dorogaCp1251 << QByteArray("\xca\xe8\xed\xee")
                                << QByteArray("Ore AE ss L zhong");
        QTest::newRow("MP4 atoms")
            << QStringLiteral("m4a") << Args("-c:a aac") << true << dorogaCp1251
            << QByteArray("\xca\xe8\xed\xee") << QByteArray("Ore AE ss L zhong");
        QTest::newRow("ID3v2.4 of an MP3")
            << QStringLiteral("mp3") << Args("-c:a libmp3lame -id3v2_version 4") << true
            << dorogaCp1251 << QByteArray("\xca\xe8\xed\xee") << QByteArray("Ore AE ss L zhong");
        QTest::newRow("WMA") << QStringLiteral("wma") << Args("-c:a wmav2") << true << dorogaCp1251
                             << QByteArray("\xca\xe8\xed\xee") << QByteArray("Ore AE ss L zhong");
    }

    void tags()
    {
        QFETCH(QString, container);
        QFETCH(QStringList, encoding);
        QFETCH(bool, cp1251);
        // The name carries the data tag and the code-page flag, so no two rows write the same
        // file.
        const QString source = QStringLiteral("tagged-%1-%2.%3")
                                   .arg(QTest::currentDataTag())
                                   .arg(cp1251)
                                   .arg(container);
        const QString album = QStringLiteral("Øre Æ ß Ł 中");
        QVERIFY(fixtures::Tone(Path(source), encoding + Tags(QStringLiteral("Дорога домой"),
                                                             QStringLiteral("Кино"), album)));
        ConvertOptions options;
        options.id3v1Cp1251 = cp1251;
        const ConvertResult r = Convert(source, source + u".mp3", options, QStringLiteral("не то"));
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));

        const QByteArray file = fixtures::Read(Path(source + u".mp3"));
        const auto frames = fixtures::Id3v2Frames(file);
        // UTF-16 with a byte-order mark.
        QVERIFY(frames.value("TIT2").startsWith("\x01\xff\xfe"));
        QCOMPARE(fixtures::FrameText(frames.value("TIT2")), QStringLiteral("Дорога домой"));
        QCOMPARE(fixtures::FrameText(frames.value("TPE1")), QStringLiteral("Кино"));
        QCOMPARE(fixtures::FrameText(frames.value("TALB")), album);
        // The date 1988-05-01 from Tags leaves only the year in TYER. The track "3/12" is compared
        // only on its part before the slash.
        QCOMPARE(fixtures::FrameText(frames.value("TYER")), QStringLiteral("1988"));
        QCOMPARE(fixtures::FrameText(frames.value("TRCK")).section(u'/', 0, 0),
                 QStringLiteral("3"));
        QCOMPARE(fixtures::FrameText(frames.value("TCON")), QStringLiteral("Rock"));

        // ID3v1 fields are read by offset within the last 128 bytes: title at 3, artist at 33 and
        // album at 63, each up to 30 bytes, then the year at 93 for 4 bytes.
        QVERIFY(file.right(128).startsWith("TAG"));
        QTEST(fixtures::Id3v1Field(file, 3), "v1Title");
        QTEST(fixtures::Id3v1Field(file, 33), "v1Artist");
        QTEST(fixtures::Id3v1Field(file, 63), "v1Album");
        QCOMPARE(fixtures::Id3v1Field(file, 93, 4), QByteArray("1988"));
        // A zero at byte 125 followed by the track at 126 is what marks ID3v1.1 rather than ID3v1.
        QCOMPARE(file.right(128).at(125), '\0');
        QCOMPARE(file.right(128).at(126), '\x03');           // ID3v1.1 track number
        QCOMPARE(uchar(file.right(128).at(127)), uchar(17)); // Rock
    }

    // Russian in Latin-1 keeps its sounds (BGN/PCGN), and a WMA's year is Windows Media's own
    // attribute.
    void latinRussianAndWmaYear()
    {
        const QString source = QStringLiteral("latin-russian.wma");
        // The year exists only as the WMA attribute WM/Year, so TYER 1986 shows the converter
        // reads it from there.
        QVERIFY(fixtures::Tone(Path(source),
                               {QStringLiteral("-c:a"), QStringLiteral("wmav2"),
                                QStringLiteral("-metadata"), QStringLiteral("title=Жук щука чай"),
                                QStringLiteral("-metadata"), QStringLiteral("artist=ЮЛА Яхта"),
                                QStringLiteral("-metadata"), QStringLiteral("album=цапля шум, ёж"),
                                QStringLiteral("-metadata"), QStringLiteral("WM/Year=1986")}));
        ConvertOptions options;
        // Latin-1 is chosen, so the Cyrillic text must be transliterated in the ID3v1 tag.
        options.id3v1Cp1251 = false;
        const ConvertResult r = Convert(source, source + u".mp3", options);
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const QByteArray file = fixtures::Read(Path(source + u".mp3"));
        QCOMPARE(fixtures::FrameText(fixtures::Id3v2Frames(file).value("TYER")),
                 QStringLiteral("1986"));
        // For example, "Жук щука чай" gives "Zhuk shchuka chay", and "ЮЛА" becomes "YULA", keeping
        // the capitals the source had.
        QCOMPARE(fixtures::Id3v1Field(file, 3), QByteArray("Zhuk shchuka chay"));
        QCOMPARE(fixtures::Id3v1Field(file, 33), QByteArray("YULA Yakhta"));
        QCOMPARE(fixtures::Id3v1Field(file, 63), QByteArray("tsaplya shum, yezh"));
        QCOMPARE(fixtures::Id3v1Field(file, 93, 4), QByteArray("1986"));
    }

    // An MP3 retagged for old stereos: the tags a converted file gets, its other frames kept,
    // its old ID3v1 replaced, and the audio between byte for byte the source's.
    void retagKeepsTheAudio()
    {
        const QString source = QStringLiteral("retag.mp3");
        // The source has an ID3v2.4 tag, an ID3v1 tag and a comment. The retag must rewrite the
        // first, replace the second and keep the third.
        QVERIFY(fixtures::Tone(Path(source),
                               QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                           QStringLiteral("-id3v2_version"), QStringLiteral("4"),
                                           QStringLiteral("-write_id3v1"), QStringLiteral("1"),
                                           QStringLiteral("-metadata"),
                                           QStringLiteral("comment=оставить")} +
                                   Tags(QStringLiteral("Дорога домой"), QStringLiteral("Кино"),
                                        QStringLiteral("Ночь"))));
        ConvertOptions options;
        options.retagMp3 = true;
        const ConvertResult r = Convert(source, source + u".out", options, QStringLiteral("не то"));
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        // Even a retag with no encoding reports durationMs, about the two seconds of the tone
        // here.
        QVERIFY(r.durationMs > 1900 && r.durationMs < 2200);
        const QByteArray in = fixtures::Read(Path(source)),
                         out = fixtures::Read(Path(source + u".out"));
        QVERIFY(in.right(128).startsWith("TAG"));
        const qsizetype inStart = fixtures::Id3v2Size(in), outStart = fixtures::Id3v2Size(out);
        // The audio is everything between the ID3v2 tag and the last 128 bytes, the ID3v1 tag
        // checked just above. The output must hold the same bytes between its own tags.
        const QByteArray audio = in.mid(inStart, in.size() - 128 - inStart);
        QCOMPARE(out.mid(outStart, out.size() - 128 - outStart), audio);
        // Byte 3 of an ID3v2 header is the major version. The 2.4 source comes out as 2.3, so its
        // date moves from TDRC to TYER.
        QCOMPARE(out.at(3), '\x03'); // ID3v2.3
        const auto frames = fixtures::Id3v2Frames(out);
        QVERIFY(frames.value("TIT2").startsWith("\x01\xff\xfe"));
        QCOMPARE(fixtures::FrameText(frames.value("TIT2")), QStringLiteral("Дорога домой"));
        QCOMPARE(fixtures::FrameText(frames.value("TYER")), QStringLiteral("1988"));
        QVERIFY(!frames.contains("TDRC"));
        QVERIFY(frames.contains("TXXX")); // the other frames kept
        QVERIFY(frames.contains("TSSE"));
        QCOMPARE(fixtures::Id3v1Field(out, 3),
                 QByteArray("\xc4\xee\xf0\xee\xe3\xe0 \xe4\xee\xec\xee\xe9"));
        // Searching only the last 256 bytes, the first TAG found must be the final 128-byte tag.
        // The source's ID3v1 was therefore replaced, not left in front of the new one.
        QCOMPARE(out.indexOf("TAG", out.size() - 256), out.size() - 128); // one ID3v1 tag

        // Without retagging an MP3 given to the converter is encoded again.
        const ConvertResult encoded = Convert(source, source + u".again", {}, {});
        QVERIFY2(encoded.status == ConvertResult::Done, qPrintable(encoded.error));
        const QByteArray again = fixtures::Read(Path(source + u".again"));
        QVERIFY(again.indexOf(audio.left(4096)) < 0);
    }

    // What an MP3 retagged had of its own stays: its ID3v1 comment, the whole date, the front
    // cover's description (on the new front cover) and the other pictures (a back cover).
    void retagKeepsCommentDateAndPictures()
    {
        const QString front = Path(QStringLiteral("front.png")),
                      back = Path(QStringLiteral("back.png"));
        // Makes two single-colour 32×32 PNGs, red for the front cover and blue for the back.
        for (const auto &[file, colour] : {std::pair{front, "red"}, std::pair{back, "blue"}})
            QVERIFY(fixtures::Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"),
                                      QStringLiteral("-i"),
                                      QStringLiteral("color=%1:s=32x32").arg(QLatin1String(colour)),
                                      QStringLiteral("-frames:v"), QStringLiteral("1"), file}));
        const QString source = QStringLiteral("retag-keeps.mp3");
        // Both pictures go in as extra streams of the MP3. Each stream's comment names its picture
        // type and its title becomes the picture's description, as the probe at the end reads
        // them.
        QVERIFY(fixtures::Ffmpeg(
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=2"), QStringLiteral("-i"), front,
                        QStringLiteral("-i"), back}
            << Args("-map 0 -map 1 -map 2 -c:a libmp3lame -c:v copy -id3v2_version 4")
            << QStringLiteral("-metadata") << QStringLiteral("title=Жук")
            << QStringLiteral("-metadata") << QStringLiteral("date=1986-04-01")
            << QStringLiteral("-metadata:s:v:0") << QStringLiteral("title=Лицевая")
            << QStringLiteral("-metadata:s:v:0") << QStringLiteral("comment=Cover (front)")
            << QStringLiteral("-metadata:s:v:1") << QStringLiteral("title=Оборот")
            << QStringLiteral("-metadata:s:v:1") << QStringLiteral("comment=Cover (back)")
            << Path(source)));
        // An ID3v1.1 tag of the 2000s, its comment «оставить» in Windows-1251.
        QByteArray v1(128, '\0');
        // Title, artist, album and year stay zero. The comment fills 8 of its 28 bytes from 97;
        // the zero at 125 and track 5 at 126 make the tag ID3v1.1; genre 255 means no genre.
        v1.replace(0, 3, "TAG");
        v1.replace(97, 8, "\xee\xf1\xf2\xe0\xe2\xe8\xf2\xfc");
        v1[126] = 5;
        v1[127] = char(255);
        {
            QFile f(Path(source));
            // Appending places the hand-made tag in the last 128 bytes, where ID3v1 is looked for.
            QVERIFY(f.open(QIODevice::Append) && f.write(v1) == 128);
        }
        ConvertOptions options;
        options.retagMp3 = true;
        const ConvertResult r = Convert(source, source + u".out", options);
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const QByteArray out = fixtures::Read(Path(source + u".out"));
        // The whole 28-byte comment field is compared, so the comment must come back as the same
        // Windows-1251 bytes with zeros after them.
        QCOMPARE(fixtures::Id3v1Field(out, 97, 28), QByteArray("\xee\xf1\xf2\xe0\xe2\xe8\xf2\xfc"));
        const auto frames = fixtures::Id3v2Frames(out);
        QCOMPARE(fixtures::FrameText(frames.value("TYER")), QStringLiteral("1986"));
        // ID3v2.3 has no full-date frame, so 1986-04-01 is split into TYER 1986 and TDAT in DDMM
        // form, 0104.
        QCOMPARE(fixtures::FrameText(frames.value("TDAT")), QStringLiteral("0104"));
        QMap<QString, QString> pictures; // type → description
        // Reads the pictures back through ffprobe, where each attached picture shows as a video
        // stream.
        for (const auto &s : fixtures::Probe(Path(source + u".out")).value(u"streams").toArray()) {
            const QJsonObject tags = s.toObject().value(u"tags").toObject();
            if (s.toObject().value(u"codec_type").toString() == QStringLiteral("video"))
                pictures.insert(tags.value(u"comment").toString(), tags.value(u"title").toString());
        }
        // The front cover keeps the source's description, and the back cover comes through as
        // well.
        QCOMPARE(pictures, (QMap<QString, QString>{
                               {QStringLiteral("Cover (front)"), QStringLiteral("Лицевая")},
                               {QStringLiteral("Cover (back)"), QStringLiteral("Оборот")}}));
    }

    // Tracks at about -30, -20 and -10 LUFS, and a quiet one with a peak at 0 dBFS: measured as
    // FFmpeg's own meter measures them, and each conversion at the target within 1 LU with its
    // true peak at most -1 dBTP (the quiet one with the peak as loud as that allows: the gain
    // is lowered for it, never a limiter).
    void levelToTarget_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("peaky");
        // Two identical channels of a 440 Hz sine; only the amplitude differs between rows, and it
        // alone sets each row's loudness.
        QTest::newRow("-30 LUFS") << QStringLiteral("sin(2*PI*440*t)*0.0486") << false;
        QTest::newRow("-20 LUFS") << QStringLiteral("sin(2*PI*440*t)*0.1538") << false;
        QTest::newRow("-10 LUFS") << QStringLiteral("sin(2*PI*440*t)*0.4863") << false;
        // A 0.05 sine with a 2 ms step of 0.94 added at two seconds. The sum peaks at 0.99, about
        // 0 dBFS, while the loudness stays low, so reaching -16 LUFS would need more gain than the
        // peak allows.
        QTest::newRow("peak at 0 dBFS")
            << QStringLiteral("sin(2*PI*440*t)*0.05+0.94*between(t,2,2.002)") << true;
    }
    void levelToTarget()
    {
        QFETCH(QString, source);
        QFETCH(bool, peaky);
        const QString file =
            QStringLiteral("level-%1.flac")
                .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        // aevalsrc takes the expression for both channels and makes six seconds at 44.1 kHz.
        QVERIFY(fixtures::Ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("aevalsrc='%1|%1':s=44100:d=6").arg(source), Path(file)}));
        // The fixture's R128 figures are the reference the converter's meter must match: loudness
        // within 0.3 LU, peak within 0.5 dB and length within 50 ms.
        const fixtures::R128 before = fixtures::MeasureR128(Path(file));
        QString error;
        const std::optional<Loudness> measured = MeasureLoudness(Bytes(file), {}, &error);
        QVERIFY2(measured, qPrintable(error));
        QVERIFY2(qAbs(measured->lufs - before.lufs) < 0.3,
                 qPrintable(QStringLiteral("%1 against %2").arg(measured->lufs).arg(before.lufs)));
        QVERIFY(qAbs(measured->peakDb - before.peakDb) < 0.5);
        QVERIFY(qAbs(measured->durationMs - 6000) < 50);

        // Aims a single track at -16 LUFS and hands both the gain and the room left under the peak
        // to the conversion.
        const LevelGains gains = LevelGain({*measured}, -16);
        FileGain gain;
        gain.gainDb = gains.gainDb;
        gain.peakRoomDb = gains.peakRoomDb;
        const ConvertResult r = Convert(file, file + u".mp3", {}, {}, gain);
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const fixtures::R128 after = fixtures::MeasureR128(Path(file + u".mp3"));
        const QString figures =
            QStringLiteral("%1 LUFS, %2 dBTP").arg(after.lufs).arg(after.peakDb);
        // Every row must keep its true peak at or below -1 dBTP.
        QVERIFY2(after.peakDb <= -1, qPrintable(figures));
        // The peaky row cannot reach the target. It must stay below -17 LUFS, yet bring its peak
        // within 1.5 dB of the -1 dBTP ceiling.
        if (peaky)
            QVERIFY2(after.lufs < -17 && after.peakDb > -2.5, qPrintable(figures));
        else
            QVERIFY2(qAbs(after.lufs + 16) <= 1, qPrintable(figures));
    }

    // An MP3 leveled without a second encoding: decoded, it is the original scaled by 2^(n/4)
    // for n steps of its global gain; 0 steps leave it byte for byte.
    void mp3LeveledLosslessly()
    {
        const QString source = QStringLiteral("steps.mp3");
        // Encoded at a fixed 192 kbit/s.
        QVERIFY(fixtures::Tone(Path(source), Args("-c:a libmp3lame -b:a 192k")));
        const QByteArray original = fixtures::DecodedFloats(Path(source));
        QVERIFY(original.size() > 100000);
        // Each global-gain step scales samples by 2^(1/4), about 1.505 dB, so the wanted gain is
        // rounded to steps. 3.2 dB gives 2 steps (factor 1.414); -4.4 dB gives -3 steps (factor
        // 0.595); 0.6 dB gives 0 steps, which must leave the file byte for byte.
        for (const double gain : {3.2, -4.4, 0.6}) {
            ConvertOptions options;
            options.level = Level::Track;
            FileGain fileGain;
            fileGain.gainDb = gain;
            const QString out = source + QString::number(gain) + u".mp3";
            const ConvertResult r = Convert(source, out, options, {}, fileGain);
            QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
            const int steps = int(std::lround(gain / 1.5));
            if (steps == 0) {
                QCOMPARE(fixtures::Read(Path(out)), fixtures::Read(Path(source)));
                continue;
            }
            const QByteArray leveled = fixtures::DecodedFloats(Path(out));
            // The sample count must not change, only the scale.
            QCOMPARE(leveled.size(), original.size());
            const auto *a = reinterpret_cast<const float *>(original.constData());
            const auto *b = reinterpret_cast<const float *>(leveled.constData());
            const double factor = std::pow(2.0, steps / 4.0);
            double worst = 0;
            // The worst difference, over every decoded float, between the output and the original
            // times the factor must stay under 1e-4.
            for (qsizetype i = 0; i < original.size() / 4; ++i)
                worst = std::max(worst, std::abs(double(b[i]) - a[i] * factor));
            QVERIFY2(worst < 1e-4, qPrintable(QString::number(worst)));
        }
        // The peak's room caps the steps: 3 dB wanted, 2 dB allowed gives one step.
        ConvertOptions capped;
        capped.level = Level::Track;
        FileGain room;
        room.gainDb = 3;
        room.peakRoomDb = 2;
        QVERIFY(Convert(source, source + u".capped.mp3", capped, {}, room).status ==
                ConvertResult::Done);
        const QByteArray once = fixtures::DecodedFloats(Path(source + u".capped.mp3"));
        const auto *a = reinterpret_cast<const float *>(original.constData());
        const auto *b = reinterpret_cast<const float *>(once.constData());
        // The array holds size/4 floats, so index size/8 is the middle sample.
        const qsizetype mid = original.size() / 8;
        QVERIFY(std::abs(b[mid] - a[mid] * std::pow(2.0, 0.25)) < 1e-4);
    }

    // What leveling measures of a source is what its conversion makes: the same samples (an
    // MP4's edit list ends both, the decoder's last frame runs past it), so the measure before
    // a conversion and the one the conversion takes on its way agree to the last block.
    void measuredAsMade()
    {
        const QString name = QStringLiteral("made.m4a");
        QVERIFY(fixtures::Tone(Path(name), Args("-c:a aac"), 44100, 3));
        QString error;
        const std::optional<Loudness> before = MeasureLoudness(Bytes(name), {}, &error);
        QVERIFY2(before, qPrintable(error));
        ConvertOptions options;
        options.level = Level::Track;
        FileGain gain;
        // gain.measure, together with Level::Track, makes the conversion meter what it encodes and
        // return the result in r.measured.
        gain.measure = true;
        const ConvertResult r = Convert(name, name + u".mp3", options, {}, gain);
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        QVERIFY(r.measured);
        // Length, peak and block count must match exactly, which holds only if both passes read
        // the same samples. The loudness is a floating-point sum, so it is held to 1e-6.
        QCOMPARE(before->durationMs, r.durationMs);
        QCOMPARE(before->peakDb, r.measured->peakDb);
        QCOMPARE(before->blocks, r.measured->blocks);
        QVERIFY2(
            qAbs(before->lufs - r.measured->lufs) < 1e-6,
            qPrintable(QStringLiteral("%1 against %2").arg(before->lufs).arg(r.measured->lufs)));
    }

    // Text as the source's own bytes, put into a FLAC's Vorbis comment in place of a
    // placeholder of the same length.
    void tagText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("v2Title");
        QTest::addColumn<QByteArray>("v1Title");
        // With default options, ID3v1 is written in Windows-1251. Bytes that aren't valid UTF-8,
        // as in this row and the broken-UTF-8 row, are read as Windows-1251 for ID3v2 and come
        // back unchanged in ID3v1.
        QTest::newRow("Windows-1251 bytes, not UTF-8")
            << QByteArray("\xc4\xee\xf0\xee\xe3\xe0") << QStringLiteral("Дорога")
            << QByteArray("\xc4\xee\xf0\xee\xe3\xe0");
        // CR LF becomes two spaces and the tab becomes one.
        QTest::newRow("line breaks and tabs")
            << QByteArray("a\r\nb\tc") << QStringLiteral("a  b c") << QByteArray("a  b c");
        QTest::newRow("broken UTF-8") << QByteArray("ab\xd0\xff\xc0z") << QStringLiteral("abРяАz")
                                      << QByteArray("ab\xd0\xff\xc0z");
        // The text ends at the NUL.
        QTest::newRow("a NUL inside")
            << QByteArray("ab\0cdef", 7) << QStringLiteral("ab") << QByteArray("ab");
        // Text made only of spaces counts as none, so the fallback title fills both tags.
        QTest::newRow("only spaces") << QByteArray("      ") << QStringLiteral("Запасное")
                                     << QByteArray("\xc7\xe0\xef\xe0\xf1\xed\xee\xe5");
    }

    void tagText()
    {
        QFETCH(QByteArray, bytes);
        const QString name =
            QStringLiteral("text-%1.flac").arg(QTest::currentDataTag()).replace(u' ', u'_');
        // The placeholder is exactly as long as the bytes that replace it; every row has at least
        // the 3 bytes the XYZ prefix needs. Swapping in place therefore leaves every length field
        // of the FLAC's Vorbis comment valid.
        const QByteArray placeholder = QByteArray("XYZ").append(QByteArray(bytes.size() - 3, 'q'));
        QVERIFY(fixtures::Tone(Path(name), {QStringLiteral("-metadata"),
                                            QString::fromLatin1("title=" + placeholder)}));
        QByteArray file = fixtures::Read(Path(name));
        // The match starts at "title=", so adding 6 reaches the value.
        const qsizetype at = file.indexOf(QByteArray("title=" + placeholder));
        QVERIFY(at > 0);
        file.replace(at + 6, bytes.size(), bytes);
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        const ConvertResult r = Convert(name, name + u".mp3", {}, QStringLiteral("Запасное"));
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const QByteArray out = fixtures::Read(Path(name + u".mp3"));
        QTEST(fixtures::FrameText(fixtures::Id3v2Frames(out).value("TIT2")), "v2Title");
        QTEST(fixtures::Id3v1Field(out, 3), "v1Title");
    }

    void longTitle()
    {
        QString title;
        // Each round adds 9 characters ("Дорога", a space, a digit, a space), so 1000 rounds make
        // 9000, and the two CJK letters bring the total to 9002.
        for (int i = 0; i < 1000; ++i)
            title += QStringLiteral("Дорога ") + QString::number(i % 10) + u' ';
        title += QStringLiteral("中文");
        QVERIFY(title.size() > 9000);
        QVERIFY(fixtures::Tone(Path(QStringLiteral("long.flac")),
                               {QStringLiteral("-metadata"), u"title=" + title}));
        const ConvertResult r = Convert(QStringLiteral("long.flac"), QStringLiteral("long.mp3"));
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const QByteArray out = fixtures::Read(Path(QStringLiteral("long.mp3")));
        const QString written = fixtures::FrameText(fixtures::Id3v2Frames(out).value("TIT2"));
        // TIT2 is cut to between 500 and 1000 characters and must remain a prefix of the title.
        // The ID3v1 title fills its full 30 bytes, and the whole ID3v2 tag stays under 16 KiB.
        QVERIFY(written.size() >= 500 && written.size() <= 1000);
        QVERIFY(title.startsWith(written));
        QCOMPARE(fixtures::Id3v1Field(out, 3).size(), 30);
        QVERIFY(fixtures::Id3v2Size(out) < 16 * 1024);
    }

    void cover_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<int>("width"); // 0: no cover in the output
        QTest::addColumn<int>("height");
        // A side longer than 500 px is scaled so the longer side becomes 500. 1200×800 gives
        // 500×333 (800·500/1200 = 333.3), and 800×1200 gives 333×500, while 300×200 is kept as it
        // is.
        QTest::newRow("PNG in FLAC")
            << QStringLiteral("flac") << QStringLiteral("1200x800.png") << true << 500 << 333;
        QTest::newRow("JPEG in MP3")
            << QStringLiteral("mp3") << QStringLiteral("800x1200.jpg") << true << 333 << 500;
        QTest::newRow("JPEG in M4A")
            << QStringLiteral("m4a") << QStringLiteral("1200x800.jpg") << true << 500 << 333;
        QTest::newRow("small JPEG kept")
            << QStringLiteral("flac") << QStringLiteral("300x200.jpg") << true << 300 << 200;
        QTest::newRow("covers off")
            << QStringLiteral("flac") << QStringLiteral("1200x800.png") << false << 0 << 0;
        // A picture with any side over 10,000 px is dropped, just as every picture is when covers
        // is off.
        QTest::newRow("a side over 10,000 px")
            << QStringLiteral("flac") << QStringLiteral("200x12000.png") << true << 0 << 0;
    }

    void cover()
    {
        QFETCH(QString, container);
        QFETCH(QString, picture);
        QFETCH(bool, covers);
        QFETCH(int, width);
        const QString pic = Path(picture);
        // Pictures and plain audio are made once and shared across rows. testsrc takes its size
        // from the file name, so "1200x800.png" gives size=1200x800.
        if (!QFile::exists(pic))
            QVERIFY(fixtures::Ffmpeg(
                {"-f", "lavfi", "-i",
                 QStringLiteral("testsrc=size=%1").arg(picture.section(u'.', 0, 0)), "-frames:v",
                 "1", "-update", "1", pic}));
        const QString audio = Path(u"plain." + container);
        if (!QFile::exists(audio))
            QVERIFY(fixtures::Tone(audio, container == u"m4a" ? Args("-c:a aac") : QStringList{}));
        const QString source = QStringLiteral("cover-%1.%2").arg(picture, container);
        // Muxes by stream copy, marking the picture as attached and labelled as the front cover;
        // -id3v2_version 3 matters only for the MP3 row.
        QVERIFY(fixtures::Ffmpeg({"-i", audio, "-i", pic, "-map", "0:a", "-map", "1:v", "-c",
                                  "copy", "-disposition:v:0", "attached_pic", "-metadata:s:v",
                                  "comment=Cover (front)", "-id3v2_version", "3", Path(source)}));
        ConvertOptions options;
        options.covers = covers;
        const ConvertResult r = Convert(source, source + u".mp3", options);
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const QByteArray out = fixtures::Read(Path(source + u".mp3"));
        const auto frames = fixtures::Id3v2Frames(out);
        QCOMPARE(frames.contains("APIC"), width > 0);
        if (width == 0)
            return;
        // The APIC frame starts with text encoding 0, then the MIME type and its closing zero,
        // then picture type 3, the front cover. Every kept cover comes out as JPEG, whatever
        // format the source held.
        QVERIFY(frames.value("APIC").startsWith(QByteArray("\0image/jpeg\0\x03", 13)));
        QFile jpeg(Path(source + u".jpg"));
        QVERIFY(jpeg.open(QIODevice::WriteOnly));
        // Writes the picture bytes to a file so that ffprobe can report the format and size.
        jpeg.write(fixtures::ApicPicture(frames.value("APIC")));
        jpeg.close();
        const QJsonObject shown =
            fixtures::FirstStream(fixtures::Probe(jpeg.fileName()), QStringLiteral("video"));
        QCOMPARE(shown.value(u"codec_name").toString(), QStringLiteral("mjpeg"));
        QCOMPARE(shown.value(u"width").toInt(), width);
        QTEST(shown.value(u"height").toInt(), "height");
    }

    // A picture of 50 MB, far more than a cover, is left out; the tag stays small.
    void hugeCover()
    {
        // A 24-bit BMP of noise: 4096 × 4096 × 3 bytes and its header.
        const int side = 4096;
        // 54 header bytes (a 14-byte file header and a 40-byte info header), then 4096·4096·3 =
        // 50,331,648 bytes of pixels, 50,331,702 bytes in all.
        QByteArray bmp(54 + side * side * 3, '\0');
        // Stores v little-endian, byte by byte, as BMP fields are stored.
        auto put32 = [&](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                bmp[at + i] = char(v >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        // File size at 2, pixel-data offset 54 at 10, info-header size 40 at 14, width at 18,
        // height at 22, one plane at 26 and 24 bits per pixel at 28.
        put32(2, quint32(bmp.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, side);
        put32(22, side);
        bmp[26] = 1;
        bmp[28] = 24;
        QRandomGenerator rng(7);
        // Noise from a fixed seed, so every run writes the same file. Filling starts at 56 and
        // covers (size−56)/4 = 12,582,911 words, leaving the first two and last two pixel bytes
        // zero.
        rng.fillRange(reinterpret_cast<quint32 *>(bmp.data() + 56), (bmp.size() - 56) / 4);
        QFile f(Path(QStringLiteral("huge.bmp")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bmp);
        f.close();
        QVERIFY(bmp.size() > 50'000'000);
        QVERIFY(fixtures::Tone(Path(QStringLiteral("plain-huge.flac")), {}));
        // The BMP is copied unchanged into the MP3 as an attached picture, so the source's tag
        // carries the whole bitmap.
        QVERIFY(fixtures::Ffmpeg({"-i", Path(QStringLiteral("plain-huge.flac")), "-i", f.fileName(),
                                  "-map", "0:a", "-map", "1:v", "-c", "copy", "-disposition:v:0",
                                  "attached_pic", "-c:a", "libmp3lame", "-id3v2_version", "3",
                                  Path(QStringLiteral("huge.mp3"))}));
        const ConvertResult r = Convert(QStringLiteral("huge.mp3"), QStringLiteral("huge.out.mp3"));
        QVERIFY2(r.status == ConvertResult::Done, qPrintable(r.error));
        const QByteArray out = fixtures::Read(Path(QStringLiteral("huge.out.mp3")));
        QVERIFY(!fixtures::Id3v2Frames(out).contains("APIC"));
        // The output tag stays under 300 KiB, and a LAME header still comes right after it.
        QVERIFY(fixtures::Id3v2Size(out) < 300 * 1024);
        QVERIFY(HasLameHeader(out));
    }

    void cancel()
    {
        QVERIFY(fixtures::Tone(Path(QStringLiteral("cancel.flac")), {}, 44100, 30));
        // calls counts callbacks, last holds the latest position, and ordered stays true only
        // while positions never fall and never pass 30 s.
        int calls = 0;
        qint64 last = -1;
        bool ordered = true;
        const ConvertResult r =
            ConvertToMp3(Bytes(QStringLiteral("cancel.flac")), Bytes(QStringLiteral("cancel.mp3")),
                         {}, {}, [&](qint64 ms) {
                             ordered = ordered && ms >= last && ms <= 30000;
                             last = ms;
                             // Long enough a pause that the next frame reports again, however fast
                             // the machine.
                             if (++calls == 1)
                                 QThread::msleep(250);
                             // The first call returns true and the second false, which must
                             // cancel. Exactly two calls shows that none came after false.
                             return calls < 2;
                         });
        QCOMPARE(r.status, ConvertResult::Cancelled);
        QCOMPARE(calls, 2);
        QVERIFY(ordered);
        // Cancellation stopped the run before the end of the 30 s.
        QVERIFY(last < 30000);
        // The partial output is the caller's to remove.
        QVERIFY(QFile::exists(Path(QStringLiteral("cancel.mp3"))));
    }

    void progressReachesTheEnd()
    {
        QVERIFY(fixtures::Tone(Path(QStringLiteral("progress.flac")), {}, 44100, 10));
        qint64 last = -1;
        const ConvertResult r =
            ConvertToMp3(Bytes(QStringLiteral("progress.flac")),
                         Bytes(QStringLiteral("progress.mp3")), {}, {}, [&](qint64 ms) {
                             // A position that goes back returns false, which would cancel the run
                             // and fail the Done check below.
                             if (ms < last)
                                 return false;
                             last = ms;
                             return true;
                         });
        QCOMPARE(r.status, ConvertResult::Done);
        // The last reported position lies within the final length, and that length is 10 s within
        // 50 ms.
        QVERIFY(last >= 0 && last <= r.durationMs);
        QVERIFY(qAbs(r.durationMs - 10000) <= 50);
    }

    void sourceChanges()
    {
        QVERIFY(fixtures::Tone(Path(QStringLiteral("changing.flac")), {}, 44100, 3));
        bool appended = false;
        const ConvertResult r =
            ConvertToMp3(Bytes(QStringLiteral("changing.flac")),
                         Bytes(QStringLiteral("changing.mp3")), {}, {}, [&](qint64) {
                             // On the first progress report, appends four bytes to the source
                             // while it is being converted; later calls change nothing.
                             if (!appended) {
                                 QFile f(Path(QStringLiteral("changing.flac")));
                                 appended = f.open(QIODevice::Append) && f.write("more") == 4;
                             }
                             return true;
                         });
        QVERIFY(appended);
        // The conversion must fail with its message that the file changed during conversion.
        QCOMPARE(r.status, ConvertResult::Failed);
        QCOMPARE(r.error, QStringLiteral("файл изменился во время преобразования"));
    }

    void unwritableOutput()
    {
        QVERIFY(fixtures::Tone(Path(QStringLiteral("out-test.flac")), {}));
        const ConvertResult r =
            Convert(QStringLiteral("out-test.flac"), QStringLiteral("no/such/folder/a.mp3"));
        QCOMPARE(r.status, ConvertResult::Failed);
        QCOMPARE(r.error, QStringLiteral("нет такого файла или каталога"));
    }

    // Conversions side by side, each with its own ID3v1 code page.
    void parallel()
    {
        const QString source = QStringLiteral("parallel.flac");
        // The album is only Ø. Windows-1251 has no Ø, so the even threads expect O, while Latin-1
        // keeps it as its own byte.
        QVERIFY(fixtures::Tone(Path(source), Tags(QStringLiteral("Дорога домой"),
                                                  QStringLiteral("Кино"), QStringLiteral("Ø"))));
        constexpr int kThreads = 4;
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                ConvertOptions options;
                // Even threads write ID3v1 in Windows-1251 and odd ones in Latin-1, all from one
                // source at the same time. Any code-page state shared between conversions would
                // show up as a wrong tag.
                options.id3v1Cp1251 = i % 2 == 0;
                const ConvertResult r =
                    ConvertToMp3(Bytes(source), Bytes(QStringLiteral("parallel-%1.mp3").arg(i)),
                                 options, {}, {});
                // Successes are counted in an atomic rather than checked with QCOMPARE inside the
                // worker, and the count is compared on the test's thread after every join.
                if (r.status == ConvertResult::Done)
                    ++done;
            });
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(done.load(), kThreads);
        for (int i = 0; i < kThreads; ++i) {
            const QByteArray out = fixtures::Read(Path(QStringLiteral("parallel-%1.mp3").arg(i)));
            QCOMPARE(fixtures::Id3v1Field(out, 3),
                     i % 2 == 0 ? QByteArray("\xc4\xee\xf0\xee\xe3\xe0 \xe4\xee\xec\xee\xe9")
                                : QByteArray("Doroga domoy"));
            QCOMPARE(fixtures::Id3v1Field(out, 63),
                     i % 2 == 0 ? QByteArray("O") : QByteArray("\xd8"));
        }
    }
};

// Runs the tests with a non-GUI Qt application object.
QTEST_GUILESS_MAIN(TestMediaConvert)
#include "tst_media_convert.moc"
