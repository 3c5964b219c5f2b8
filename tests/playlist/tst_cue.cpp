// The CUE sheet reader over a corpus of sheets written here byte for byte, one per form that
// real sheets take; where Debian's cuebreakpoints parses a sheet, its breakpoints are ours.
#include "playlist/CueReader.h"
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the bytes from the literal's array size less its terminating NUL rather than stopping at
// the first zero byte, so every byte written in a row reaches the reader unchanged; Raw("ab") has
// N = 3 and gives 2 bytes.
template <size_t N> QByteArray Raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// Writes the FF FE byte order mark, then each UTF-16 code unit of the QString low byte first: 'A'
// (0x0041) becomes 41 00. A character beyond the basic plane comes out as its two surrogate units
// in order.
QByteArray Utf16Le(const QString &text)
{
    QByteArray out("\xFF\xFE");
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

// One line per track: number, file, span, title, and "data" for a track not copied; then the
// fault's line when the sheet broke off.
QByteArray Describe(const CueSheet &sheet)
{
    // Builds the same one-line-per-track form the read rows' expectations are written in, so a
    // whole sheet's result compares as one string.
    QByteArray out;
    // Numbers are padded to two digits but never cut: 1 gives "01", 120 stays "120". An end that
    // runs to the end of its file prints nothing after the dash, as in "08:01:74-".
    for (const CueTrack &t : sheet.Tracks) {
        out += QByteArray::number(t.Number).rightJustified(2, '0') + '|' + t.File + '|' +
               CueTime(t.Start) + '-' + CueTime(t.End) + '|' + CueTrackTitle(sheet, t);
        // A track gets the "data" mark whenever NotAudio is set. The data-track row shows this
        // holds for a MODE1/2352 track and also for an AUDIO track whose FILE is BINARY.
        if (!t.NotAudio.isEmpty())
            out += "|data";
        out += '\n';
    }
    // The tracks read before the broken line are still listed above the fault line, so each
    // damaged row checks both what was kept and where reading stopped.
    if (sheet.Fault)
        out += "fault " + QByteArray::number(sheet.Fault->Line) + '\n';
    return out;
}

} // namespace

// Each data function pairs sheets with the expected result, and the slot of the same name reads
// them. read_data also feeds asCuetoolsReads, and corpus reads sheets from the test data folder.
class TestCue : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void fields();
    void sniff_data();
    void sniff();
    // Reuses every read row, so each sheet is also given to cuebreakpoints; the row's cuetools
    // column decides whether it is run or skipped.
    void asCuetoolsReads_data() { read_data(); }
    void asCuetoolsReads();
    void entries_data();
    void entries();
    void damagedSheetWarns();
    void fuzzRegressions();
    void corpus_data();
    void corpus();
};

// `cuetools`: cuebreakpoints reads it as we do (no BOM, upper case, a final newline, quoted
// names; it knows breakpoints within one file, so a sheet of a file per track is not its own).
void TestCue::read_data()
{
    // The sheet's exact bytes, kept whole by Raw or Utf16Le so BOMs, CRs and 1251 bytes reach the
    // reader untouched.
    QTest::addColumn<QByteArray>("sheet");
    // Describe's output for the sheet.
    QTest::addColumn<QByteArray>("expected");
    // Whether asCuetoolsReads may compare this sheet with cuebreakpoints.
    QTest::addColumn<bool>("cuetools");

    // Track 2's INDEX 00 at 03:58:10 does not end track 1; the span ends at track 2's INDEX 01
    // (04:00:20), so the gap stays with track 1. Track 3's own PERFORMER replaces the album's in
    // its title.
    QTest::newRow("one file, gaps inside")
        << Raw("PERFORMER \"Kino\"\n"
               "TITLE \"Gruppa krovi\"\n"
               "FILE \"album.wav\" WAVE\n"
               "  TRACK 01 AUDIO\n"
               "    TITLE \"One\"\n"
               "    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n"
               "    TITLE \"Two\"\n"
               "    INDEX 00 03:58:10\n"
               "    INDEX 01 04:00:20\n"
               "  TRACK 03 AUDIO\n"
               "    TITLE \"Three\"\n"
               "    PERFORMER \"Guest\"\n"
               "    INDEX 01 08:01:74\n")
        << QByteArray("01|album.wav|00:00:00-04:00:20|Kino - One\n"
                      "02|album.wav|04:00:20-08:01:74|Kino - Two\n"
                      "03|album.wav|08:01:74-|Guest - Three\n")
        << true;
    // The UTF-8 BOM is dropped and CR LF ends lines. The file name keeps its UTF-8 bytes. Untitled
    // track 02 gets the reader's own title ending in its number, still prefixed by the album
    // performer.
    QTest::newRow("UTF-8 BOM, CR LF, Russian")
        << Raw("\xEF\xBB\xBFPERFORMER \"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\"\r\n"
               "FILE \"\xD0\x90.flac\" WAVE\r\n"
               "TRACK 01 AUDIO\r\n"
               "TITLE \"\xD0\x94\xD0\xB0\"\r\n"
               "INDEX 01 00:00:00\r\n"
               "TRACK 02 AUDIO\r\n"
               "INDEX 01 01:00:00\r\n")
        << QByteArray("01|\xD0\x90.flac|00:00:00-01:00:00|\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - "
                      "\xD0\x94\xD0\xB0\n"
                      "02|\xD0\x90.flac|01:00:00-|\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - "
                      "\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n")
        << false;
    // Windows-1251: «Кино», «Группа крови»; the file name stays as written.
    QTest::newRow("Windows-1251")
        << Raw("PERFORMER \"\xCA\xE8\xED\xEE\"\r\nFILE \"\xC0.wav\" WAVE\r\nTRACK 01 AUDIO\r\n"
               "TITLE \"\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8\"\r\nINDEX 01 00:00:00\r\n")
        << QByteArray("01|\xC0.wav|00:00:00-|\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - "
                      "\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 "
                      "\xD0\xBA\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB8\n")
        << true;
    // The UTF-16 text is turned into UTF-8 before reading, so here, unlike the 1251 row, the file
    // name comes back as UTF-8 bytes. A track with no PERFORMER anywhere gets its bare TITLE.
    QTest::newRow("UTF-16 LE BOM")
        << Utf16Le(QStringLiteral("FILE \"б.wav\" WAVE\r\nTRACK 01 AUDIO\r\nTITLE \"Ё\"\r\n"
                                  "INDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nINDEX 01 00:10:00\r\n"))
        << QByteArray("01|\xD0\xB1.wav|00:00:00-00:10:00|\xD0\x81\n"
                      "02|\xD0\xB1.wav|00:10:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n")
        << false;
    // Keywords are matched in any case, a lone CR ends a line, unquoted values are taken whole,
    // and "track 1" and "index 1" are read as numbers. The last track is kept although its line
    // has no newline.
    QTest::newRow("CR alone, lower case, unquoted, no final newline")
        << Raw("performer Aria\rfile album.ape wave\rtrack 1 audio\rtitle Herostrat Nochi\r"
               "index 01 00:00:00\rtrack 2 audio\rindex 1 02:00:00")
        << QByteArray("01|album.ape|00:00:00-02:00:00|Aria - Herostrat Nochi\n"
                      "02|album.ape|02:00:00-|Aria - \xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n")
        << false;
    // REM lines are skipped wherever they stand, even between FILE and TRACK and after the last
    // INDEX, without ending a track or shifting a span.
    QTest::newRow("REM anywhere")
        << Raw("REM GENRE Rock\n"
               "REM DATE 1988\n"
               "FILE \"a.wav\" WAVE\n"
               "REM COMMENT \"between FILE and TRACK\"\n"
               "  TRACK 01 AUDIO\n"
               "    REM REPLAYGAIN_TRACK_GAIN -7.20 dB\n"
               "    INDEX 01 00:00:00\n"
               "REM after\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 01 00:30:00\n"
               "REM end\n")
        << QByteArray("01|a.wav|00:00:00-00:30:00|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "02|a.wav|00:30:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n")
        << true;
    // One file per track, each gap at the head of its track's file: it stays there.
    QTest::newRow("a file per track")
        << Raw("FILE \"01.wav\" WAVE\n"
               "  TRACK 01 AUDIO\n"
               "    INDEX 01 00:00:00\n"
               "FILE \"02.wav\" WAVE\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 00 00:00:00\n"
               "    INDEX 01 00:02:00\n")
        << QByteArray("01|01.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "02|02.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n")
        << false;
    // The gap at the end of the file before: INDEX 00 belongs to 01.wav, INDEX 01 to 02.wav.
    QTest::newRow("noncompliant gap")
        << Raw("FILE \"01.wav\" WAVE\n"
               "  TRACK 01 AUDIO\n"
               "    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 00 03:10:00\n"
               "FILE \"02.wav\" WAVE\n"
               "    INDEX 01 00:00:00\n"
               "  TRACK 03 AUDIO\n"
               "    INDEX 01 02:00:00\n")
        << QByteArray("01|01.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "02|02.wav|00:00:00-02:00:00|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n"
                      "03|02.wav|02:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 03\n")
        << true;
    // Only INDEX 01 lines bound the spans. PREGAP and POSTGAP shift no time, and INDEX 02
    // (00:20:00) does not end track 1, which runs to 00:40:00.
    QTest::newRow("PREGAP, POSTGAP, INDEX 02")
        << Raw("FILE \"a.wav\" WAVE\n"
               "  TRACK 01 AUDIO\n"
               "    PREGAP 00:02:00\n"
               "    INDEX 01 00:00:00\n"
               "    INDEX 02 00:20:00\n"
               "    POSTGAP 00:01:00\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 01 00:40:00\n"
               "    INDEX 02 00:50:00\n")
        << QByteArray("01|a.wav|00:00:00-00:40:00|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "02|a.wav|00:40:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n")
        << true;
    // A hidden track before track 1's INDEX 01 stays in track 1; numbers may jump.
    QTest::newRow("hidden gap, jumping numbers, minutes past 99")
        << Raw("FILE \"a.flac\" WAVE\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 00 00:00:00\n"
               "    INDEX 01 00:32:00\n"
               "  TRACK 09 AUDIO\n"
               "    INDEX 01 120:30:10\n")
        << QByteArray("02|a.flac|00:00:00-120:30:10|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n"
                      "09|a.flac|120:30:10-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 09\n")
        << true;
    // Track 3 says AUDIO but its file is BINARY, and it is still marked data like the MODE1 track.
    // Only the WAVE file's track is left unmarked.
    QTest::newRow("data tracks")
        << Raw("FILE \"disc.bin\" BINARY\n"
               "  TRACK 01 MODE1/2352\n"
               "    INDEX 01 00:00:00\n"
               "FILE \"a.wav\" WAVE\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 01 00:00:00\n"
               "FILE \"raw.bin\" BINARY\n"
               "  TRACK 03 AUDIO\n"
               "    INDEX 01 00:00:00\n")
        << QByteArray("01|disc.bin|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01|data\n"
                      "02|a.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n"
                      "03|raw.bin|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 03|data\n")
        << true;
    // Without quotes, everything between FILE and the last word (the type) is the name, blanks
    // included.
    QTest::newRow("unquoted name with blanks")
        << Raw("FILE My Album.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n")
        << QByteArray("01|My Album.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n") << false;
    QTest::newRow("damaged: a stray line")
        << Raw("FILE \"a.wav\" WAVE\n"
               "  TRACK 01 AUDIO\n"
               "    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n"
               "    INDEX 01 01:00:00\n"
               "\xFF\xFE garbage\n"
               "  TRACK 03 AUDIO\n"
               "    INDEX 01 02:00:00\n")
        << QByteArray("01|a.wav|00:00:00-01:00:00|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "02|a.wav|01:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02\n"
                      "fault 6\n")
        << false;
    QTest::newRow("damaged: a bad time")
        << Raw("FILE \"a.wav\" WAVE\r\n"
               "TRACK 01 AUDIO\r\n"
               "INDEX 01 00:00:00\r\n"
               "TRACK 02 AUDIO\r\n"
               "INDEX 01 01:75:00\r\n")
        << QByteArray("01|a.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "fault 5\n")
        << false;
    QTest::newRow("damaged: cut before INDEX 01")
        << Raw("FILE \"a.wav\" WAVE\n"
               "TRACK 01 AUDIO\n"
               "INDEX 01 00:00:00\n"
               "TRACK 02 AUDIO\n"
               "TITLE \"Cut\"")
        << QByteArray("01|a.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "fault 5\n")
        << false;
    QTest::newRow("damaged: going back")
        << Raw("FILE \"a.wav\" WAVE\n"
               "TRACK 01 AUDIO\n"
               "INDEX 01 00:10:00\n"
               "TRACK 02 AUDIO\n"
               "INDEX 01 00:05:00\n")
        << QByteArray("01|a.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01\n"
                      "fault 5\n")
        << false;
}

// Besides the parse, every row, damaged ones included, must also be recognised as a sheet by
// content alone.
void TestCue::read()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, expected);
    QCOMPARE(Describe(ReadCueSheet(sheet)), expected);
    QVERIFY(LooksLikeCueSheet(sheet));
}

// Checks the fields Describe does not show. Quotes around the genre are removed, gains keep their
// " dB" text as written, and FileType and Mode come from the FILE and TRACK lines.
void TestCue::fields()
{
    const CueSheet sheet = ReadCueSheet(Raw("REM GENRE \"Post-Punk\"\r\n"
                                            "REM DATE 1988\r\n"
                                            "REM REPLAYGAIN_ALBUM_GAIN -6.50 dB\r\n"
                                            "PERFORMER \"Kino\"\r\n"
                                            "TITLE \"Gruppa krovi\"\r\n"
                                            "FILE \"a.wav\" WAVE\r\n"
                                            "  TRACK 01 AUDIO\r\n"
                                            "    TITLE \"Zakroi za mnoi dver\"\r\n"
                                            "    REM REPLAYGAIN_TRACK_GAIN -7.20 dB\r\n"
                                            "    INDEX 01 00:00:00\r\n"));
    QCOMPARE(sheet.Genre, QByteArray("Post-Punk"));
    QCOMPARE(sheet.Date, QByteArray("1988"));
    QCOMPARE(sheet.AlbumGain, QByteArray("-6.50 dB"));
    QCOMPARE(sheet.Title, QByteArray("Gruppa krovi"));
    QCOMPARE(sheet.Tracks.size(), 1);
    QCOMPARE(sheet.Tracks[0].Title, QByteArray("Zakroi za mnoi dver"));
    QCOMPARE(sheet.Tracks[0].ReplayGain, QByteArray("-7.20 dB"));
    QCOMPARE(sheet.Tracks[0].FileType, QByteArray("WAVE"));
    QCOMPARE(sheet.Tracks[0].Mode, QByteArray("AUDIO"));
    QVERIFY(!sheet.Fault);
}

// Whether text is taken for a CUE sheet by its content alone, whatever the file is called.
void TestCue::sniff_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("sheet");
    // REM, PERFORMER and a stray REM between FILE and TRACK do not stop recognition.
    QTest::newRow("sheet") << Raw("REM DATE 1988\nPERFORMER x\nFILE a.wav WAVE\nREM x\n"
                                  "TRACK 01 AUDIO\n")
                           << true;
    // A blank line right after the BOM, lower-case keywords and no final newline are still a
    // sheet.
    QTest::newRow("lower case, BOM")
        << Raw("\xEF\xBB\xBF\r\nfile a.wav wave\r\ntrack 1 audio") << true;
    QTest::newRow("UTF-16") << Utf16Le(QStringLiteral("FILE \"a.wav\" WAVE\r\nTRACK 01 AUDIO\r\n"))
                            << true;
    // An #EXTM3U header makes the text a playlist even though FILE and TRACK lines follow.
    QTest::newRow("M3U") << Raw("#EXTM3U\nFILE a.wav WAVE\nTRACK 01 AUDIO\n") << false;
    // FILE alone is not enough; a TRACK line must follow it.
    QTest::newRow("FILE without TRACK") << Raw("FILE a.wav WAVE\na.mp3\n") << false;
    QTest::newRow("paths") << Raw("a.mp3\nb.mp3\n") << false;
    QTest::newRow("PLS") << Raw("[playlist]\nFile1=a.mp3\n") << false;
}

void TestCue::sniff()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, sheet);
    QCOMPARE(LooksLikeCueSheet(text), sheet);
}

// Our breakpoints as cuebreakpoints prints them, in its default mode (gaps go with the track
// before): where each track of a file after the first starts, as m:ss.ff. A file per track
// prints nothing.
static QByteArray Breakpoints(const CueSheet &read)
{
    // Prints one line for each track that has an end, in the m:ss.ff form cuebreakpoints uses.
    // Open-ended tracks, such as the last track of each file, are skipped.
    QByteArray ours;
    for (qsizetype i = 0; i < read.Tracks.size(); ++i) {
        const qint64 end = read.Tracks[i].End;
        if (end < 0)
            continue;
        // CueTime gives "mm:ss:ff". The text before the first colon is the minutes, which works
        // past 99 too; the two characters after it are the seconds, and the last two are the
        // frames.
        const QByteArray time = CueTime(end); // mm:ss:ff
        // Parsing the minutes as a number drops their leading zeros: 04:00:20 prints as "4:00.20",
        // and 120:30:10 as "120:30.10".
        const qint64 minutes = time.left(time.indexOf(':')).toLongLong();
        ours += QByteArray::number(minutes) + ':' + time.mid(time.indexOf(':') + 1, 2) + '.' +
                time.right(2) + '\n';
    }
    return ours;
}

// What cuebreakpoints prints for the sheet at `path`; empty with `why` set when it cannot run.
static QByteArray CuetoolsBreakpoints(const QString &path, QString &why)
{
    // Looks the program up on PATH at run time, so rows that need it can be skipped rather than
    // failed where it is absent.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("cuebreakpoints"));
    // The text of `why` for a missing program is matched by prefix in corpus(), which skips on it
    // and fails on any other reason.
    if (program.isEmpty()) {
        why =
            QStringLiteral("cuebreakpoints is not installed (scripts/setup.sh installs cuetools)");
        return {};
    }
    QProcess run;
    run.start(program, {path});
    // Waits up to 30 seconds. A timeout, a failed start or a nonzero exit sets `why`, but the
    // output read so far is still returned. Callers check `why` before comparing.
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        why = QStringLiteral("cuebreakpoints failed");
    return run.readAllStandardOutput();
}

void TestCue::asCuetoolsReads()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, cuetools);
    // Rows whose form cuebreakpoints reads differently are skipped, not failed.
    if (!cuetools)
        QSKIP("cuebreakpoints does not parse this form");
    if (QStandardPaths::findExecutable(QStringLiteral("cuebreakpoints")).isEmpty())
        QSKIP("cuebreakpoints is not installed (scripts/setup.sh installs cuetools)");
    // cuebreakpoints reads a path, so the sheet's bytes are written to a temporary file first.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The block that follows closes the QFile before the tool runs, so all the bytes are on disk
    // when cuebreakpoints opens them.
    const QString path = dir.filePath(QStringLiteral("s.cue"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sheet);
    }
    QString why;
    const QByteArray theirs = CuetoolsBreakpoints(path, why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Both sides are text lines of m:ss.ff, so a single gap given to the wrong track shows up as a
    // differing breakpoint.
    QCOMPARE(theirs, Breakpoints(ReadCueSheet(sheet)));
}

// A sheet and the files beside it read as a playlist: one line per entry, "+" present or "-"
// missing, the title, the path as written, the location (the folder as "@"), the span and
// the note.
void TestCue::entries_data()
{
    // Each item is "name=bytes", split at the first '=', so contents may contain '=' (as the PLS
    // lines do) but names may not.
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArray>("playlist"); // its name, then "=", then its bytes
    QTest::addColumn<QByteArray>("expected");

    // The sheet names a Windows path with an upper-case .WAV, which never exists as written in the
    // temporary folder.
    const QByteArray sheet = "album.cue=PERFORMER \"Kino\"\r\n"
                             "FILE \"C:\\Rips\\Album.WAV\" WAVE\r\n"
                             "TRACK 01 AUDIO\r\nTITLE \"One\"\r\nINDEX 01 00:00:00\r\n"
                             "TRACK 02 AUDIO\r\nTITLE \"Two\"\r\nINDEX 01 01:00:00\r\n"
                             "TRACK 03 AUDIO\r\nTITLE \"Three\"\r\nINDEX 01 02:30:00\r\n";
    // The note expected on each track when the image used is another file than the one the sheet
    // names.
    const QByteArray taken = "В листе указан «C:\\Rips\\Album.WAV», взят «@/album.flac»";
    // Only album.flac lies beside the sheet. All three tracks take it as their location, keep the
    // sheet's name as their path and carry the note.
    QTest::newRow("a sheet, its image by another extension")
        << QByteArrayList{sheet, "album.flac=x"} << QByteArray("album.cue")
        << QByteArray(
               "+ Kino - One | C:\\Rips\\Album.WAV | @/album.flac | 00:00:00-01:00:00 | " + taken +
               "\n+ Kino - Two | C:\\Rips\\Album.WAV | @/album.flac | 01:00:00-02:30:00 | " +
               taken + "\n+ Kino - Three | C:\\Rips\\Album.WAV | @/album.flac | 02:30:00- | " +
               taken + "\n");
    // On Windows the name the sheet gives is a whole path of its own.
    const QByteArray missing =
        QDir::separator() == u'\\' ? "C:/Rips/Album.WAV" : "@/C:\\Rips\\Album.WAV";
    // No image is found, so each track is missing, its location is the sheet's name resolved
    // against the folder, and no note is given.
    QTest::newRow("the image missing")
        << QByteArrayList{sheet, "other.flac=x"} << QByteArray("album.cue")
        << QByteArray("- Kino - One | C:\\Rips\\Album.WAV | " + missing +
                      " | 00:00:00-01:00:00 | \n- Kino - Two | C:\\Rips\\Album.WAV | " + missing +
                      " | 01:00:00-02:30:00 | \n- Kino - Three | C:\\Rips\\Album.WAV | " + missing +
                      " | 02:30:00- | \n");
    // A sheet named in an M3U expands to all its tracks, while "album.cue/track0002" picks only
    // track 2. Album.wav is found for the sheet's Album.WAV, and a.mp3 carries no track, so its
    // span and note are empty.
    QTest::newRow("an M3U naming the sheet")
        << QByteArrayList{sheet, "Album.wav=x", "a.mp3=x",
                          "p.m3u=#EXTM3U\na.mp3\nalbum.cue\nalbum.cue/track0002\n"}
        << QByteArray("p.m3u")
        << QByteArray("+ a.mp3 | a.mp3 | @/a.mp3 |  | \n"
                      "+ Kino - One | album.cue | @/Album.wav | 00:00:00-01:00:00 | "
                      "В листе указан «C:\\Rips\\Album.WAV», взят «@/Album.wav»\n"
                      "+ Kino - Two | album.cue | @/Album.wav | 01:00:00-02:30:00 | "
                      "В листе указан «C:\\Rips\\Album.WAV», взят «@/Album.wav»\n"
                      "+ Kino - Three | album.cue | @/Album.wav | 02:30:00- | "
                      "В листе указан «C:\\Rips\\Album.WAV», взят «@/Album.wav»\n"
                      "+ Kino - Two | album.cue/track0002 | @/Album.wav | 01:00:00-02:30:00 | "
                      "В листе указан «C:\\Rips\\Album.WAV», взят «@/Album.wav»\n");
    const QByteArray taken2 = "В листе указан «C:\\Rips\\Album.WAV», взят «@/Album.wav»";
    // The three tracks the whole sheet expands to, shared by the PLS and XSPF rows.
    const QByteArray asTracks =
        "+ Kino - One | album.cue | @/Album.wav | 00:00:00-01:00:00 | " + taken2 +
        "\n+ Kino - Two | album.cue | @/Album.wav | 01:00:00-02:30:00 | " + taken2 +
        "\n+ Kino - Three | album.cue | @/Album.wav | 02:30:00- | " + taken2 + "\n";
    // Title1=Whole is not shown: the tracks expanded from the sheet keep the sheet's own titles.
    QTest::newRow("a PLS naming the sheet and its third track")
        << QByteArrayList{sheet, "Album.wav=x",
                          "p.pls=[playlist]\r\nFile1=album.cue\r\nTitle1=Whole\r\n"
                          "File2=album.cue/track0003\r\nNumberOfEntries=2\r\nVersion=2\r\n"}
        << QByteArray("p.pls")
        << asTracks + "+ Kino - Three | album.cue/track0003 | @/Album.wav | 02:30:00- | " + taken2 +
               "\n";
    // The same playlist as the PLS row in XSPF form must give the same entries.
    QTest::newRow("an XSPF naming the sheet and its third track")
        << QByteArrayList{sheet, "Album.wav=x",
                          "p.xspf=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>\n"
                          "<track><location>album.cue</location><title>Whole</title></track>\n"
                          "<track><location>album.cue/track0003</location></track>\n"
                          "</trackList></playlist>\n"}
        << QByteArray("p.xspf")
        << asTracks + "+ Kino - Three | album.cue/track0003 | @/Album.wav | 02:30:00- | " + taken2 +
               "\n";
    // The sheet is recognised by its content under a .txt name. The data track is marked missing
    // with a note even though disc.bin exists, so it is never copied.
    QTest::newRow("a sheet by content, whatever its name; a data track")
        << QByteArrayList{"disc.txt=FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\n"
                          "INDEX 01 00:00:00\nFILE \"a.wav\" WAVE\nTRACK 02 AUDIO\n"
                          "INDEX 01 00:00:00\n",
                          "disc.bin=x", "a.wav=x"}
        << QByteArray("disc.txt")
        << QByteArray("- \xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01 | disc.bin | @/disc.bin | "
                      "00:00:00- | Не копируется: дорожка с данными (MODE1/2352), а не звук\n"
                      "+ \xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 02 | a.wav | @/a.wav | 00:00:00- | \n");
}

void TestCue::entries()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, playlist);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every file is written under this root, and the root is later replaced by "@" in the output.
    const QByteArray root = TestPathBytes(dir.path());
    for (const QByteArray &file : files) {
        const qsizetype eq = file.indexOf('=');
        // `eq` is the first '=', so names cannot contain one; a missing '=' would give -1, with
        // the whole item as the name.
        QVERIFY(WriteBytesFile(root + '/' + file.left(eq), file.mid(eq + 1)));
    }
    // The playlist is read through the same entry point the application uses, which picks the
    // format itself.
    const PlaylistReadResult read = ReadPlaylist(root + '/' + playlist);
    QVERIFY2(read.Opened, qPrintable(read.Error));
    // None of these rows is damaged, so any warning is unexpected.
    QCOMPARE(read.Warning, QString());
    QByteArray out;
    for (qsizetype i = 0; i < read.Entries.size(); ++i) {
        const PlaylistEntry e = read.Entries[i];
        // Track is null for entries that do not come from a sheet, such as a.mp3, and those print
        // an empty span and note.
        const EntryTrack *track = read.Entries.Track(i);
        out += (e.Present ? "+ " : "- ") + e.Title + " | " + e.Path + " | " + e.Location + " | ";
        if (track)
            out += CueTime(track->Start) + '-' + CueTime(track->End);
        out += " | " + (track ? track->Note.toUtf8() : QByteArray()) + '\n';
    }
    // The notes name files in the system's own separators.
    const QByteArray nativeRoot = QDir::toNativeSeparators(dir.path()).toUtf8();
    out.replace(root, "@").replace(nativeRoot, "@");
    // On Windows the replaced native root leaves "@\" behind, which is turned into "@/" to match
    // the expectations written with '/'.
    if (nativeRoot != root)
        out.replace("@\\", "@/");
    QCOMPARE(out, expected);
    // Only present audio tracks are copied, each its image once per track.
    QByteArray copy;
    // In the M3U row this gives a.mp3, then @/Album.wav four times, one for each track entry, each
    // followed by a NUL.
    for (const PlaylistEntry &e : read.Entries)
        if (e.Present)
            copy += e.Location + '\0';
    QCOMPARE(read.CopyList(), copy);
}

void TestCue::damagedSheetWarns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = TestPathBytes(dir.path()) + "/d.cue";
    QVERIFY(WriteBytesFile(path, "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                 "TRACK 02 AUDIO\nINDEX 01 99:99:99\n"));
    const PlaylistReadResult read = ReadPlaylist(path);
    QVERIFY(read.Opened);
    QCOMPARE(read.Entries.size(), 1);
    QCOMPARE(read.Warning, QStringLiteral("Файл «%1» повреждён (строка 5): неверная строка INDEX. "
                                          "Показаны записи до этого места.")
                               .arg(Shown(path)));
}

// The fuzzer's seeds and every sheet it once failed on, read back with its promises: each
// track starts where it can be cut, and ends where the next one in its file starts.
void TestCue::fuzzRegressions()
{
    // The fuzzer's saved inputs come from the test data folder named by LISTHAULER_TEST_DATA.
    const QDir inputs(qEnvironmentVariable("LISTHAULER_TEST_DATA") + QStringLiteral("/fuzz/cue"));
    const QStringList names = inputs.entryList(QDir::Files);
    // An empty or unreadable folder fails here, so the loop cannot pass without checking any
    // sheet.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        QFile file(inputs.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const CueSheet sheet = ReadCueSheet(file.readAll());
        for (qsizetype i = 0; i < sheet.Tracks.size(); ++i) {
            const CueTrack &t = sheet.Tracks[i];
            // Whatever bytes went in, a start is never negative, and an end is either open or not
            // before its start.
            QVERIFY2(t.Start >= 0 && (t.End < 0 || t.End >= t.Start), qPrintable(name));
            // Consecutive tracks in one file must meet exactly at the later one's INDEX 01, which
            // puts every INDEX 00 gap in the track before.
            if (i > 0 && sheet.Tracks[i - 1].File == t.File)
                QVERIFY2(sheet.Tracks[i - 1].End == t.Index01, qPrintable(name));
        }
    }
}

// Real sheets of CUE tools' own tests (tests/data/cue, their sources in its README): how many
// tracks, one track as Describe() gives it, no fault; and cuebreakpoints' breakpoints where it
// parses the sheet.
void TestCue::corpus_data()
{
    // The sheet's file name under cue/ in the test data folder.
    QTest::addColumn<QString>("file");
    // The number of tracks the sheet must give.
    QTest::addColumn<int>("tracks");
    // The zero-based line of Describe's output to compare: 97 is the 98th line, track 98.
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("cuetools");
    // All 99 tracks must be read, and track 98's span and title are checked on the way.
    QTest::newRow("99 tracks") << QStringLiteral("libcue-99-tracks.cue") << 99 << 97
                               << QByteArray("98|dummy.wav|22:31:25-28:01:15|Nine Inch Nails - "
                                             "Physical (You're So)")
                               << true;
    // A ReplayGain value that is not a number must not stop the sheet; its single track still
    // reads.
    QTest::newRow("ReplayGain that is no number")
        << QStringLiteral("libcue-replaygain-oob.cue") << 1 << 0
        << QByteArray("01|x.wav|00:00:00-|\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 01") << true;
    QTest::newRow("EAC, two discs") << QStringLiteral("libcue-standard.cue") << 2 << 0
                                    << QByteArray("01|My Bloody Valentine - Loveless.wav|"
                                                  "00:00:00-04:17:52|My Bloody Valentine - "
                                                  "Only Shallow")
                                    << true;
    // The gap at the end of the first file stays with track 1, which stays open-ended in its own
    // file.
    QTest::newRow("noncompliant gap: it stays with track 1")
        << QStringLiteral("libcue-noncompliant.cue") << 2 << 0
        << QByteArray("01|The Specials - Singles - 01 - Gangsters.wav|00:00:00-|"
                      "The Specials - Gangsters")
        << true;
    // Track 1 starts at 00:00:00, its INDEX 00, and the sheet ends without a newline.
    QTest::newRow("hidden gap in track 1, no final newline")
        << QStringLiteral("libcue-single-idx-00.cue") << 2 << 0
        << QByteArray("01|Bloc Party - Silent Alarm.flac|00:00:00-07:44:69|Bloc Party - "
                      "Like Eating Glass")
        << false;
    QTest::newRow("EAC single, FLAGS and PREGAP")
        << QStringLiteral("whipper-strokes-someday.eac.cue") << 1 << 0
        << QByteArray("01|The Strokes - Someday\\01 - The Strokes - Someday.wav|00:00:00-|"
                      "The Strokes - Someday")
        << true;
    // At 2 means the third line, track 3, from a sheet with 21 tracks that uses CR LF and INDEX
    // 02.
    QTest::newRow("EAC noncompliant, CR LF, INDEX 02")
        << QStringLiteral("whipper-surferrosa.eac.noncompliant.cue") << 21 << 2
        << QByteArray("03|Pixies - Surfer Rosa & Come on Pilgrim\\03 - Pixies - Something "
                      "Against You.wav|00:00:00-|Pixies - Something Against You")
        << false;
}

void TestCue::corpus()
{
    QFETCH(QString, file);
    QFETCH(int, tracks);
    QFETCH(int, at);
    QFETCH(QByteArray, line);
    QFETCH(bool, cuetools);
    const QString path =
        qEnvironmentVariable("LISTHAULER_TEST_DATA") + QStringLiteral("/cue/") + file;
    QFile in(path);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = in.readAll();
    // Every real sheet in the set must also be recognised by its content alone.
    QVERIFY(LooksLikeCueSheet(bytes));
    const CueSheet sheet = ReadCueSheet(bytes);
    // None of these sheets may stop early, so the counts and lines below cover whole sheets.
    QVERIFY(!sheet.Fault);
    QCOMPARE(sheet.Tracks.size(), tracks);
    // value(at) returns an empty line when Describe has fewer lines, so a short result fails the
    // comparison instead of indexing out of range.
    QCOMPARE(Describe(sheet).split('\n').value(at), line);
    if (!cuetools)
        return;
    QString why;
    const QByteArray theirs = CuetoolsBreakpoints(path, why);
    // Only a missing program skips. A run that timed out or exited with an error fails the row
    // through the QVERIFY2 that follows.
    if (why.startsWith(QStringLiteral("cuebreakpoints is not")))
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(theirs, Breakpoints(sheet));
}

// Runs the slots with a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestCue)
#include "tst_cue.moc"
