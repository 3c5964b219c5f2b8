// Whether a stereo that plays only standard or constant-rate MP3s can play a file as it is,
// judged from frames that the encoders here really write.
#include "media/Mp3Frames.h"
#include "tests/media/MediaFixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

class TestMp3Frames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString why = MissingTools(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void plays_data()
    {
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("standard");
        QTest::addColumn<bool>("cbr");
        const QString lame = QStringLiteral("libmp3lame");
        QTest::newRow("CBR 128 at 44.1 kHz")
            << QStringList{"-c:a", lame, "-b:a", "128k"} << 44100 << true << true;
        QTest::newRow("CBR 320 at 48 kHz")
            << QStringList{"-c:a", lame, "-b:a", "320k"} << 48000 << true << true;
        QTest::newRow("VBR") << QStringList{"-c:a", lame, "-q:a", "2"} << 44100 << true << false;
        QTest::newRow("VBR without a Xing header")
            << QStringList{"-c:a", lame, "-q:a", "2", "-write_xing", "0"} << 44100 << true << false;
        QTest::newRow("MPEG-2 at 22.05 kHz")
            << QStringList{"-c:a", lame, "-b:a", "64k"} << 22050 << false << false;
        QTest::newRow("MPEG-2.5 at 8 kHz")
            << QStringList{"-c:a", lame, "-b:a", "16k"} << 8000 << false << false;
        QTest::newRow("Layer II") << QStringList{"-c:a", "mp2", "-b:a", "192k", "-f", "mp2"}
                                  << 48000 << false << false;
    }
    void plays()
    {
        QFETCH(QStringList, encode);
        QFETCH(int, rate);
        QFETCH(bool, standard);
        QFETCH(bool, cbr);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.mp3"));
        // A title, so that the frames are found behind an ID3v2 tag.
        QVERIFY(Tone(path, QStringList{"-metadata", "title=Кукушка"} + encode, rate, 3));
        const media::Mp3Frames frames = media::ReadMp3Frames(Read(path).left(64 << 10));
        QVERIFY(frames.found);
        QCOMPARE(frames.sampleRate, rate);
        QCOMPARE(media::DevicePlays(frames, Mp3Rule::Any), true);
        QCOMPARE(media::DevicePlays(frames, Mp3Rule::Standard), standard);
        QCOMPARE(media::DevicePlays(frames, Mp3Rule::Cbr), cbr);
    }

    // A free-format frame's rate is not in its header (it may be past 320 kbit/s): a device
    // that plays only standard MP3s gets it converted. Made from a CBR file by setting each
    // frame's rate index to 0, as a free-format encoder writes it.
    void freeFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.mp3"));
        QVERIFY(Tone(path, {"-c:a", "libmp3lame", "-b:a", "320k", "-write_xing", "0"}));
        QByteArray bytes = Read(path).left(64 << 10);
        const media::Mp3Frames before = media::ReadMp3Frames(bytes);
        QVERIFY(media::DevicePlays(before, Mp3Rule::Cbr));
        const qsizetype first = bytes.indexOf("\xff\xfb");
        QVERIFY(first >= 0);
        bytes[first + 2] = char(uchar(bytes[first + 2]) & 0x0F);
        const media::Mp3Frames free = media::ReadMp3Frames(bytes);
        QVERIFY(free.found);
        QCOMPARE(free.maxBitRate, 0);
        QVERIFY(!media::DevicePlays(free, Mp3Rule::Standard));
    }

    void notAnMp3()
    {
        QVERIFY(!media::ReadMp3Frames(QByteArray(4096, 'x')).found);
        QVERIFY(!media::DevicePlays(media::ReadMp3Frames({}), Mp3Rule::Standard));
    }
};

QTEST_GUILESS_MAIN(TestMp3Frames)
#include "tst_mp3_frames.moc"
