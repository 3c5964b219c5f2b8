#pragma once
// What a copy of a playlist's present files needs beyond the files, shared by the window and
// the console: the name each file gets in the folder (numbered in list order when asked for),
// whether a playlist can be written in the chosen form, and that playlist, made from the names
// the copies actually got.
#include "core/DeviceLimits.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct PlaylistCopyOptions {
    bool Number = false;        // «NN - name» in list order
    bool WritePlaylist = false; // a playlist of the copies beside them
    PlaylistForm Form = PlaylistForm::M3u8;
    bool Update = false;     // the folder made to match the list (the window's option)
    bool LatinNames = false; // file names in Latin letters, for stereos that show no Cyrillic
    DeviceLimits Device{};   // what the device reads: the names' alphabet and length here
    bool operator==(const PlaylistCopyOptions &) const = default;
};

// What the files' tags say about the entries, where they were read: per entry of the playlist,
// the file name to give instead of the source's («Исполнитель - Название.flac»), and the title
// for the written playlist when the list has none of its own. Empty: the source's, the list's.
struct EntryNaming {
    QList<QByteArray> names;
    QList<QString> titles;
};

// The name without a track number it already begins with («01 - », «01. », «01_», «1-», a
// ripper's «01 Name»), so that numbering does not repeat it; the name itself when nothing would
// be left of it.
QByteArray WithoutTrackNumber(const QByteArray &name);

// Whether entry i's title is only its file name (the list had none for it).
bool TitleIsFileName(const PlaylistEntries &entries, qsizetype i);

// The name with `extension` (".mp3") in place of its own; a leading dot starts none.
QByteArray WithExtension(const QByteArray &name, const QByteArray &extension);

class PlaylistCopy {
public:
    // entries: as the reader gave them, so that the present ones are in CopyList order.
    // playlistFile: the opened playlist, which names the written one.
    PlaylistCopy(PlaylistEntries entries, QByteArray playlistFile, PlaylistCopyOptions options);
    // The same for the entries `listed` (indices in order) instead of the present ones: an
    // update also lists a missing entry whose copy is in the folder.
    PlaylistCopy(PlaylistEntries entries, QByteArray playlistFile, PlaylistCopyOptions options,
                 QList<qsizetype> listed, EntryNaming naming = {});
    PlaylistCopy(const QList<PlaylistEntry> &entries, QByteArray playlistFile,
                 PlaylistCopyOptions options)
        : PlaylistCopy(PlaylistEntries::FromList(entries), std::move(playlistFile), options)
    {
    }

    const PlaylistCopyOptions &Options() const { return options_; }
    // One per listed entry (the present ones, unless given), in order: the file name (from the
    // tags where given, in Latin letters when asked), numbered «NN - <name>» with NN its place
    // among them, zero-padded to the width of their count and at least 2 wide, and without a
    // number of its own at its start. Empty when every file keeps its source's name.
    const QList<QByteArray> &TargetNames() const { return targetNames_; }
    // Why the copy must not start: an M3U cannot hold a title or a name, with the entry
    // named. Empty when it may start.
    QString Problem() const;
    // Problem() of a copy of `entries`, without naming a file where the form can hold any name.
    static QString ProblemOf(const PlaylistEntries &entries, const QByteArray &playlistFile,
                             const PlaylistCopyOptions &options);
    // The name of the playlist to write in the folder; empty when none is asked for.
    QByteArray PlaylistName() const;
    const QByteArray &PlaylistFile() const { return playlistFile_; }
    // The indices of the listed entries, in order.
    const QList<qsizetype> &Listed() const { return present_; }
    // The playlist of the copies, given for each listed entry the name of its file in the
    // folder after the copy (empty: not there, so not listed). nullopt when none is there.
    // A length in `lengthsMs` (per listed entry, -1 unknown), where given, is the file's own
    // (a converted file's decoded length) and is listed instead of the playlist's.
    std::optional<QByteArray> Playlist(const QList<QByteArray> &namesInFolder,
                                       const QList<qint64> &lengthsMs = {}) const;

private:
    PlaylistEntries entries_; // shared with the reader's result, not copied
    QByteArray playlistFile_;
    PlaylistCopyOptions options_;
    EntryNaming naming_;
    void NameListed();
    QString TitleOf(qsizetype i) const;
    QString WrittenTitleOf(qsizetype i, const QByteArray &nameInFolder) const;
    // Only an M3U, written in Windows-1251, cannot hold every title and name.
    static bool FormLimitsText(const PlaylistCopyOptions &options)
    {
        return options.WritePlaylist && options.Form == PlaylistForm::M3u;
    }

    QList<qsizetype> present_; // indices of the listed entries, in order
    QList<QByteArray> targetNames_;
};
