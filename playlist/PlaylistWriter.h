#pragma once
// The playlist that a copy leaves beside its files: extended M3U naming the files by their
// bare names (the folder is flat), as UTF-8 (M3U8) or, for older car stereos, in
// Windows-1251 with CR LF line ends (M3U).
#include <QByteArray>
#include <QList>
#include <QString>

enum class PlaylistForm { M3u8, M3u };

struct WrittenEntry {
    QString Title;       // one line: line breaks and NULs are written as spaces
    int Duration = -1;   // seconds; -1 when unknown
    QByteArray FileName; // the file's name in the folder, as the file system has it
};

// "#EXTM3U", then "#EXTINF:<seconds>,<title>" and the file name for each entry. UTF-8
// without a byte-order mark and LF for M3U8; Windows-1251 and CR LF for M3U, where a
// character that the code page lacks is written as '?' (ask FitsForm first).
QByteArray PlaylistText(const QList<WrittenEntry> &entries, PlaylistForm form);

// True when the form can hold the text exactly (M3U8 holds any).
bool FitsForm(const QString &text, PlaylistForm form);

// The name of the playlist written beside the copies: the opened playlist's name with the
// form's extension in place of its own («Дорога.m3u» → «Дорога.m3u8»).
QByteArray PlaylistFileName(const QByteArray &playlistPath, PlaylistForm form);

// The playlist split into parts that a device reads whole: each part has at most `maxEntries`
// entries and `maxBytes` bytes as PlaylistText writes it (0: no limit), in list order, every
// part a playlist of its own. One part when the whole fits; an entry longer than maxBytes on
// its own still gets a part, since the device can at worst skip it.
QList<QByteArray> PlaylistParts(const QList<WrittenEntry> &entries, PlaylistForm form,
                                int maxEntries, int maxBytes);

// The names of `parts` written playlists: PlaylistFileName alone for one, else the same with
// « 1», « 2», … before the extension («Дорога 1.m3u», «Дорога 2.m3u»).
QList<QByteArray> PlaylistPartNames(const QByteArray &playlistPath, PlaylistForm form,
                                    qsizetype parts);
