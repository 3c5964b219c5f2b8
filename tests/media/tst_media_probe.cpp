// What a file holds, judged by its stream and never by its name; every kind of bad input
// refused with a Russian reason by both the probe and the conversion; the names of codecs and
// qualities and the settings key.
#include "MediaFixtures.h"
#include "media/Convert.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace media;

// Registering the enums as metatypes lets QTest::addColumn and QFETCH carry Codec and Quality
// values in the data tables below.
Q_DECLARE_METATYPE(media::Codec)
Q_DECLARE_METATYPE(media::Quality)

class TestMediaProbe : public QObject {
    Q_OBJECT
private:
    // All test functions share one temporary directory, so files made by earlier rows stay there
    // for later ones. It is removed when the test object is destroyed.
    QTemporaryDir dir_;
    QString Path(const QString &name) const { return dir_.filePath(name); }

    // When f goes out of scope the file is flushed and closed, so the caller probes the whole
    // file. The QCOMPARE checks that every byte was written.
    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private slots:
    void initTestCase()
    {
        // A non-empty reason from MissingTools skips every test function, because the skip happens
        // in initTestCase.
        const QString missing = fixtures::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(dir_.isValid());
    }

    // Several rows give a name whose extension disagrees with the stream, and "-f" forces the
    // container. The probe passes only if it reads the content, not the name.
    void byContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<Codec>("codec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        // Splitting on spaces and dropping empty parts turns "-c:a aac -f adts" into the four
        // arguments "-c:a", "aac", "-f", "adts".
        const auto args = [](const char *text) {
            return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
        };
        QTest::newRow("FLAC") << QStringLiteral("a.flac") << args("-ac 2") << Codec::Flac << 44100
                              << 2;
        QTest::newRow("Vorbis") << QStringLiteral("a.ogg") << args("-c:a libvorbis")
                                << Codec::Vorbis << 44100 << 1;
        // Unlike the other rows, the Opus row expects the probe to report 48000 Hz.
        QTest::newRow("Opus") << QStringLiteral("a.opus") << args("-c:a libopus") << Codec::Opus
                              << 48000 << 1;
        QTest::newRow("ALAC in .m4a")
            << QStringLiteral("alac.m4a") << args("-c:a alac") << Codec::Alac << 44100 << 1;
        QTest::newRow("AAC in .m4a")
            << QStringLiteral("aac.m4a") << args("-c:a aac") << Codec::Aac << 44100 << 1;
        QTest::newRow("AAC named .mp3")
            << QStringLiteral("aac.mp3") << args("-c:a aac -f adts") << Codec::Aac << 44100 << 1;
        QTest::newRow("MP3 named .flac")
            << QStringLiteral("mp3.flac") << args("-c:a libmp3lame -f mp3") << Codec::Mp3 << 44100
            << 1;
        QTest::newRow("WMA") << QStringLiteral("a.wma") << args("-c:a wmav2") << Codec::Wma << 44100
                             << 1;
        QTest::newRow("WAV") << QStringLiteral("a.wav") << args("-c:a pcm_s16le") << Codec::Pcm
                             << 44100 << 1;
        QTest::newRow("WAV named .ogg")
            << QStringLiteral("wav.ogg") << args("-c:a pcm_s16le -f wav") << Codec::Pcm << 44100
            << 1;
        QTest::newRow("5.1 FLAC") << QStringLiteral("six.flac") << args("-ac 6") << Codec::Flac
                                  << 44100 << 6;
        // AC-3 still probes successfully, but it maps to Codec::Other rather than to a named
        // codec.
        QTest::newRow("AC-3, another codec")
            << QStringLiteral("a.ac3") << args("-c:a ac3 -ac 2") << Codec::Other << 44100 << 2;
    }

    void byContent()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QFETCH(Codec, codec);
        QVERIFY(fixtures::Tone(Path(name), encoding));
        const ProbeResult r = Probe(TestPathBytes(Path(name)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.codec, codec);
        QTEST(r.sampleRate, "rate");
        QTEST(r.channels, "channels");
        // The Tone call passes no length, and the expected length is 2000 ms with 60 ms of slack
        // either way. The failure message prints the measured value.
        QVERIFY2(qAbs(r.durationMs - 2000) <= 60, qPrintable(QString::number(r.durationMs)));
    }

    // Each bad input is refused by the probe and by the conversion, with the same reason, and
    // never makes an MP3 that is reported done.
    void badInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // written as the file unless a null array
        QTest::addColumn<QString>("error");
        const QString notAudio = QStringLiteral("это не звуковой файл");
        // QByteArray("") is empty but not null, so badInput writes it as a real zero-length file.
        // The null QByteArray() rows build their file another way or not at all.
        QTest::newRow("zero bytes")
            << QStringLiteral("zero.mp3") << QByteArray("") << QStringLiteral("файл пуст");
        QTest::newRow("five bytes named .flac")
            << QStringLiteral("five.flac") << QByteArray("fLaC\0", 5) << notAudio;
        QTest::newRow("text named .flac")
            << QStringLiteral("text.flac")
            << QByteArray("Это просто текст, а не музыка.\n").repeated(40) << notAudio;
        QTest::newRow("text named .mp3")
            << QStringLiteral("text.mp3") << QByteArray("#EXTM3U\n/music/a.mp3\n").repeated(100)
            << notAudio;
        QTest::newRow("a PNG named .m4a")
            << QStringLiteral("picture.m4a") << QByteArray() << notAudio;
        // No branch in badInput matches this name, so nothing is created and the path does not
        // exist.
        QTest::newRow("no such file") << QStringLiteral("missing.flac") << QByteArray()
                                      << QStringLiteral("нет такого файла или каталога");
        QTest::newRow("a folder") << QStringLiteral("folder.flac") << QByteArray()
                                  << QStringLiteral("это не обычный файл");
        // Never read as FFmpeg's protocol: Linux has no such file, Windows allows no such name.
        QTest::newRow("a name that reads as a protocol")
            << QStringLiteral("concat:a.flac|a.flac") << QByteArray()
#ifdef Q_OS_WIN
            << QStringLiteral("имя не допускается");
#else
            << QStringLiteral("нет такого файла или каталога");
#endif
        // These two rows are made in badInput from a real three-second FLAC. Only the conversion
        // is checked against the error.
        QTest::newRow("truncated FLAC")
            << QStringLiteral("cut.flac") << QByteArray() << QStringLiteral("файл обрезан");
        QTest::newRow("FLAC damaged in the middle")
            << QStringLiteral("damaged.flac") << QByteArray() << QStringLiteral("файл повреждён");
    }

    void badInput()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        if (!bytes.isNull()) {
            Write(name, bytes);
        } else if (name == u"picture.m4a") {
            // A single 64x64 PNG frame from the lavfi test source is saved under a .m4a name.
            QVERIFY(fixtures::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "1",
                                      "-f", "image2", "-c:v", "png", Path(name)}));
        } else if (name == u"folder.flac") {
            // This creates a directory called folder.flac inside dir_, so the path exists but is
            // not a regular file.
            QVERIFY(QDir(dir_.path()).mkpath(name));
        } else if (name == u"cut.flac" || name == u"damaged.flac") {
            QVERIFY(fixtures::Tone(Path(name), {"-ac", "2"}, 44100, 3));
            QByteArray file = fixtures::Read(Path(name));
            if (name == u"cut.flac") {
                // Only the first half is kept, so a 400000-byte file becomes 200000 bytes. The
                // header stays intact, which is why the probe result is not checked for this row.
                file.truncate(file.size() / 2);
            } else {
                // 4000 bytes from the middle are overwritten, for example bytes 200000 through
                // 203999 of a 400000-byte file. The start of the file is untouched.
                for (qsizetype i = file.size() / 2; i < file.size() / 2 + 4000; ++i)
                    file[i] = char(i * 7919 % 251);
            }
            Write(name, file);
        }
        const QByteArray path = TestPathBytes(Path(name));
        const ProbeResult probed = Probe(path);
        // A file damaged past its first frame is found by the conversion only.
        if (name != u"cut.flac" && name != u"damaged.flac") {
            QVERIFY(!probed.ok);
            QCOMPARE(probed.error, error);
        }
        // The output takes the last '/'-separated part of the name plus ".out.mp3", giving for
        // example "zero.mp3.out.mp3" in dir_.
        const QByteArray out = QFile::encodeName(Path(name.section(u'/', -1) + u".out.mp3"));
        // The conversion must fail with the same reason the probe gave. That means it does not end
        // as Done with an MP3 written.
        const ConvertResult converted = ConvertToMp3(path, out, {}, {}, {});
        QCOMPARE(converted.status, ConvertResult::Failed);
        QCOMPARE(converted.error, error);
    }

    // The fuzzer's seeds and every input it once failed on: answers are values, never a crash.
    void fuzzRegressions()
    {
        // The directory comes from LISTHAULER_TEST_DATA. If the variable is unset, the path is
        // just "/fuzz/convert", the list comes back empty and the check below fails with that
        // path.
        const QDir inputs(qEnvironmentVariable("LISTHAULER_TEST_DATA") + u"/fuzz/convert");
        const QStringList names = inputs.entryList(QDir::Files);
        QVERIFY2(!names.isEmpty(), qPrintable(inputs.path()));
        for (const QString &name : names) {
            const QByteArray path = QFile::encodeName(inputs.filePath(name));
            const ProbeResult probed = Probe(path);
            // Whatever the bytes, a probe result is consistent: ok exactly when error is empty.
            QVERIFY2(probed.ok == probed.error.isEmpty(), qPrintable(name));
            // Every input converts to the same fuzz.mp3, which the next input overwrites.
            const ConvertResult r = ConvertToMp3(
                path, QFile::encodeName(Path(QStringLiteral("fuzz.mp3"))), {}, name, {});
            // Nothing here cancels a conversion, so Cancelled is never an acceptable answer.
            QVERIFY2(r.status != ConvertResult::Cancelled, qPrintable(name));
            QVERIFY2((r.status == ConvertResult::Done) == r.error.isEmpty(), qPrintable(name));
            // A seed is a real file, and converts.
            if (name.startsWith(u"seed"))
                QVERIFY2(r.status == ConvertResult::Done && probed.ok, qPrintable(name + r.error));
        }
    }

    // Each row names a codec the way a device list does, so "ogg" means Vorbis and "wav" means
    // PCM.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Codec>("codec");
        QTest::newRow("mp3") << QStringLiteral("mp3") << Codec::Mp3;
        QTest::newRow("wma") << QStringLiteral("wma") << Codec::Wma;
        QTest::newRow("aac") << QStringLiteral("aac") << Codec::Aac;
        QTest::newRow("alac") << QStringLiteral("alac") << Codec::Alac;
        QTest::newRow("flac") << QStringLiteral("flac") << Codec::Flac;
        QTest::newRow("ogg") << QStringLiteral("ogg") << Codec::Vorbis;
        QTest::newRow("opus") << QStringLiteral("opus") << Codec::Opus;
        QTest::newRow("wav") << QStringLiteral("wav") << Codec::Pcm;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(Codec, codec);
        QCOMPARE(CodecName(codec), name);
        QCOMPARE(CodecFromName(name), codec);
        // Parsing ignores case, so "FLAC" gives the same codec as "flac".
        QCOMPARE(CodecFromName(name.toUpper()), codec);
    }

    void namesOfWhatNoDeviceLists()
    {
        // Other and Unknown have no name, so no device list can name them.
        for (const Codec c : {Codec::Other, Codec::Unknown})
            QVERIFY(CodecName(c).isEmpty());
        // The inputs are rejected exactly as written: the trailing space in "vorbis " is not
        // trimmed, and "mp4" and "m4b" are not aliases.
        for (const char *bad : {"", "mp4", "vorbis ", "m4b"})
            QVERIFY(!CodecFromName(QString::fromLatin1(bad)));
        // What a stereo's manual says it plays: M4A is AAC in MP4.
        QCOMPARE(CodecFromName(QStringLiteral("M4A")), Codec::Aac);
    }

    void qualities()
    {
        const QList<Quality> all = {Quality::V0,     Quality::V2,     Quality::V4,
                                    Quality::Cbr320, Quality::Cbr256, Quality::Cbr192,
                                    Quality::Cbr128};
        QStringList names;
        for (const Quality q : all) {
            names << QualityName(q);
            // Each quality must survive a round trip through its name.
            QCOMPARE(QualityFromName(QualityName(q)), q);
        }
        QCOMPARE(names.join(u' '), QStringLiteral("v0 v2 v4 320 256 192 128"));
        // The names of rates that are not in the list, such as "v1" and "64", are rejected.
        QVERIFY(!QualityFromName(QStringLiteral("v1")));
        QVERIFY(!QualityFromName(QStringLiteral("64")));
    }

    void settingsKey()
    {
        const ConvertOptions base;
        // Two independently default-built options must give the same key.
        QCOMPARE(SettingsKey(base), SettingsKey(ConvertOptions{}));
        QVERIFY(SettingsKey(base).startsWith("mp3 v2 id3v1=cp1251 cover=1"));
        QVERIFY(SettingsKey(base).contains("converter="));
        ConvertOptions quality = base, latin = base, bare = base;
        quality.quality = Quality::Cbr320;
        latin.id3v1Cp1251 = false;
        bare.covers = false;
        // Each key differs from the base in one option. The pairwise loop makes six comparisons
        // for four keys, and no key may contain a newline.
        const QList<QByteArray> keys = {SettingsKey(base), SettingsKey(quality), SettingsKey(latin),
                                        SettingsKey(bare)};
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QVERIFY(!keys[i].contains('\n'));
            for (qsizetype j = i + 1; j < keys.size(); ++j)
                QVERIFY2(keys[i] != keys[j], keys[i].constData());
        }
    }
};

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_media_probe.moc"
