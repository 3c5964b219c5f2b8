// An update through the built listhauler-cli: the folder made to match a changed list with the
// least work (kept files keep their inode), nothing the program did not put there renamed or
// removed, the consent before removing, and re-runs that change nothing.
#include "tests/TestSystem.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Result of one CLI run. exitCode stays -1 when the process does not finish within 60 seconds, so
// a hang fails every exit-code check instead of passing as 0.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

// Snapshot of one entry in the folder: inode from FileIdentity, modification time in nanoseconds,
// and the whole content. The defaulted == lets two State() maps be compared whole, so a rerun that
// rewrites, renames or even touches a file shows up as a difference.
struct Meta {
    quint64 ino = 0;
    qint64 mtimeNs = 0;
    QByteArray content;
    bool operator==(const Meta &) const = default;
};

// Turns a path into the bytes form that the playlist lines and the byte-path helpers expect, by
// way of TestPathBytes.
QByteArray B(const QString &s)
{
    return TestPathBytes(s);
}

} // namespace

// init rebuilds the music and stick folders before each test. tmp_ lives as long as the object, so
// list files outside those two folders, such as other.m3u or list.xspf, stay between tests; List
// rewrites them with Truncate.
class TestUpdate : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // music_ holds the source songs, stick_ is the destination folder, and list_ is the playlist
    // Copy passes unless it is given another.
    QString music_, stick_, list_;

    QString Cli() const
    {
        // The built CLI is found by BuiltProgram through its path under the build tree.
        return BuiltProgram(QStringLiteral("/cli/listhauler-cli"));
    }

    // Without a terminal, or (with `answer`) at one, through script(1).
    Run Copy(const QStringList &options, const QString &list = {}, const QByteArray &answer = {})
    {
        // Argument order: the "copy" command, then the options, then the playlist, then the
        // destination folder last.
        QStringList args{QStringLiteral("copy")};
        args += options;
        args << (list.isEmpty() ? list_ : list) << stick_;
        QProcess p;
        // With no answer, stdin comes from the null device, so the CLI runs without a terminal and
        // cannot ask questions.
        if (answer.isEmpty()) {
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(Cli(), args);
        } else {
            // Builds one shell command for script: each argument is wrapped in single quotes, and
            // exec replaces the shell, so the exit status seen is the CLI's own.
            QString command = QStringLiteral("exec");
            for (const QString &a : QStringList{Cli()} + args)
                command += QStringLiteral(" '") + a + QLatin1Char('\'');
            // -q silences script's banner, -e returns the child's exit code, -c runs the command,
            // and /dev/null as the typescript file means no log is written.
            p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command,
                                               QStringLiteral("/dev/null")});
            p.waitForStarted();
            // Waits 300 ms so the CLI has reached its question before the answer is typed into the
            // pseudo-terminal.
            QTest::qWait(300);
            p.write(answer);
        }
        Run run;
        // After a timeout, the Run keeps exitCode -1 and empty output.
        if (!p.waitForFinished(60000))
            return run;
        run.exitCode = p.exitCode();
        run.out = p.readAllStandardOutput();
        run.err = p.readAllStandardError();
        return run;
    }

    // Writes a source song filled with its first letter. The default size is 1000 + 37 × name
    // length + the code of the first character. For "B" that is 1000 + 37 + 66 = 1103 bytes of
    // 'B', the value missingSourceKeepsItsCopy checks. A to F therefore get distinct sizes.
    void Song(const QString &name, int size = 0)
    {
        QFile f(music_ + QLatin1Char('/') + name + QStringLiteral(".mp3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size ? size : 1000 + name.size() * 37 + name[0].unicode(),
                           name[0].toLatin1()));
    }

    // Writes an extended M3U: a header, then for each song an #EXTINF line and an absolute path
    // under `folder` (music_ by default) with ".mp3" appended. Truncate makes a second call
    // replace the earlier list.
    void List(const QStringList &songs, const QString &folder = {}, const QString &file = {})
    {
        QByteArray text = "#EXTM3U\n";
        for (const QString &s : songs)
            text += "#EXTINF:1," + s.toUtf8() + '\n' +
                    B((folder.isEmpty() ? music_ : folder) + QLatin1Char('/') + s) + ".mp3\n";
        QFile f(file.isEmpty() ? list_ : file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QStringList Names() const
    {
        // Lists regular files only, sorted by name. Without QDir::Hidden, dot-files such as the
        // .listhauler record are left out.
        return QDir(stick_).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Unlike Names, this includes hidden entries, so the .listhauler record is part of every
    // comparison. A failed open is ignored and yields empty content.
    QMap<QString, Meta> State() const
    {
        QMap<QString, Meta> state;
        for (const QString &n :
             QDir(stick_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString path = stick_ + QLatin1Char('/') + n;
            QFile f(path);
            (void)f.open(QIODevice::ReadOnly);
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
        // A missing source reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The names the written playlist lists, in order.
    QStringList Listed() const
    {
        // Keeps only lines that are non-empty and do not start with '#', so the #EXTM3U and
        // #EXTINF lines drop out and only the written entry names remain, in order.
        QStringList names;
        for (const QByteArray &line : Content(QStringLiteral("list.m3u8")).split('\n'))
            if (!line.isEmpty() && !line.startsWith('#'))
                names.append(QString::fromUtf8(line));
        return names;
    }

    void ExpectUnchangedRerun(const QStringList &options)
    {
        // Takes a snapshot, runs the same options again, and then requires exit 0, the output text
        // with the zero copy count, no rename or copy lines, and an identical State() for every
        // entry.
        const QMap<QString, Meta> before = State();
        const Run again = Copy(options);
        QVERIFY2(again.exitCode == 0, again.err.constData());
        QVERIFY2(again.out.contains("скопировать 0"), again.out.constData());
        QVERIFY(!again.out.contains("Переименован") && !again.out.contains("Скопирован:"));
        QCOMPARE(State(), before); // no byte, no name, no time
    }

private slots:
    void init()
    {
        QVERIFY(tmp_.isValid());
        music_ = tmp_.filePath(QStringLiteral("music"));
        stick_ = tmp_.filePath(QStringLiteral("stick"));
        list_ = tmp_.filePath(QStringLiteral("list.m3u"));
        QDir(music_).removeRecursively();
        QDir(stick_).removeRecursively();
        QVERIFY(QDir().mkpath(music_) && QDir().mkpath(stick_));
        // Six songs, A to F, are made fresh before each test.
        for (const char *s : {"A", "B", "C", "D", "E", "F"})
            Song(QString::fromLatin1(s));
    }

    // Each row gives the first list, the second list, and the sorted file names expected after the
    // update with --number. The names take the form two digits, " - ", the song, then ".mp3".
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
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        List(first);
        const Run run = Copy(options);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // This snapshot is taken after the first run, so it holds the inodes of the copies the
        // update is expected to rename rather than rewrite.
        const QMap<QString, Meta> before = State();
        List(second);
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        // Names() is sorted, and the numbered names sort in list order. list.m3u8 sorts after the
        // digits, so it comes last.
        QCOMPARE(Names(), expected + QStringList{"list.m3u8"});
        QCOMPARE(Listed(), expected);
        QVERIFY(QFileInfo(stick_ + QStringLiteral("/.listhauler")).isHidden());
        for (const QString &name : expected) {
            // Character 5 of "01 - A.mp3" is the one-letter song name.
            const QString song = name.mid(5, 1);
            QCOMPARE(Content(name), Source(song));
            // A song that was there is renamed, never copied again.
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                // For each song on the first list, its old numbered file is found in the snapshot,
                // and the new name must carry the same inode. In "inserted at the top", for
                // example, "01 - A.mp3" becomes "02 - A.mp3" on the same inode.
                if (first.contains(song) && it.key().endsWith(QStringLiteral(" - ") + song +
                                                              QStringLiteral(".mp3")))
                    QCOMPARE(State().value(name).ino, it->ino);
            }
        }
        ExpectUnchangedRerun(options);
    }

    void missingSourceKeepsItsCopy()
    {
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        // B's source is moved away before the update, so the B entry of the new list is missing.
        QVERIFY(QFile::rename(music_ + QStringLiteral("/B.mp3"), tmp_.filePath("B.away")));
        List({"F", "A", "B", "C"});
        const Run update = Copy(options);
        QCOMPARE(update.exitCode, 1); // one entry is missing
        QCOMPARE(Names(), (QStringList{"01 - F.mp3", "02 - A.mp3", "03 - B.mp3", "04 - C.mp3",
                                       "list.m3u8"}));
        QCOMPARE(Listed(), (QStringList{"01 - F.mp3", "02 - A.mp3", "03 - B.mp3", "04 - C.mp3"}));
        // 1103 bytes of 'B', as written by Song, show that the old copy survived under its new
        // number.
        QCOMPARE(Content(QStringLiteral("03 - B.mp3")),
                 QByteArray(1000 + 37 + 'B', 'B'));
    }

    void libraryNotMountedRemovesNothing()
    {
        const QStringList options{"--update", "--yes", "--number", "--playlist"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QStringList before = Names();
        // Renaming the music folder away makes every source of the list absent. The update must
        // then report that nothing will be removed, and leave all names.
        QVERIFY(QDir().rename(music_, tmp_.filePath(QStringLiteral("unmounted"))));
        List({"A", "B"}); // B's removal would be due, but nothing of the list is there
        const Run update = Copy(options);
        QVERIFY(update.err.contains("ничего не будет удалено"));
        QCOMPARE(Names(), before);
        // Restores the folder under its old name.
        QVERIFY(QDir().rename(tmp_.filePath(QStringLiteral("unmounted")), music_));
    }

    void foreignFilesAndKeepBoth()
    {
        // --replace=both makes a clash keep the file already there and write the new one under
        // another name.
        const QStringList options{"--update", "--yes", "--number", "--playlist",
                                  "--replace=both"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        // The user's own files: one holds a name the new list needs.
        QFile notes(stick_ + QStringLiteral("/notes.txt")), taken(stick_ + "/02 - E.mp3");
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine") == 4);
        QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("not a song of the list") > 0);
        notes.close();
        taken.close();
        List({"A", "E", "C"});
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QCOMPARE(Content(QStringLiteral("notes.txt")), QByteArray("mine"));
        QCOMPARE(Content(QStringLiteral("02 - E.mp3")), QByteArray("not a song of the list"));
        // The user's file keeps "02 - E.mp3", and E is written as "02 - E (2).mp3".
        QCOMPARE(Content(QStringLiteral("02 - E (2).mp3")), Source(QStringLiteral("E")));
        QVERIFY(!Names().contains(QStringLiteral("02 - B.mp3")));
        QCOMPARE(Listed(), (QStringList{"01 - A.mp3", "02 - E (2).mp3", "03 - C.mp3"}));
        ExpectUnchangedRerun(options);
        // The rerun must treat "02 - E (2).mp3" as its own copy, not clash again and make a third
        // name.
        QVERIFY(!Names().contains(QStringLiteral("02 - E (3).mp3")));
    }

    void movedMusicFolderIsNotCopiedAgain()
    {
        const QStringList options{"--update", "--yes", "--number"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QMap<QString, Meta> before = State();
        const QString moved = tmp_.filePath(QStringLiteral("other-disk"));
        // QDir::rename within one file system is a rename, so names, sizes and times of the
        // sources stay the same.
        QVERIFY(QDir().rename(music_, moved)); // names, sizes and times stay
        List({"A", "B"}, moved);
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QVERIFY(update.out.contains("скопировать 0"));
        QCOMPARE(State().value(QStringLiteral("01 - A.mp3")), before.value("01 - A.mp3"));
        // The record now stores the source under the moved folder's path.
        QVERIFY(Content(QStringLiteral(".listhauler")).contains(B(moved)));
        QVERIFY(QDir().rename(moved, music_));
    }

    void changedCopyStays()
    {
        const QStringList options{"--update", "--yes", "--number"};
        List({"A", "B", "C"});
        QCOMPARE(Copy(options).exitCode, 0);
        QFile copy(stick_ + QStringLiteral("/02 - B.mp3"));
        // Appending changes the copy after it was written. The update must then warn on stderr and
        // leave it in place.
        QVERIFY(copy.open(QIODevice::Append) && copy.write("edited on the stick") > 0);
        copy.close();
        List({"A", "C"});
        const Run update = Copy(options);
        QVERIFY(update.err.contains("изменён после того, как был записан"));
        // B's edited copy keeps "02 - B.mp3", and C, now second, also takes the 02 number.
        QCOMPARE(Names(), (QStringList{"01 - A.mp3", "02 - B.mp3", "02 - C.mp3"}));
    }

    void anotherPlaylistsFilesAreLeftAlone()
    {
        const QStringList options{"--update", "--yes"};
        const QString other = tmp_.filePath(QStringLiteral("other.m3u"));
        List({"A", "B"});
        List({"B", "C"}, {}, other);
        QCOMPARE(Copy(options).exitCode, 0);
        // Both lists are copied into the same folder, and the record holds them both.
        QCOMPARE(Copy(options, other).exitCode, 0);
        List({"A"}); // B is still on the other list
        QCOMPARE(Copy(options).exitCode, 0);
        // B stays while the other list still names it. It is removed only once no recorded list
        // does.
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3", "C.mp3"}));
        List({"C"}, {}, other); // now nobody lists B
        QCOMPARE(Copy(options, other).exitCode, 0);
        QCOMPARE(Names(), (QStringList{"A.mp3", "C.mp3"}));
    }

    // A file the list copies from is never removed, whatever name the record knows it by: here
    // the new entry is a second link to the copy that left the list.
    void sourceOfTheListIsNeverRemoved()
    {
        const QStringList options{"--update", "--yes"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        const QString link = music_ + QStringLiteral("/G.mp3");
        // G.mp3 becomes a second hard link to the copy of B. The test is skipped when the link
        // cannot be made, with the reason MakeHardLink returns.
        const QString why = MakeHardLink(B(stick_ + QStringLiteral("/B.mp3")), B(link));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        List({"A", "G"});
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QVERIFY2(!update.out.contains("Удалён"), update.out.constData());
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3", "G.mp3"}));
        // G's content equals B's source, because G is the very same inode as B's copy.
        QCOMPARE(Content(QStringLiteral("G.mp3")), Source(QStringLiteral("B")));
    }

    void untrustedRecordRemovesNothing_data()
    {
        QTest::addColumn<QByteArray>("record");
        // A header line followed by tab-separated fields. Each row spoils one thing: the whole
        // format, a name leading out of the folder or absolute, a slash in a name, or a line cut
        // short.
        const QByteArray head = "listhauler-record 1\n";
        QTest::newRow("not a record") << QByteArray("garbage\n");
        QTest::newRow("parent folder")
            << head + "file\t../outside.mp3\t5\t1.000000000\tlist.m3u\t/x\t5\t1.000000000\t\n";
        QTest::newRow("absolute path")
            << head + "file\t/etc/passwd\t5\t1.000000000\tlist.m3u\t/x\t5\t1.000000000\t\n";
        QTest::newRow("slash in a name")
            << head + "file\ta/b.mp3\t5\t1.000000000\tlist.m3u\t/x\t5\t1.000000000\t\n";
        QTest::newRow("cut short") << head + "file\tA.mp3\t5\n";
    }

    void untrustedRecordRemovesNothing()
    {
        QFETCH(QByteArray, record);
        const QStringList options{"--update", "--yes"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        // outside.mp3 sits in tmp_, the parent of the stick, so "../outside.mp3" in the record
        // would reach it.
        QFile outside(tmp_.filePath(QStringLiteral("outside.mp3")));
        QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write("12345") == 5);
        outside.close();
        QFile r(stick_ + QStringLiteral("/.listhauler"));
        QVERIFY(r.open(QIODevice::WriteOnly | QIODevice::Truncate) && r.write(record) > 0);
        r.close();
        List({"A"});
        const Run update = Copy(options);
        // The update must report the record as unreadable, and then remove neither B.mp3 nor the
        // file outside.
        QVERIFY2(update.err.contains(".listhauler") && update.err.contains("не читается"),
                 update.err.constData());
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3"}));
        QVERIFY(outside.exists());
    }

    void recordedFileGoneIsForgotten()
    {
        const QStringList options{"--update", "--yes", "--number"};
        List({"A", "B"});
        QCOMPARE(Copy(options).exitCode, 0);
        // The copy is deleted by hand while the record still lists it. The next run with the same
        // list writes it again.
        QVERIFY(QFile::remove(stick_ + QStringLiteral("/02 - B.mp3")));
        const Run update = Copy(options);
        QVERIFY2(update.exitCode == 0, update.err.constData());
        QCOMPARE(Content(QStringLiteral("02 - B.mp3")), Source(QStringLiteral("B")));
    }

    void consentToRemove()
    {
        List({"A", "B", "C"});
        QCOMPARE(Copy({"--update", "--yes"}).exitCode, 0);
        List({"A"});
        const QMap<QString, Meta> before = State();

        // A dry run prints each planned removal and changes nothing, the record included.
        const Run dry = Copy({"--dry-run"});
        QCOMPARE(dry.exitCode, 0);
        QVERIFY(dry.out.contains("Удалить: «B.mp3»") && dry.out.contains("Удалить: «C.mp3»"));
        QCOMPARE(State(), before);

        // Without --yes and without a terminal, the removal is refused with exit code 3, and the
        // message names --yes.
        const Run refused = Copy({"--update"});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY(refused.err.contains("--yes"));
        QCOMPARE(State(), before);

        // Everything before this point has already been checked when script is missing.
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("script(1) is not installed: no terminal to answer at");
        // The first typed answer is refused (exit 3, nothing changed). The second is accepted, and
        // both B.mp3 and C.mp3 are removed.
        const Run no = Copy({"--update"}, {}, "н\n");
        QCOMPARE(no.exitCode, 3);
        QCOMPARE(State(), before);
        const Run yes = Copy({"--update"}, {}, "д\n");
        QVERIFY2(yes.exitCode == 0, yes.out.constData());
        QVERIFY(yes.out.contains("Удалить из папки 2 файлов"));
        QCOMPARE(Names(), QStringList{"A.mp3"});
    }

    void damagedPlaylistRemovesNothing()
    {
        List({"A", "B"});
        QCOMPARE(Copy({"--update", "--yes"}).exitCode, 0);
        const QString xspf = tmp_.filePath(QStringLiteral("list.xspf"));
        QFile f(xspf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The XSPF breaks off inside a second <track>, so the playlist cannot be read whole.
        f.write("<?xml version=\"1.0\"?><playlist version=\"1\" "
                "xmlns=\"http://xspf.org/ns/0/\"><trackList><track><location>" +
                B(music_) + "/A.mp3</location></track><track><location>");
        f.close();
        // The same file name as the list copied before: the record knows it as that list.
        QVERIFY(QFile::remove(list_) && QFile::copy(xspf, list_));
        const Run update = Copy({"--update", "--yes"});
        QVERIFY(update.err.contains("прочитан не целиком"));
        // Because the list was not read whole, B.mp3 is not removed even though only A was read.
        QCOMPARE(Names(), (QStringList{"A.mp3", "B.mp3"}));
    }
};

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
