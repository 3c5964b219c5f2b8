#pragma once
// What a copy of a playlist's present files needs beyond the files, shared by the window and
// the console: the name each file gets in the folder (numbered in list order when asked for),
// whether a playlist can be written in the chosen form, and that playlist, made from the names
// the copies actually got.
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
    bool Update = false; // the folder made to match the list (the window's option)
    bool operator==(const PlaylistCopyOptions &) const = default;
};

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
                 QList<qsizetype> listed);
    PlaylistCopy(const QList<PlaylistEntry> &entries, QByteArray playlistFile,
                 PlaylistCopyOptions options)
        : PlaylistCopy(PlaylistEntries::FromList(entries), std::move(playlistFile), options)
    {
    }

    const PlaylistCopyOptions &Options() const { return options_; }
    // One per listed entry (the present ones, unless given), in order: «NN - <file name>» with NN its place among them,
    // zero-padded to the width of their count and at least 2 wide; empty without numbering.
    const QList<QByteArray> &TargetNames() const { return targetNames_; }
    // Why the copy must not start: an M3U cannot hold a title or a name, with the entry
    // named. Empty when it may start.
    QString Problem() const;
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
    void NameListed();

    QList<qsizetype> present_; // indices of the listed entries, in order
    QList<QByteArray> targetNames_;
};
