#pragma once
// The record that every copy keeps in the folder it writes to: which files the program put
// there, for which playlist, from which source, and how each looked when it was written. An
// update trusts a file of the folder only through this record: what it does not name was not
// put there by the program and is never renamed or removed.
//
// One hidden text file, readable by a person, one line per file:
//   listhauler-record 1
//   file <TAB> name <TAB> size <TAB> mtime <TAB> playlist <TAB> source <TAB> source size
//        <TAB> source mtime <TAB> settings [<TAB> other names [<TAB> source id [<TAB> measure]]]
//   playlist <TAB> name <TAB> size <TAB> mtime <TAB> playlist
// Times are seconds.nanoseconds. Bytes below 0x20, the backslash and DEL are written \xHH,
// so every name keeps its bytes. A size of -1 marks a file that a run had begun to write
// and may not have finished; "other names" (separated by '/', maybe none) are where a run
// that was stopped may have left a file it was moving. The source id («device:inode:digest»,
// the digest of the source's first and last blocks; maybe empty) knows a source again after
// it was renamed. "measure" is what the conversion measured of the source (its loudness), so
// that a later run need not measure it again.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct RecordedFile {
    enum Kind { Copy, Playlist };
    Kind kind = Copy;
    QByteArray name; // in the folder: never empty, no '/', not "." or ".."
    qint64 size = 0; // as written; -1 while the write may be unfinished
    qint64 mtimeSec = 0, mtimeNsec = 0;
    QByteArray playlist; // the file name of the playlist it came from
    // The source it is a copy of (Copy only).
    QByteArray source;
    qint64 sourceSize = 0;
    qint64 sourceMtimeSec = 0, sourceMtimeNsec = 0;
    QByteArray settings;          // how it was made from the source: empty for a plain copy
    QList<QByteArray> otherNames; // where an interrupted move may have left it
    QByteArray sourceId;          // empty when not known (a record of an earlier version)
    QByteArray measure;           // of the source, as the conversion measured it; may be empty

    bool operator==(const RecordedFile &) const = default;
};

struct FolderRecord {
    QList<RecordedFile> files;

    static constexpr const char *kFileName = ".listhauler";
    // The record's text, in the order of `files`.
    QByteArray Text() const;
    // The files of a record's text; nullopt when it is not a valid record (the reason then
    // goes to `why`).
    static std::optional<FolderRecord> Parse(const QByteArray &text, QString *why = nullptr);
};

// The bare file name of a path, which names a playlist in the record.
QByteArray PlaylistKey(const QByteArray &playlistPath);
// What makes two playlists one: the file name without its extension, which is also the name
// of the playlist written beside the copies («Дорога.m3u8» and «Дорога.xspf» are one list).
QByteArray PlaylistIdentity(const QByteArray &playlistPathOrKey);
