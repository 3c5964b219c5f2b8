// Names that the caller gives its copies, and the file the copy makes last from what became
// of them: the engine against real files, and the shell request that carries both.
#include "engine/CopyEngine.h"
#include "engine/FileSystemKind.h"
#include "engine/fs/FileSystem.h"
#include "platform/shell/ShellApi.h"
#include "tests/TestSystem.h"
#include "tests/engine/EngineTestUtil.h"

#include <QTest>

// Registers ClashAnswer with Qt's meta-type system so that madeFileClash_data can hold it in a
// column and madeFileClash can take it back with QFETCH.
Q_DECLARE_METATYPE(ClashAnswer)

namespace {

// A run with nobody to ask about errors: each failed file is skipped; FAT names are made safe.
struct Answers : ScriptedObserver {
    // Sets the two answers in the constructor so that every test shares them, and a test changes
    // only what it needs.
    Answers()
    {
        // A source that cannot be read, such as gone.mp3 in the later tests, is then skipped and
        // the run goes on, so its report ends with FilesFailed instead of stopping.
        unansweredError = ErrorAnswer::Skip;
        fatNames = FatNameAnswer::Rename;
    }
};

// A made file that lists «name» per line of the files that are in the folder, and records
// each call.
struct Lister {
    // One entry per call of the builder, holding that call's names in order. The tests count these
    // entries: two when the copy ran, one when it was cancelled at the question.
    QList<QList<QByteArray>> calls;
    // The lambda captures this, so the Lister must live as long as the CopyOptions that hold the
    // returned MadeFile.
    MadeFile File(const QByteArray &name, const QByteArray &origin = {})
    {
        return {name, origin, [this](const QList<FileOutcome> &files) -> std::optional<QByteArray> {
                    QList<QByteArray> names;
                    for (const FileOutcome &f : files)
                        names.append(NameInFolder(f));
                    // Records every name, empty ones included, so a failed file still takes its
                    // place in the list. For example, a.mp3, gone.mp3 and b.mp3 are recorded as
                    // "a.mp3", "", "b.mp3".
                    calls.append(names);
                    QByteArray text;
                    for (const QByteArray &n : names)
                        if (!n.isEmpty())
                            text += n + '\n';
                    // When no file has a name, it returns no text, and noMadeFile expects that no
                    // list is written then.
                    return text.isEmpty() ? std::nullopt : std::optional(text);
                }};
    }
};

} // namespace

// EngineFolders supplies the source and destination folders and the Copy helpers that every test
// below uses.
class TestCopyNames : public QObject, public EngineFolders {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row, so Next runs once for each of
    // them.
    void init() { Next(); }

    // Each source under the name given; one listed twice is copied under both names, and
    // the same file under the same name only once.
    void givenNames()
    {
        QVERIFY(WriteFile(S("a.mp3"), "a", 1500000000));
        QVERIFY(WriteFile(S("b.mp3"), "b", 1500000000));
        Answers answers;
        CopyOptions options;
        // There are five names for five sources, matched by position. The two "03 - a.mp3" entries
        // both come from a.mp3, and the empty last name makes b.mp3 keep its own name.
        options.targetNames = {"01 - a.mp3", "02 - b.mp3", "03 - a.mp3", "03 - a.mp3", ""};
        const CopyReport report =
            Copy({"a.mp3", "b.mp3", "a.mp3", "a.mp3", "b.mp3"}, answers, options);
        QCOMPARE(report.result, CopyResult::Ok);
        // Entry 3 targets the file that entry 2 has just written, yet no clash question is raised,
        // because it is the same source under the same name.
        QVERIFY(answers.clashes.isEmpty());
        // Five requests give four files: the repeated pair is written once, and b.mp3 is written
        // twice, under "02 - b.mp3" and under its own name.
        QCOMPARE(SortedEntries(dst_),
                 (QStringList{"01 - a.mp3", "02 - b.mp3", "03 - a.mp3", "b.mp3"}));
        QCOMPARE(ReadFile(D("03 - a.mp3")), QByteArray("a"));
        // The repeated request is reported as Duplicate, not Copied, and its report keeps its
        // position, index 3.
        QCOMPARE(report.files[3].result, FileResult::Duplicate);
        QList<QByteArray> names;
        for (const FileOutcome &f : report.files)
            names.append(NameInFolder(f));
        // NameInFolder gives the given name even for the duplicate, and for the empty given name
        // it gives the source's own name.
        QCOMPARE(names, (QList<QByteArray>{"01 - a.mp3", "02 - b.mp3", "03 - a.mp3", "03 - a.mp3",
                                           "b.mp3"}));
    }

    // Clashes, identical files and keep-both work on the given names.
    void givenNamesClash()
    {
        QVERIFY(WriteFile(S("a.mp3"), "new a", 1600000000));
        QVERIFY(WriteFile(S("b.mp3"), "b", 1500000000));
        QVERIFY(WriteFile(D("01 - a.mp3"), "old a", 1500000000));
        QVERIFY(WriteFile(D("02 - b.mp3"), "b", 1500000000)); // identical: asks nothing
        Answers answers;
        // Only one answer is scripted, because the identical b.mp3 must not use up a question.
        answers.clashAnswers = {ClashAnswer::KeepBoth};
        CopyOptions options;
        options.targetNames = {"01 - a.mp3", "02 - b.mp3"};
        const CopyReport report = Copy({"a.mp3", "b.mp3"}, answers, options);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(answers.clashes.size(), 1);
        QCOMPARE(answers.clashes[0].target, B(D("01 - a.mp3")));
        // Keep-both puts " (2)" before the extension of the given name: "01 - a.mp3" becomes "01 -
        // a (2).mp3", and the old file stays untouched.
        QCOMPARE(ReadFile(D("01 - a (2).mp3")), QByteArray("new a"));
        QCOMPARE(ReadFile(D("01 - a.mp3")), QByteArray("old a"));
        // The report carries the name that was actually used, not the name that was asked for.
        QCOMPARE(NameInFolder(report.files[0]), QByteArray("01 - a (2).mp3"));
        QCOMPARE(report.files[1].result, FileResult::Identical);
    }

    // A given name that FAT refuses is asked about like any other; the made file takes the
    // folder's rules without a question.
    void givenNameOnFat()
    {
        QVERIFY(WriteFile(S("ok.mp3"), "ok"));
        Answers answers;
        answers.fatNames = FatNameAnswer::Rename;
        Lister lister;
        CopyOptions options;
        options.fileSystem = FileSystemKind::Fat;
        // The ':' and '?' characters in the given name are refused on FAT. With Rename they become
        // '_', giving "01 - AC_DC_.mp3".
        options.targetNames = {"01 - AC:DC?.mp3"};
        // The made file's own name is changed the same way, to "Rock_ live_.m3u8", without any
        // question being raised.
        options.madeFile = lister.File("Rock: live?.m3u8");
        const CopyReport report = Copy({"ok.mp3"}, answers, options);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(SortedEntries(dst_), (QStringList{"01 - AC_DC_.mp3", "Rock_ live_.m3u8"}));
        // The list holds the renamed name of the copy, so the builder sees the outcome after
        // renaming.
        QCOMPARE(ReadFile(D("Rock_ live_.m3u8")), QByteArray("01 - AC_DC_.mp3\n"));
    }

    void fitName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<FileSystemKind>("kind");
        QTest::addColumn<QByteArray>("fitted");
        // "01 - " + a250 + ".flac" is 5 + 250 + 5 = 260 bytes. Cutting the stem to 245 letters
        // gives 255, and the extension is kept.
        const QByteArray a250(250, 'a');
        QByteArray cyr; // 250 Cyrillic letters: 500 bytes, 250 UTF-16 units
        for (int i = 0; i < 250; ++i)
            cyr += "я";
        QTest::newRow("fits") << QByteArray("01 - a.mp3") << FileSystemKind::Ordinary
                              << QByteArray("01 - a.mp3");
        QTest::newRow("bytes, the stem gives way")
            << "01 - " + a250 + ".flac" << FileSystemKind::Ordinary
            << "01 - " + a250.left(245) + ".flac";
        // Linux's own file systems count bytes; Windows counts UTF-16 units on NTFS too.
        if (NamesInUtf16(FileSystemKind::Ordinary))
            QTest::newRow("NTFS counts UTF-16 units")
                << "01 - " + cyr + ".mp3" << FileSystemKind::Ordinary
                << "01 - " + cyr.left(492) + ".mp3"; // 5 + 246 + 4 = 255 units
        else
            QTest::newRow("bytes, whole characters")
                << "01 - " + cyr + ".mp3" << FileSystemKind::Ordinary
                << "01 - " + cyr.left(246) + ".mp3"; // 5 + 246 + 4 = 255
        // "001 - " and ".mp3" take 10 of the 255 UTF-16 units, which leaves 245 letters, that is
        // 490 bytes of the UTF-8 string.
        QTest::newRow("FAT counts UTF-16 units")
            << "001 - " + cyr + ".mp3" << FileSystemKind::Fat << "001 - " + cyr.left(490) + ".mp3";
        // 5 + 250 = 255 UTF-16 units with no extension, so a name exactly at the limit is left as
        // it is.
        QTest::newRow("FAT, fits as it is")
            << "01 - " + cyr << FileSystemKind::Fat << "01 - " + cyr;
    }
    void fitName()
    {
        QFETCH(QByteArray, name);
        QFETCH(FileSystemKind, kind);
        QFETCH(QByteArray, fitted);
        QCOMPARE(FitName(name, kind), fitted);
    }

    // The one rule of a name in the folder: on FAT (and every folder on Windows) without the
    // spaces and dots Windows drops, and, where the engine does not ask first, without a byte or
    // a device name that Windows refuses.
    void folderName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<FileSystemKind>("kind");
        // inFolder is what the name becomes for NameOwner::Program, and beforeAsking is what it
        // becomes for NameOwner::Source.
        QTest::addColumn<QByteArray>("inFolder");
        QTest::addColumn<QByteArray>("beforeAsking");
        // Decides what the rows for the Ordinary kind expect: the trailing spaces are dropped only
        // when Windows name rules apply to it.
        const bool windows = WindowsNameRules(FileSystemKind::Ordinary);
        const auto row = [](const char *what, const QByteArray &name, FileSystemKind kind,
                            const QByteArray &inFolder, const QByteArray &beforeAsking) {
            QTest::newRow(what) << name << kind << inFolder << beforeAsking;
        };
        // Trailing spaces are dropped for both owners, so even a source's name is trimmed before
        // any question.
        row("spaces at the end, FAT", "Song.mp3   ", FileSystemKind::Fat, "Song.mp3", "Song.mp3");
        row("a dot at the end, exFAT", "Dot.", FileSystemKind::ExFat, "Dot", "Dot");
        row("spaces at the end, here", "Song.mp3 ", FileSystemKind::Ordinary,
            windows ? "Song.mp3" : "Song.mp3 ", windows ? "Song.mp3" : "Song.mp3 ");
        // Only the program's own names get '_' after a device stem ("nul" becomes "nul_.mp3"). A
        // source's name keeps the device stem and is left for the engine to ask about.
        row("a device's name", "nul.mp3", FileSystemKind::Fat, "nul_.mp3", "nul.mp3");
        // The device stem is matched whatever its case, and '_' goes before the first dot, so
        // "CoM1.tar.gz" becomes "CoM1_.tar.gz".
        row("a device's name, two extensions", "CoM1.tar.gz", FileSystemKind::Fat, "CoM1_.tar.gz",
            "CoM1.tar.gz");
        // A stem that merely begins with a device name, such as "Console", is not changed.
        row("a longer name", "Console.mp3", FileSystemKind::Fat, "Console.mp3", "Console.mp3");
        // For the program, the refused bytes become '_' and the trailing " ." is dropped. For a
        // source, only the trailing " ." goes, and ':' and '?' stay for the question.
        row("bytes FAT refuses", "a:b?.mp3 .", FileSystemKind::Fat, "a_b_.mp3", "a:b?.mp3");
        // A name made only of dots is left whole, instead of being trimmed to nothing.
        row("nothing but dots", "...", FileSystemKind::Fat, "...", "...");
    }
    void folderName()
    {
        QFETCH(QByteArray, name);
        QFETCH(FileSystemKind, kind);
        QFETCH(QByteArray, inFolder);
        QFETCH(QByteArray, beforeAsking);
        // Both owners are checked in each row, so one row pins both rules.
        QCOMPARE(FolderName(name, kind, NameOwner::Program), inFolder);
        QCOMPARE(FolderName(name, kind, NameOwner::Source), beforeAsking);
    }

    // A name that the prefix pushes over the limit is copied shortened, its extension kept.
    void longGivenName()
    {
        // The name is 248 + 4 = 252 characters. The "01 - " prefix makes 257, which is two over
        // the 255 limit.
        const QString own = QString(248, QLatin1Char('n')) + QStringLiteral(".mp3");
        QVERIFY(WriteFile(S(own), "long"));
        Answers answers;
        CopyOptions options;
        options.targetNames = {"01 - " + B(own)};
        const CopyReport report = Copy({own}, answers, options);
        QCOMPARE(report.result, CopyResult::Ok);
        const QStringList names = Entries(dst_);
        QCOMPARE(names.size(), 1);
        // The name is all ASCII, so 255 QString units are also 255 bytes: only the stem lost its
        // last two 'n's.
        QCOMPARE(names[0].size(), 255);
        QVERIFY(names[0].startsWith(QStringLiteral("01 - nnn")) &&
                names[0].endsWith(QStringLiteral("n.mp3")));
    }

    // The made file comes last, from the outcomes (those planned, then those of the run), and
    // a second run of the same copy asks nothing and changes no byte.
    void madeFileLastAndRerun()
    {
        QVERIFY(WriteFile(S("a.mp3"), "a", 1500000000));
        QVERIFY(WriteFile(S("b.mp3"), "b", 1500000000));
        Lister lister;
        CopyOptions options;
        options.madeFile = lister.File("list.m3u8");
        Answers answers;
        // gone.mp3 does not exist, so that file fails, while a.mp3 and b.mp3 are still copied.
        CopyReport report = Copy({"a.mp3", "gone.mp3", "b.mp3"}, answers, options);
        QCOMPARE(report.result, CopyResult::FilesFailed); // gone.mp3
        // The builder is called twice: once on the planned outcomes, and once on the outcomes of
        // the run.
        QCOMPARE(lister.calls.size(), 2);
        // The second call keeps the order of the request, and the failed file shows as an empty
        // name in its place.
        QCOMPARE(lister.calls[1], (QList<QByteArray>{"a.mp3", "", "b.mp3"}));
        QVERIFY(report.madeFile);
        QCOMPARE(report.madeFile->result, FileResult::Copied);
        QCOMPARE(report.madeFile->target, B(D("list.m3u8")));
        // The Lister leaves out the empty name, so the list names only the two copies.
        QCOMPARE(ReadFile(D("list.m3u8")), QByteArray("a.mp3\nb.mp3\n"));
        // The made file is written without the owner's execute permission.
        QCOMPARE(QFileInfo(D("list.m3u8")).permissions() & QFile::ExeOwner, QFile::Permissions());
        // The list's change time is not earlier than that of b.mp3, the last listed copy, which
        // shows that the list was written after it.
        QVERIFY(QFileInfo(D("b.mp3")).metadataChangeTime() <=
                QFileInfo(D("list.m3u8")).metadataChangeTime());

        // The modification time and the file identity are kept to prove below that the second run
        // neither rewrites nor replaces the list.
        const QDateTime written = QFileInfo(D("list.m3u8")).lastModified();
        const quint64 before = FileIdentity(B(D("list.m3u8")));
        QVERIFY(before != 0);
        // Without gone.mp3 the builder produces the same text as before, so the made file compares
        // as Identical.
        report = Copy({"a.mp3", "b.mp3"}, answers, options);
        QCOMPARE(report.result, CopyResult::Ok);
        QVERIFY(answers.clashes.isEmpty());
        QCOMPARE(report.madeFile->result, FileResult::Identical);
        QCOMPARE(QFileInfo(D("list.m3u8")).lastModified(), written);
        QCOMPARE(FileIdentity(B(D("list.m3u8"))), before);
        // No " (2)" copy appears, because an identical made file raises no clash.
        QCOMPARE(SortedEntries(dst_), (QStringList{"a.mp3", "b.mp3", "list.m3u8"}));
    }

    // The progress counts the listed files that are written, not the playlist and the record
    // made after them: «Файлов: 2 из 2» to the end.
    void progressCountsTheListedFiles()
    {
        QVERIFY(WriteFile(S("a.mp3"), "a", 1500000000));
        QVERIFY(WriteFile(S("b.mp3"), "b", 1500000000));
        // b.mp3 already sits at the destination with the same content and arguments, so it is not
        // copied and not counted.
        QVERIFY(WriteFile(D("b.mp3"), "b", 1500000000)); // there already: not counted either
        QVERIFY(WriteFile(S("c.mp3"), "c", 1500000000));
        // Only Copying-phase updates are recorded, so the progress of writing the playlist and the
        // record stays out of the count.
        struct Counting : Answers {
            QList<QPair<int, int>> shown; // index, count
            void Progress(const CopyProgress &p) override
            {
                if (p.phase == CopyProgress::Copying)
                    shown.append({p.fileIndex, p.fileCount});
            }
        } counting;
        // A second Lister stands in as the builder of the record file, so the record is made by
        // the same route as the list.
        Lister lister, record;
        CopyOptions options;
        options.madeFile = lister.File("list.m3u8");
        options.record = record.File(".listhauler");
        const CopyReport report = Copy({"a.mp3", "b.mp3", "c.mp3"}, counting, options);
        QCOMPARE(report.result, CopyResult::Ok);
        QCOMPARE(report.madeFile->result, FileResult::Copied);
        QCOMPARE(report.record->result, FileResult::Copied);
        QVERIFY(!counting.shown.isEmpty());
        for (const auto &[index, count] : std::as_const(counting.shown)) {
            // Every update shows 2: a.mp3 and c.mp3. It never counts the b.mp3 that is already
            // there, nor the two made files.
            QCOMPARE(count, 2);
            QVERIFY(index <= count);
        }
        // The last update shows index 2 of 2, so the count reaches its end.
        QCOMPARE(counting.shown.last().first, 2);
    }

    void madeFileClash_data()
    {
        QTest::addColumn<ClashAnswer>("answer");
        QTest::addColumn<QByteArray>("there"); // list.m3u8 afterwards
        QTest::addColumn<bool>("keptBoth");    // list (2).m3u8 written
        QTest::addColumn<CopyResult>("result");
        // Replace writes the list over the old file, and since a.mp3 is the only copy, the list
        // reads "a.mp3\n".
        QTest::newRow("replace") << ClashAnswer::Replace << QByteArray("a.mp3\n") << false
                                 << CopyResult::Ok;
        QTest::newRow("skip") << ClashAnswer::Skip << QByteArray("mine\n") << false
                              << CopyResult::Ok;
        QTest::newRow("keep both")
            << ClashAnswer::KeepBoth << QByteArray("mine\n") << true << CopyResult::Ok;
        // Cancel leaves "mine\n" in place and ends the whole run as Cancelled.
        QTest::newRow("cancel") << ClashAnswer::Cancel << QByteArray("mine\n") << false
                                << CopyResult::Cancelled;
    }
    // A different file of the made file's name is asked about before anything is written.
    void madeFileClash()
    {
        QFETCH(ClashAnswer, answer);
        QFETCH(QByteArray, there);
        QFETCH(bool, keptBoth);
        QFETCH(CopyResult, result);
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        // "mine\n" is 5 bytes, which is the size that the clash question must report at
        // targetFacts.size.
        QVERIFY(WriteFile(D("list.m3u8"), "mine\n"));
        Lister lister;
        CopyOptions options;
        options.madeFile = lister.File("list.m3u8");
        Answers answers;
        answers.clashAnswers = {answer};
        const CopyReport report = Copy({"a.mp3"}, answers, options);
        QCOMPARE(report.result, result);
        QCOMPARE(answers.clashes.size(), 1);
        QCOMPARE(answers.clashes[0].target, B(D("list.m3u8")));
        QCOMPARE(answers.clashes[0].targetFacts.size, 5);
        QCOMPARE(ReadFile(D("list.m3u8")), there);
        QCOMPARE(QFile::exists(D("list (2).m3u8")), keptBoth);
        // Asked before the copy: a cancel copies nothing and writes no list.
        QCOMPARE(QFile::exists(D("a.mp3")), answer != ClashAnswer::Cancel);
        // On cancel, only the planning call happened. Otherwise there is also a call after the
        // copy.
        QCOMPARE(lister.calls.size(), answer == ClashAnswer::Cancel ? 1 : 2);
    }

    // The file it is made from is never replaced by it, nor is a listed file.
    void madeFileNeverReplacesItsOrigin_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("the playlist it is made from") << false;
        QTest::newRow("a listed file of that name") << true;
    }
    void madeFileNeverReplacesItsOrigin()
    {
        QFETCH(bool, listed);
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        QVERIFY(WriteFile(D("list.m3u8"), "the playlist that was opened\n"));
        Lister lister;
        CopyOptions options;
        // The origin is the very file that would be the destination, list.m3u8.
        options.madeFile = lister.File("list.m3u8", B(D("list.m3u8")));
        QList<QByteArray> sources = Sources({"a.mp3"});
        if (listed) {
            // The listed case clears the origin and instead copies a source named list.m3u8 onto
            // the same destination.
            options.madeFile->origin.clear();
            QVERIFY(WriteFile(S("list.m3u8"), "a listed file\n"));
            sources.append(B(S("list.m3u8")));
        }
        Answers answers;
        // Two Replace answers are ready, yet the checks below show that the made file is written
        // as "list (2).m3u8" and does not replace the file there.
        answers.clashAnswers = {ClashAnswer::Replace, ClashAnswer::Replace};
        const CopyReport report = CopyFiles(sources, B(dst_), answers, options);
        QCOMPARE(report.result, CopyResult::Ok);
        // The listed source may be replaced through the Replace answer. The opened playlist, with
        // no listed source of that name, is kept.
        QCOMPARE(ReadFile(D("list.m3u8")), listed ? QByteArray("a listed file\n")
                                                  : QByteArray("the playlist that was opened\n"));
        // In the listed case, the made file lists the listed list.m3u8 under the name it keeps in
        // the folder.
        QCOMPARE(ReadFile(D("list (2).m3u8")),
                 listed ? QByteArray("a.mp3\nlist.m3u8\n") : QByteArray("a.mp3\n"));
    }

    // Nothing to list writes nothing; a cancel during the copy writes no list.
    void noMadeFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("nothing arrived") << false;
        QTest::newRow("cancelled in the copy") << true;
    }
    void noMadeFile()
    {
        QFETCH(bool, cancel);
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        QVERIFY(WriteFile(S("b.mp3"), Pattern(4 << 20, 'b')));
        Lister lister;
        CopyOptions options;
        options.madeFile = lister.File("list.m3u8");
        // With 256 KiB blocks, the 4 MiB file b.mp3 takes 16 blocks, so the fourth check falls
        // inside it.
        options.blockSize = options.maxBlockSize = 256 << 10;
        Answers answers;
        answers.cancelAtCheck = cancel ? 4 : -1; // in the middle of b.mp3
        // Without a cancel, the only source is missing, so nothing arrives to be listed.
        const QList<QByteArray> sources =
            cancel ? Sources({"a.mp3", "b.mp3"}) : Sources({"gone.mp3"});
        const CopyReport report = CopyFiles(sources, B(dst_), answers, options);
        QCOMPARE(report.result, cancel ? CopyResult::Cancelled : CopyResult::FilesFailed);
        QVERIFY(!QFile::exists(D("list.m3u8")));
        // The cancel keeps a.mp3, which was finished, and leaves no part of b.mp3 behind.
        QCOMPARE(SortedEntries(dst_), cancel ? QStringList{"a.mp3"} : QStringList{});
    }

    void spaceCountsTheMadeFile_data()
    {
        QTest::addColumn<bool>("made");
        QTest::newRow("the files alone fit") << false;
        QTest::newRow("with the made file they do not") << true;
    }
    void spaceCountsTheMadeFile()
    {
        QFETCH(bool, made);
        // Mounts a 256 KiB file system on the destination. When that is not possible, the test is
        // skipped and the reason is given.
        if (const QString why = MountSmallFileSystem(B(dst_), "size=256k", false); !why.isEmpty())
            QSKIP(qPrintable(why));
        const qint64 free = FreeBytes(B(dst_));
        QVERIFY(free > 0);
        // The source is exactly the free space, so it fits only when no made file is written
        // beside it.
        QVERIFY(WriteFile(S("a.mp3"), Pattern(free, 'a')));
        Lister lister;
        CopyOptions options;
        if (made)
            options.madeFile = lister.File("list.m3u8");
        Answers answers;
        const CopyReport report = Copy({"a.mp3"}, answers, options);
        // The entries are read before Unmount, so that they describe the small file system.
        const QStringList left = Entries(dst_);
        Unmount(B(dst_));
        // Only with the made file does the space check find too little room and ask. Answers then
        // leaves the run Cancelled with nothing written.
        QCOMPARE(answers.spaceQuestions, made ? 1 : 0);
        QCOMPARE(report.result, made ? CopyResult::Cancelled : CopyResult::Ok);
        QCOMPARE(left, made ? QStringList{} : QStringList{"a.mp3"});
    }

    // The request: one destination per source, the names used handed back, the made file.
    void request()
    {
        QVERIFY(WriteFile(S("a.mp3"), "a"));
        QVERIFY(WriteFile(S("b.mp3"), "b"));
        // A double-NUL-ended list of four sources: gone.mp3 does not exist and a.mp3 appears
        // twice.
        const QByteArray from = B(S("a.mp3")) + '\0' + B(S("gone.mp3")) + '\0' + B(S("b.mp3")) +
                                '\0' + B(S("a.mp3")) + '\0' + '\0';
        // One destination per source in the same order, as FOF_MULTIDESTFILES needs.
        const QByteArray to = B(D("01 - a.mp3")) + '\0' + B(D("02 - gone.mp3")) + '\0' +
                              B(D("03 - b.mp3")) + '\0' + B(D("04 - a.mp3")) + '\0' + '\0';
        QList<QByteArray> seen;
        // The callback turns each mapping into a line, writing "-" for a source that got no new
        // path, and remembers the lines in seen for the check below.
        SHMADEFILEA made{"list.m3u8", nullptr, [&](const HANDLETOMAPPINGS &m) {
                             QByteArray text;
                             seen.clear();
                             for (UINT i = 0; i < m.uNumberOfMappings; ++i) {
                                 const char *p = m.lpSHNameMapping[i].pszNewPath;
                                 seen.append(p ? QByteArray(p) : QByteArray("-"));
                                 text += seen.last() + '\n';
                             }
                             // Text is returned even though one source failed, so a list is still
                             // written.
                             return std::optional(text);
                         }};
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_COPY;
        op.pFrom = from.constData();
        op.pTo = to.constData();
        // FOF_WANTMAPPINGHANDLE makes the call hand the mappings back through op.hNameMappings.
        op.fFlags = FOF_MULTIDESTFILES | FOF_WANTMAPPINGHANDLE;
        op.pMadeFile = &made;
        // gone.mp3 fails, so the call returns ShellFilesFailed, yet the other three files and the
        // list are written.
        QCOMPARE(SHFileOperationA(&op), int(ShellFilesFailed));
        QCOMPARE(SortedEntries(dst_),
                 (QStringList{"01 - a.mp3", "03 - b.mp3", "04 - a.mp3", "list.m3u8"}));
        auto *mappings = static_cast<HANDLETOMAPPINGS *>(op.hNameMappings);
        QVERIFY(mappings);
        // There is one mapping per source, the failed one included, kept at the same index as in
        // pFrom.
        QCOMPARE(mappings->uNumberOfMappings, 4u);
        QCOMPARE(QByteArray(mappings->lpSHNameMapping[1].pszOldPath), B(S("gone.mp3")));
        QVERIFY(!mappings->lpSHNameMapping[1].pszNewPath);
        QCOMPARE(QByteArray(mappings->lpSHNameMapping[3].pszNewPath), B(D("04 - a.mp3")));
        // cchNewPath is the byte length of the new path.
        QCOMPARE(mappings->lpSHNameMapping[3].cchNewPath, int(B(D("04 - a.mp3")).size()));
        // The callback sees the same mappings, in the same order, as the caller gets back.
        QCOMPARE(seen, (QList<QByteArray>{B(D("01 - a.mp3")), "-", B(D("03 - b.mp3")),
                                          B(D("04 - a.mp3"))}));
        QCOMPARE(ReadFile(D("list.m3u8")), seen.join('\n') + '\n');
        // The mappings handed back through hNameMappings are freed with SHFreeNameMappings once
        // the checks are done.
        SHFreeNameMappings(op.hNameMappings);
    }

    void badRequest_data()
    {
        QTest::addColumn<QByteArray>("to");
        // The explicit length keeps the embedded NULs: "/tmp/x.mp3" is 10 bytes, plus two NULs, 12
        // in all. This gives one destination for two sources.
        QTest::newRow("fewer destinations than sources") << QByteArray("/tmp/x.mp3\0\0", 12);
        // The destinations lie in two different folders.
        QTest::newRow("two folders") << QByteArray("/tmp/x.mp3\0/var/y.mp3\0\0", 23);
        // The destinations are names without a folder.
        QTest::newRow("a bare name") << QByteArray("x.mp3\0y.mp3\0\0", 13);
    }
    void badRequest()
    {
        QFETCH(QByteArray, to);
        const QByteArray from("/a/x.mp3\0/b/y.mp3\0\0", 20);
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_COPY;
        op.pFrom = from.constData();
        op.pTo = to.constData();
        op.fFlags = FOF_MULTIDESTFILES;
        // Each malformed pTo is refused as a whole with ShellBadRequest.
        QCOMPARE(SHFileOperationA(&op), int(ShellBadRequest));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCopyNames)
#include "tst_copy_names.moc"
