#pragma once
// What reading a playlist must give, worked out the plain way: the parser over the whole file,
// then every entry's location tries one after another. ReadPlaylist, which looks entries up
// on a pool of threads while it reads, must agree with it entry for entry, and with itself for
// any number of threads.
#include "playlist/PathLocation.h"
#include "playlist/PlaylistParser.h"
#include "playlist/PlaylistReader.h"
#include "tests/TestSystem.h"

#include <QFile>
#include <QTest>

inline void CompareEntries(const PlaylistEntries &got, const PlaylistEntries &want)
{
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const PlaylistEntry a = got[i], b = want[i];
        QCOMPARE(a.Title, b.Title);
        QCOMPARE(a.Path, b.Path);
        QCOMPARE(a.Present, b.Present);
        QCOMPARE(a.Location, b.Location);
        QCOMPARE(a.Duration, b.Duration);
    }
}

inline void CompareWithSerialReading(const QByteArray &fileName, const PlaylistReadResult &read)
{
    QFile file(TestPathText(fileName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<ParsedEntry> parsed = PlaylistParser::Parse(QByteArrayView(file.readAll()));
    const QByteArray baseDir = PlaylistFolder(fileName);
    QCOMPARE(read.Entries.size(), parsed.size());
    QByteArray copyList;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const ParsedEntry &p = parsed[i];
        const PathLocation found =
            p.PathCut ? PathLocation{p.Path, false} : LocatePath(p.Path, baseDir, p.Form);
        const PlaylistEntry entry = read.Entries[i];
        QCOMPARE(entry.Title, p.Title);
        QCOMPARE(entry.Path, p.Path);
        QCOMPARE(entry.Duration, p.Duration);
        QCOMPARE(entry.Present, found.Present);
        QCOMPARE(entry.Location, found.Location);
        if (found.Present)
            copyList.append(found.Location).append('\0');
    }
    QCOMPARE(read.CopyList(), copyList);

    for (int threads : {1, 3, 64}) {
        ReadControl control;
        control.threads = threads;
        const PlaylistReadResult again = ReadPlaylist(fileName, &control);
        QCOMPARE(again.Opened, read.Opened);
        QCOMPARE(again.NonEmpty, read.NonEmpty);
        CompareEntries(again.Entries, read.Entries);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(control.found.load(), read.Entries.size());
        QCOMPARE(control.checked.load(), read.Entries.size());
    }
}
