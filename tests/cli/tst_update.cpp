// An update through the built listhauler-cli: the folder made to match a changed list with the
// least work (kept files keep their inode), nothing the program did not put there renamed or
// removed, the consent before removing, and re-runs that change nothing.
#include "tests/TestSystem.h"
#include "tests/cli/CliRun.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using Run = CliRun;

// Snapshot of one entry of the stick folder; the defaulted equality compares inode, modification
// time in nanoseconds and every byte, so one equal Meta means the entry was neither rewritten,
// replaced nor touched.
struct Meta {
    quint64 ino = 0;
    qint64 mtimeNs = 0;
    QByteArray content;
    bool operator==(const Meta &) const = default;
};

// Turns a path into the bytes the record, the playlists and the system calls of TestSystem.h take,
// so paths written into lists match what those helpers compare.
QByteArray B(const QString &s)
{
    return TestPathBytes(s);
}

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Rebuilt by init before each test: music_ is the library the lists point into, stick_ is the
    // folder the copies go to, list_ is the default M3U given to the program.
    QString music_, stick_, list_;

    // Without a terminal, or (with `answer`) at one, through script(1).
    Run Copy(const QStringList &options, const QString &list = {}, const QByteArray &answer = {})
    {
        // The argument order is the subcommand, the options, then the list and the destination; an
        // empty `list` falls back to list_.
        QStringList args{QStringLiteral("copy")};
        args += options;
        args << (list.isEmpty() ? list_ : list) << stick_;
        if (answer.isEmpty())
            return RunCli(args);
        // At a terminal the program is started through script(1), which needs one shell command
        // line, so each argument is wrapped in single quotes after `exec`, letting the shell be
        // replaced by the program itself.
        QString command = QStringLiteral("exec");
        for (const QString &a : QStringList{CliProgram()} + args)
            command += QStringLiteral(" '") + a + QLatin1Char('\'');
        QProcess p;
        // -q keeps script quiet, -e makes script exit with the program's own code, -c runs the
        // command, and the typescript goes to /dev/null because only the live output is read.
        p.start(QStringLiteral("script"),
                {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        p.waitForStarted();
        // The answer goes in once the question is on the terminal.
        QByteArray asked;
        // Output is gathered until the yes/no prompt appears or 60 seconds pass with nothing new;
        // writing the answer earlier could let it be read before the question is asked.
        while (!asked.contains("[д/н]") && p.waitForReadyRead(60000))
            asked += p.readAllStandardOutput();
        p.write(answer);
        Run run;
        // On a timeout the default-built Run comes back, so the caller's exit-code check fails
        // instead of the test hanging.
        if (!p.waitForFinished(60000))
            return run;
        run.exitCode = p.exitCode();
        // The output read while waiting for the question is put back in front of the rest, so
        // callers can check the question text itself.
        run.out = asked + p.readAllStandardOutput();
        run.err = p.readAllStandardError();
        return run;
    }

    // Writes a fake MP3 filled with the first letter of its name; without `size` the length is
    // 1000 + 37 per character + the first character's code, so "B" gives 1000 + 37 + 66 = 1103
    // bytes of 'B' and each test song has its own size.
    void Song(const QString &name, int size = 0)
    {
        QVERIFY(WriteFile(music_ + QLatin1Char('/') + name + QStringLiteral(".mp3"),
                          QByteArray(size ? size : 1000 + name.size() * 37 + name[0].unicode(),
                                     name[0].toLatin1())));
    }

    // Writes an extended M3U with one title line and one absolute path per song; `folder` points
    // the entries at a library moved elsewhere and `file` writes a second list instead of list_.
    void List(const QStringList &songs, const QString &folder = {}, const QString &file = {})
    {
        QByteArray text = "#EXTM3U\n";
        for (const QString &s : songs)
            text += "#EXTINF:1," + s.toUtf8() + '\n' +
                    B((folder.isEmpty() ? music_ : folder) + QLatin1Char('/') + s) + ".mp3\n";
        QVERIFY(WriteFile(file.isEmpty() ? list_ : file, text));
    }

    QStringList Names() const
    {
        // Only visible files, sorted by name, so the hidden record and any folders are left out of
        // what the tests compare.
        return QDir(stick_).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Unlike Names, takes hidden entries too, so the program's record is part of the snapshot and
    // a rerun that rewrote it would not compare equal.
    QMap<QString, Meta> State() const
    {
        QMap<QString, Meta> state;
        for (const QString &n :
             QDir(stick_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString path = stick_ + QLatin1Char('/') + n;
            QFile f(path);
            (void)f.open(QIODevice::ReadOnly);
            // Each entry is keyed by its name, so a rename shows up as a different key even when
            // inode and bytes stay the same.
            state.insert(n, {FileIdentity(B(path)), ModificationNs(B(path)), f.readAll()});
        }
        return state;
    }

    QByteArray Content(const QString &name) const
    {
        QFile f(stick_ + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    QByteArray Source(const QString &song) const
    {
        QFile f(music_ + QLatin1Char('/') + song + QStringLiteral(".mp3"));
        // Reads the source song from the library; a missing source gives empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The names the written playlist lists, in order.
    QStringList Listed(const QString &playlist = QStringLiteral("list.m3u8")) const
    {
        // Skips the header and the #EXTINF lines, keeping only the file lines, which the program
        // writes as bare names beside the copies.
        QStringList names;
        for (const QByteArray &line : Content(playlist).split('\n'))
            if (!line.isEmpty() && !line.startsWith('#'))
                names.append(QString::fromUtf8(line));
        return names;
    }

    // The files of the list in the folder: every visible file but the playlists.
    QStringList Songs() const
    {
        // Leaves out every .m3u8, which is how the program's own playlists are named here,
        // whatever the list's base name is.
        QStringList songs;
        for (const QString &n : Names())
            if (!n.endsWith(QStringLiteral(".m3u8")))
                songs.append(n);
        return songs;
    }

    // Why this machine cannot convert (no ffmpeg to make the audio, no conversion module), or
    // empty.
    static QString CannotConvert()
    {
        // Both are needed: ffmpeg makes the test audio and the built module does the converting;
        // tests that get a reason back are skipped, not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            return QStringLiteral("ffmpeg is not installed: no audio to convert");
        if (!QFile::exists(BuiltProgram(QStringLiteral("/cli/listhauler-convert.so"))))
            return QStringLiteral("this build has no conversion module");
        return {};
    }

    // A second of FLAC under music_; `notAudio` writes text under the name instead.
    void Flac(const QString &name, bool notAudio = false)
    {
        // With `notAudio` the file keeps a .flac name but holds text, so any conversion of it must
        // fail.
        const QString path = music_ + QLatin1Char('/') + name + QStringLiteral(".flac");
        if (notAudio) {
            QVERIFY(WriteFile(path, "not a sound at all\n"));
            return;
        }
        QProcess ffmpeg;
        // Generates one second of stereo sine whose pitch depends on the first letter, e.g. "a"
        // gives 300 + 97 = 397 Hz, so files made from different letters differ in content.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:duration=1").arg(300 + name[0].unicode()),
                      QStringLiteral("-ac"), QStringLiteral("2"), path});
        // Both the finish and a zero exit are required, so a missing or failing encoder stops the
        // test here and not later in the copy.
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    }

    // Same layout as List, but always under music_ and with .flac paths, for the conversion tests.
    void FlacList(const QStringList &songs, const QString &file)
    {
        QByteArray text = "#EXTM3U\n";
        for (const QString &s : songs)
            text += "#EXTINF:1," + s.toUtf8() + '\n' + B(music_ + QLatin1Char('/') + s) + ".flac\n";
        QVERIFY(WriteFile(file, text));
    }

    // Checks that the program is idempotent: the plan counts nothing to copy, nothing is reported
    // renamed or copied, and every entry, hidden record included, keeps inode, time and bytes.
    void ExpectUnchangedRerun(const QStringList &options)
    {
        const QMap<QString, Meta> before = State();
        const Run again = Copy(options);
        QVERIFY2(again.exitCode == 0, again.err.constData());
        // The count line of the plan must show zero files to copy.
        QVERIFY2(again.out.contains("скопировать 0"), again.out.constData());
        QVERIFY(!again.out.contains("Переименован") && !again.out.contains("Скопирован:"));
        QCOMPARE(State(), before); // no byte, no name, no time
    }

private slots:
    // Runs before each test function; tmp_ lives as long as the test object, so the folders are
    // wiped and made again to keep each test from seeing another's leftovers.
    void init()
    {
        QVERIFY(tmp_.isValid());
        music_ = tmp_.filePath(QStringLiteral("music"));
        stick_ = tmp_.filePath(QStringLiteral("stick"));
        list_ = tmp_.filePath(QStringLiteral("list.m3u"));
        QDir(music_).removeRecursively();
        QDir(stick_).removeRecursively();
        QVERIFY(QDir().mkpath(music_) && QDir().mkpath(stick_));
        // Songs A to F exist in every test; the lists choose which of them to copy.
        for (const char *s : {"A", "B", "C", "D", "E", "F"})
            Song(QString::fromLatin1(s));
    }

    // Each row copies `first`, then updates to `second`; `expected` is the numbered names the
    // folder must hold afterwards, "NN - name.mp3" with two digits.
    void changesOfTheList_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("expected");
        const QStringList abcd{"A", "B", "C", "D"};
        QTest::newRow("replaced") << abcd << QStringList{"A", "E", "C", "D"}
                                  << QStringList{"01 - A.mp3", "02 - E.mp3", "03 - C.mp3",
                                                 "04 - D.mp3"};
        QTest::newRow("inserted at the top")
            << abcd << QStringList{"F", "A", "B", "C", "D"}
            << QStringList{"01 - F.mp3", "02 - A.mp3", "03 - B.mp3", "04 - C.mp3", "05 - D.mp3"};
        QTest::newRow("removed") << abcd << QStringList{"A", "C", "D"}
                                 << QStringList{"01 - A.mp3", "02 - C.mp3", "03 - D.mp3"};
        QTest::newRow("reversed") << abcd << QStringList{"D", "C", "B", "A"}
                                  << QStringList{"01 - D.mp3", "02 - C.mp3", "03 - B.mp3",
                                                 "04 - A.mp3"};
        QTest::newRow("swapped") << abcd << QStringList{"A", "C", "B", "D"}
                                 << QStringList{"01 - A.mp3", "02 - C.mp3", "03 - B.mp3",
                                                "04 - D.mp3"};
    }

    void changesOfTheList()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, expected);
        // --number makes the names carry the position, so a change of order forces renames; --yes
        // gives consent to remove without a terminal; --playlist writes list.m3u8 beside the
        // copies.
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        List(first);
        const Run run = Copy(options);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QMap<QString, Meta> before = State();
        List(second);
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        // The written playlist sorts after the songs because digits come before letters in the
        // name order.
        QCOMPARE(Names(), expected + QStringList{"list.m3u8"});
        QCOMPARE(Listed(), expected);
        // The record must be hidden, or it would show up as a file on the player.
        QVERIFY(QFileInfo(stick_ + QStringLiteral("/.listhauler")).isHidden());
        for (const QString &name : expected) {
            // In "01 - A.mp3" the sixth character (index 5) is the song's letter.
            const QString song = name.mid(5, 1);
            QCOMPARE(Content(name), Source(song));
            // A song that was there is renamed, never copied again.
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                // For every song that was already copied, the entry ending " - X.mp3" before the
                // update must have the same inode as its new name: e.g. in "reversed" the old "04
                // - A.mp3" becomes "01 - A.mp3" by renaming, not by copying A again.
                if (first.contains(song) &&
                    it.key().endsWith(QStringLiteral(" - ") + song + QStringLiteral(".mp3")))
                    QCOMPARE(State().value(name).ino, it->ino);
            }
        }
        ExpectUnchangedRerun(options);
    }

    // «Удалён:» names the file with its folder, as «Скопирован:» does.
    void removedFileNamedWithItsFolder()
    {
        // The first copy uses --update without --yes, which is enough here because nothing is
        // removed yet.
        List({"A", "B"});
        QCOMPARE(Copy({"--update"}).exitCode, 0);
        List({"A"});
        const Run update = Copy({"--update", "--yes"});
        QVERIFY2(update.exitCode == 0, update.err.constData());
        // The path is built with the native separators, the form the message must show.
        const QString removed = QDir::toNativeSeparators(stick_ + QStringLiteral("/B.mp3"));
        QVERIFY2(update.out.contains(QByteArray("Удалён: «" + removed.toUtf8() + "»\n")),
                 update.out.constData());
    }

    // The plan of a copy that converts counts what it writes, not its sources: a WAV of
    // 10 MB is an MP3 of a few.
    void planCountsTheConvertedSize()
    {
        // The if-initialiser keeps `why` only for the skip message.
        if (const QString why = CannotConvert(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // One minute of uncompressed stereo makes the source far larger than its MP3, so a plan
        // that counted the source would fail the upper bound.
        const QString wav = music_ + QStringLiteral("/W.wav");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=60"), QStringLiteral("-ac"),
                      QStringLiteral("2"), wav});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QVERIFY(WriteFile(list_, B(wav) + '\n'));
        const Run dry = Copy({"--dry-run", "--convert=all"});
        QVERIFY2(dry.exitCode == 0, dry.err.constData());
        // Captures the planned size and its unit from the plan line; the number may use a comma as
        // decimal separator.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("скопировать 1 \\(([\\d,]+) (КБ|МБ)\\)"))
                .match(QString::fromUtf8(dry.out));
        QVERIFY2(m.hasMatch(), dry.out.constData());
        // Converts the printed size to bytes: "1,4 МБ" becomes 1.4 × 1048576 ≈ 1468006 bytes,
        // while КБ multiplies by 1024.
        const double planned = m.captured(1).replace(u',', u'.').toDouble() *
                               (m.captured(2) == QStringLiteral("МБ") ? 1 << 20 : 1 << 10);
        QVERIFY2(Copy({"--convert=all"}).exitCode == 0, "the copy");
        // The real copy is run without --update, and the converted file is expected under the
        // source's name with .mp3.
        const qint64 written = QFileInfo(stick_ + QStringLiteral("/W.mp3")).size();
        // On the large side (it goes into the free-space check), far below the source.
        QVERIFY2(planned >= written * 0.95 && planned < QFileInfo(wav).size() / 2,
                 qPrintable(QStringLiteral("%1 of %2 written").arg(planned).arg(written)));
    }

    // A file made again another way (a FLAC copied as it was, now converted) is named so in
    // the question, not as a file gone from the list.
    void remadeFilesAreNotCalledGone()
    {
        if (const QString why = CannotConvert(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // The first copy has no --convert, so the FLAC is copied as it is.
        Flac(QStringLiteral("G"));
        FlacList({"G"}, list_);
        QCOMPARE(Copy({"--update"}).exitCode, 0);
        QCOMPARE(Songs(), QStringList{QStringLiteral("G.flac")});
        // The second run converts and asks before replacing; the answer "д" is typed at the
        // terminal through script(1).
        const Run update = Copy({"--update", "--convert=all"}, {}, "д\n");
        QVERIFY2(update.exitCode == 0, update.out.constData());
        const QString asked = QString::fromUtf8(update.out);
        // The question must name G.flac as a file to be written again, and must not use the
        // wording for files that left the list.
        QVERIFY2(asked.contains(QStringLiteral("будут записаны заново")) &&
                     asked.contains(QStringLiteral("G.flac» (будет записан заново)")) &&
                     !asked.contains(QStringLiteral("больше нет")),
                 update.out.constData());
        // After the update only the converted file is left; the old FLAC copy is not kept next to
        // it.
        QCOMPARE(Songs(), QStringList{QStringLiteral("G.mp3")});
    }

    void missingSourceKeepsItsCopy()
    {
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        // Moves B out of the library but keeps it nearby, so the entry is missing while its copy
        // on the stick is still there.
        QVERIFY(QFile::rename(music_ + QStringLiteral("/B.mp3"), tmp_.filePath("B.away")));
        List({"F", "A", "B", "C"});
        const Run update = Copy(options);
        // Exit code 1 marks a copy with a missing entry; the update still goes on for the others.
        QCOMPARE(update.exitCode, 1); // one entry is missing
        // F goes in at the top, so every kept copy moves down one number, B's included, although B
        // itself cannot be read.
        QCOMPARE(Names(), (QStringList{"01 - F.mp3", "02 - A.mp3", "03 - B.mp3", "04 - C.mp3",
                                       "list.m3u8"}));
        QCOMPARE(Listed(), (QStringList{"01 - F.mp3", "02 - A.mp3", "03 - B.mp3", "04 - C.mp3"}));
        // 1000 + 37 + 'B' is the length Song gives "B", so the copy keeps B's old bytes.
        QCOMPARE(Content(QStringLiteral("03 - B.mp3")), QByteArray(1000 + 37 + 'B', 'B'));
    }

    void libraryNotMountedRemovesNothing()
    {
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QStringList before = Names();
        // Renaming the library away makes every entry of the list unreadable, as with an unmounted
        // disk.
        QVERIFY(QDir().rename(music_, tmp_.filePath(QStringLiteral("unmounted"))));
        List({"A", "B"}); // B's removal would be due, but nothing of the list is there
        const Run update = Copy(options);
        // With nothing of the list found, the program warns that nothing will be removed instead
        // of removing B.
        QVERIFY(update.err.contains("ничего не будет удалено"));
        QCOMPARE(Names(), before);
        // The library is put back so a later test's rename to the same "unmounted" name does not
        // meet an existing folder.
        QVERIFY(QDir().rename(tmp_.filePath(QStringLiteral("unmounted")), music_));
    }

    void foreignFilesAndKeepBoth()
    {
        // --replace=both keeps an existing file that the program did not write and gives the new
        // copy another name instead.
        const QStringList options{"--update", "--yes", "--number", "--playlist", "--replace=both"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        // The user's own files: one holds a name the new list needs.
        QVERIFY(WriteFile(stick_ + QStringLiteral("/notes.txt"), "mine"));
        // This file takes the exact name that E needs as the second entry.
        QVERIFY(WriteFile(stick_ + "/02 - E.mp3", "not a song of the list"));
        List({"A", "E", "C"});
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QCOMPARE(Content(QStringLiteral("notes.txt")), QByteArray("mine"));
        QCOMPARE(Content(QStringLiteral("02 - E.mp3")), QByteArray("not a song of the list"));
        // The copy of E gets " (2)" before the extension, beside the user's file.
        QCOMPARE(Content(QStringLiteral("02 - E (2).mp3")), Source(QStringLiteral("E")));
        QVERIFY(!Names().contains(QStringLiteral("02 - B.mp3")));
        QCOMPARE(Listed(), (QStringList{"01 - A.mp3", "02 - E (2).mp3", "03 - C.mp3"}));
        ExpectUnchangedRerun(options);
        // A rerun must reuse the " (2)" copy and not take the next free name.
        QVERIFY(!Names().contains(QStringLiteral("02 - E (3).mp3")));
    }

    // A file that failed to convert leaves its number free; with the library away the update
    // changes no name and no byte, and with it back neither.
    void libraryGoneAfterAFailedConversion()
    {
        if (const QString why = CannotConvert(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Lower-case names give these files their own tones and names apart from the MP3 songs
        // made by init.
        for (const char *s : {"a", "c", "d"})
            Flac(QString::fromLatin1(s));
        // b holds text, so its conversion fails.
        Flac(QStringLiteral("b"), true);
        const QString list = tmp_.filePath(QStringLiteral("Мини.m3u"));
        FlacList({"a", "b", "c", "d"}, list);
        // --convert=unsupported converts FLAC here, since the copies end in .mp3.
        const QStringList options{"--update", "--yes", "--number", "--playlist",
                                  "--convert=unsupported"};
        QCOMPARE(Copy(options, list).exitCode, 1); // b is named as failed
        // Number 02 stays free for b, so the others keep their list positions.
        const QStringList songs{"01 - a.mp3", "03 - c.mp3", "04 - d.mp3"};
        QCOMPARE(Songs(), songs);
        QCOMPARE(Listed(QStringLiteral("Мини.m3u8")), songs);
        // The snapshot taken after the failed conversion is what both later runs must leave
        // unchanged.
        const QMap<QString, Meta> before = State();

        const QString away = tmp_.filePath(QStringLiteral("unmounted"));
        QVERIFY(QDir().rename(music_, away));
        const Run gone = Copy(options, list);
        // With the library away, every entry is missing, yet the update renames, removes and
        // rewrites nothing.
        QCOMPARE(gone.exitCode, 1); // every entry is missing
        QCOMPARE(State(), before);

        QVERIFY(QDir().rename(away, music_));
        // With the library back, b fails again, and its free number must not make the others move.
        QCOMPARE(Copy(options, list).exitCode, 1); // b fails again, and changes nothing
        QCOMPARE(State(), before);
    }

    // A plain copy made again over a file that cannot be converted: the program's own playlist
    // is left as it is, and only the file is a failure.
    void recopyWithAFileThatCannotBeConverted()
    {
        if (const QString why = CannotConvert(); !why.isEmpty())
            QSKIP(qPrintable(why));
        Flac(QStringLiteral("a"));
        Flac(QStringLiteral("bad"), true);
        const QString list = tmp_.filePath(QStringLiteral("Тест.m3u"));
        FlacList({"a", "bad"}, list);
        // No --update here: a plain copy into a folder that already holds its own output.
        const QStringList options{"--playlist", "--convert=all"};
        QCOMPARE(Copy(options, list).exitCode, 1);
        QCOMPARE(Songs(), QStringList{"a.mp3"});
        QCOMPARE(Listed(QStringLiteral("Тест.m3u8")), QStringList{"a.mp3"});
        const QMap<QString, Meta> before = State();
        const Run again = Copy(options, list);
        QCOMPARE(again.exitCode, 1);
        // The playlist the first run wrote must not be reported as a failure on the second run.
        QVERIFY2(!again.err.contains("Тест.m3u8"), again.err.constData()); // not a failure
        QCOMPARE(State(), before);
    }

    // The same list saved as XSPF: the playlist written beside the copies has the same name,
    // so it is the same list, and nothing is copied again.
    void sameListInAnotherFormat()
    {
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        // Five songs so every numbered name and the playlist take part in the comparison.
        const QStringList songs{"A", "B", "C", "D", "E"};
        List(songs);
        QCOMPARE(Copy(options).exitCode, 0);
        const QMap<QString, Meta> before = State();
        // The XSPF has the same songs in the same order, given as file URLs instead of paths.
        QByteArray xspf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
                          "xmlns=\"http://xspf.org/ns/0/\"><trackList>\n";
        for (const QString &s : songs)
            xspf += "<track><location>" +
                    QUrl::fromLocalFile(music_ + u'/' + s + QStringLiteral(".mp3")).toEncoded() +
                    "</location><title>" + s.toUtf8() +
                    "</title><duration>1000</duration></track>\n";
        xspf += "</trackList></playlist>\n";
        const QString other = tmp_.filePath(QStringLiteral("list.xspf"));
        QVERIFY(WriteFile(other, xspf));
        // The list file is now list.xspf, but the playlist written beside the copies is still
        // list.m3u8, which is how the run is matched to the earlier list.
        const Run update = Copy(options, other);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        const QMap<QString, Meta> after = State();
        // The same set of names, hidden record included, so nothing was added or removed.
        QCOMPARE(after.keys(), before.keys());
        for (const QString &name : Songs())
            QCOMPARE(after.value(name), before.value(name)); // the same inode, bytes and time
        QCOMPARE(Listed(), Songs());
        // And back to the M3U: still one list.
        QCOMPARE(Copy(options).exitCode, 0);
        // Going back to the M3U must again find the same copies under the same numbers.
        QCOMPARE(Songs(), (QStringList{"01 - A.mp3", "02 - B.mp3", "03 - C.mp3", "04 - D.mp3",
                                       "05 - E.mp3"}));
    }

    void renamedSource_data()
    {
        // `how` chooses how B is moved to "B 2.mp3"; `kept` is the expected result.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept"); // its copy is kept (renamed), not made again
        QTest::newRow("renamed in its folder") << QStringLiteral("rename") << true;
        // A disk whose inodes change (a share, another disk): known by its first and last bytes.
        QTest::newRow("the same bytes and time under a new inode")
            << QStringLiteral("copy") << true;
        // Another file that happens to have the size and time: its tags or its end differ.
        QTest::newRow("other first bytes, the same size and time")
            << QStringLiteral("head") << false;
        QTest::newRow("other last bytes, the same size and time")
            << QStringLiteral("tail") << false;
    }

    void renamedSource()
    {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        // 300000 bytes, so a change near the start and a change near the end fall in different
        // parts of the file.
        Song(QStringLiteral("B"), 300000); // longer than the two blocks the digest reads
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QMap<QString, Meta> before = State();
        const QString old = music_ + QStringLiteral("/B.mp3"),
                      renamed = music_ + QStringLiteral("/B 2.mp3");
        // The source's time is saved first, so the made-again file can get the same time back.
        const qint64 ns = ModificationNs(B(old));
        if (how == QLatin1String("rename")) {
            QVERIFY(QFile::rename(old, renamed));
        } else {
            QByteArray bytes = Source(QStringLiteral("B"));
            // Only one byte changes, ten from the start or ten from the end, so size and time
            // still match the old file.
            if (how == QLatin1String("head"))
                bytes[10] = 'x';
            else if (how == QLatin1String("tail"))
                bytes[bytes.size() - 10] = 'x';
            // Writing a new file and removing the old one gives the renamed source a new inode
            // even when its bytes are the same.
            QVERIFY(WriteFile(B(renamed), bytes) && QFile::remove(old));
            // The saved nanoseconds are split into seconds and nanoseconds: 5000000007 ns becomes
            // 5 s and 7 ns.
            QVERIFY(SetFileTimes(B(renamed), ns / 1000000000, ns % 1000000000));
        }
        List({"A", "B 2", "C"});
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        // In every case the folder ends up with the new name in B's position, whether the old copy
        // was renamed or a new one written.
        QCOMPARE(Songs(), (QStringList{"01 - A.mp3", "02 - B 2.mp3", "03 - C.mp3"}));
        QCOMPARE(Listed(), Songs());
        // The copy must hold the current source's bytes, so a changed head or tail cannot leave
        // the old copy.
        QCOMPARE(Content(QStringLiteral("02 - B 2.mp3")), ReadBytesFile(B(renamed)));
        // The inode stays the same exactly when the copy was renamed and not written again.
        QCOMPARE(State().value(QStringLiteral("02 - B 2.mp3")).ino ==
                     before.value("02 - B.mp3").ino,
                 kept);
        ExpectUnchangedRerun(options);
    }

    void movedMusicFolderIsNotCopiedAgain()
    {
        // No --playlist: here only the songs and the record are compared.
        const QStringList options{"--update", "--yes", "--number"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QMap<QString, Meta> before = State();
        const QString moved = tmp_.filePath(QStringLiteral("other-disk"));
        // Names, sizes and times stay, but the paths change, so the match must come from more than
        // the path.
        QVERIFY(QDir().rename(music_, moved)); // names, sizes and times stay
        List({"A", "B"}, moved);
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QVERIFY(update.out.contains("скопировать 0"));
        // A's copy keeps inode, time and bytes after the library moves.
        QCOMPARE(State().value(QStringLiteral("01 - A.mp3")), before.value("01 - A.mp3"));
        // The record now holds the new library path, so the next update matches by path again.
        QVERIFY(Content(QStringLiteral(".listhauler")).contains(B(moved)));
        QVERIFY(QDir().rename(moved, music_));
    }

    void changedCopyStays()
    {
        const QStringList options{"--update", "--yes", "--number"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        QFile copy(stick_ + QStringLiteral("/02 - B.mp3"));
        // Appending changes the copy's size and time after the program wrote it.
        QVERIFY(copy.open(QIODevice::Append) && copy.write("edited on the stick") > 0);
        copy.close();
        List({"A", "C"});
        const Run update = Copy(options);
        // B left the list, but its changed copy is not removed and a warning names it.
        QVERIFY(update.err.contains("изменён после того, как был записан"));
        // C moves up to number 02 next to the kept "02 - B.mp3", so two files start with 02.
        QCOMPARE(Names(), (QStringList{"01 - A.mp3", "02 - B.mp3", "02 - C.mp3"}));
    }

    void anotherPlaylistsFilesAreLeftAlone()
    {
        // No --number, so both lists write plain names into the same folder and can share B.mp3.
        const QStringList options{"--update", "--yes"};
        const QString other = tmp_.filePath(QStringLiteral("other.m3u"));
        List({"A", "B"});
        List({"B", "C"}, {}, other);
        QCOMPARE(Copy(options).exitCode, 0);
        QCOMPARE(Copy(options, other).exitCode, 0);
        // B is gone from this list, but the other list still has it, so it must stay.
        List({"A"}); // B is still on the other list
        QCOMPARE(Copy(options).exitCode, 0);
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3", "C.mp3"}));
        // Once no list has B, the update of the other list removes it.
        List({"C"}, {}, other); // now nobody lists B
        QCOMPARE(Copy(options, other).exitCode, 0);
        QCOMPARE(Names(), (QStringList{"A.mp3", "C.mp3"}));
    }

    // A file the list copies from is never removed, whatever name the record knows it by: here
    // the new entry is a second link to the copy that left the list. Having the bytes of B's
    // source, it is known as B renamed: its copy is kept under the new name, never removed.
    void sourceOfTheListIsNeverRemoved()
    {
        const QStringList options{"--update", "--yes"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QString link = music_ + QStringLiteral("/G.mp3");
        // The new source G is a hard link to B's copy on the stick, so the library and the stick
        // share one file; the test is skipped where links cannot be made.
        const QString why = MakeHardLink(B(stick_ + QStringLiteral("/B.mp3")), B(link));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        List({"A", "G"});
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QVERIFY2(!update.out.contains("Удалён"), update.out.constData());
        // B's copy is renamed to G.mp3, so the stick holds A and G only.
        QCOMPARE(Names(), (QStringList{"A.mp3", "G.mp3"}));
        QCOMPARE(Content(QStringLiteral("G.mp3")), Source(QStringLiteral("B")));
        // The copy on the stick is still the same file as the library's link, so it was neither
        // removed nor rewritten.
        QCOMPARE(FileIdentity(B(stick_ + QStringLiteral("/G.mp3"))), FileIdentity(B(link)));
        // The library file's bytes are still B's bytes after the update.
        QCOMPARE(ReadBytesFile(B(link)), Source(QStringLiteral("B")));
    }

    void untrustedRecordRemovesNothing_data()
    {
        QTest::addColumn<QByteArray>("record");
        // The rows share this first line and tab-separated fields; each row has one fault in the
        // name field, or no proper first line, or too few fields.
        const QByteArray head = "listhauler-record 1\n";
        QTest::newRow("not a record") << QByteArray("garbage\n");
        // The record names a file outside the stick through "..".
        QTest::newRow("parent folder")
            << head + "file\t../outside.mp3\t5\t1.000000000\tlist.m3u\t/x\t5\t1.000000000\t\n";
        QTest::newRow("absolute path")
            << head + "file\t/etc/passwd\t5\t1.000000000\tlist.m3u\t/x\t5\t1.000000000\t\n";
        QTest::newRow("slash in a name")
            << head + "file\ta/b.mp3\t5\t1.000000000\tlist.m3u\t/x\t5\t1.000000000\t\n";
        // The line ends after three fields.
        QTest::newRow("cut short") << head + "file\tA.mp3\t5\n";
    }

    void untrustedRecordRemovesNothing()
    {
        QFETCH(QByteArray, record);
        const QStringList options{"--update", "--yes"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QString outside = tmp_.filePath(QStringLiteral("outside.mp3"));
        // A file beside the stick, the target the "parent folder" row points at, so removing it
        // would show up here.
        QVERIFY(WriteFile(outside, "12345"));
        // The record written by the first copy is replaced with the row under test.
        QVERIFY(WriteFile(stick_ + QStringLiteral("/.listhauler"), record));
        List({"A"});
        const Run update = Copy(options);
        // The update must say that the record cannot be read.
        QVERIFY2(update.err.contains(".listhauler") && update.err.contains("не читается"),
                 update.err.constData());
        // B leaves the list, but with the record not read nothing is removed.
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3"}));
        QVERIFY(QFile::exists(outside));
    }

    void recordedFileGoneIsForgotten()
    {
        const QStringList options{"--update", "--yes", "--number"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        // The user deletes a copy that the record still lists.
        QVERIFY(QFile::remove(stick_ + QStringLiteral("/02 - B.mp3")));
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        // The same list is run again: the missing copy is written anew under its number and not
        // taken as already there.
        QCOMPARE(Content(QStringLiteral("02 - B.mp3")), Source(QStringLiteral("B")));
    }

    void consentToRemove()
    {
        List({"A", "B", "C"});
        // After the first copy the list drops B and C, so the update has two files to remove.
        QCOMPARE(Copy({"--update", "--yes"}).exitCode, 0);
        List({"A"});
        const QMap<QString, Meta> before = State();

        // A dry run lists each removal and changes nothing.
        const Run dry = Copy({"--dry-run"});
        QCOMPARE(dry.exitCode, 0);
        QVERIFY(dry.out.contains("Удалить: «B.mp3»") && dry.out.contains("Удалить: «C.mp3»"));
        QCOMPARE(State(), before);

        // Without --yes and without a terminal to ask at, the update stops with code 3 and points
        // to --yes.
        const Run refused = Copy({"--update"});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY(refused.err.contains("--yes"));
        QCOMPARE(State(), before);

        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("script(1) is not installed: no terminal to answer at");
        // At a terminal, "н" refuses, which gives the same code 3 and changes nothing.
        const Run no = Copy({"--update"}, {}, "н\n");
        QCOMPARE(no.exitCode, 3);
        QCOMPARE(State(), before);
        // "д" accepts; the question counts the two files and both are removed.
        const Run yes = Copy({"--update"}, {}, "д\n");
        QVERIFY2(yes.exitCode == 0, yes.out.constData());
        QVERIFY(yes.out.contains("Удалить из папки 2 файла"));
        QCOMPARE(Names(), QStringList{"A.mp3"});
    }

    void damagedPlaylistRemovesNothing()
    {
        List({"A", "B"});
        QCOMPARE(Copy({"--update", "--yes"}).exitCode, 0);
        const QString xspf = tmp_.filePath(QStringLiteral("list.xspf"));
        // The XSPF ends inside an open track, so the playlist cannot be read to its end.
        QVERIFY(WriteFile(xspf, "<?xml version=\"1.0\"?><playlist version=\"1\" "
                                "xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>" +
                                    B(music_) + "/A.mp3</location></track><track><location>"));
        // The same file name as the list copied before: the record knows it as that list.
        QVERIFY(QFile::remove(list_) && QFile::copy(xspf, list_));
        // The record matches this file as the earlier list, so a list read in part could look like
        // B had been dropped.
        const Run update = Copy({"--update", "--yes"});
        QVERIFY(update.err.contains("прочитан не целиком"));
        // With the playlist not read to its end, B is kept.
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3"}));
    }
};

// Runs the test object without a GUI application, since the tests only start processes and read
// files.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
