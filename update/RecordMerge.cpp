#include "update/RecordMerge.h"

#include "engine/fs/FileSystem.h"
#include "update/FolderSurvey.h"

#include <QHash>

namespace {

// A line's place: its name in the folder and the playlist it belongs to.
QByteArray LineKey(const RecordedFile &f, FileSystemKind kind)
{
    return NameKey(f.name, kind) + '\t' + PlaylistIdentity(f.playlist) + '\t' +
           (f.kind == RecordedFile::Playlist ? "p" : "f");
}

} // namespace

QByteArray MergeRecord(const QByteArray &ours, const QByteArray &now,
                       const std::optional<FolderRecord> &read, const QByteArray &identity,
                       FileSystemKind kind)
{
    const std::optional<FolderRecord> there = FolderRecord::Parse(now);
    if (!there)
        return ours;
    QHash<QByteArray, const RecordedFile *> before;
    if (read) {
        for (const RecordedFile &f : read->files)
            before.insert(LineKey(f, kind), &f);
    }
    std::optional<FolderRecord> merged;
    QHash<QByteArray, qsizetype> names; // name key → line of `merged`
    for (const RecordedFile &f : there->files) {
        if (PlaylistIdentity(f.playlist) == identity)
            continue; // the run's own list: the run knows best what it left in the folder
        const auto was = before.constFind(LineKey(f, kind));
        if (was != before.cend() && **was == f)
            continue; // there when the run read it: the run has decided about it
        if (!merged) {
            merged = FolderRecord::Parse(ours);
            if (!merged)
                return ours;
            for (qsizetype i = 0; i < merged->files.size(); ++i)
                names.insert(NameKey(merged->files[i].name, kind), i);
        }
        const QByteArray name = NameKey(f.name, kind);
        const auto at = names.constFind(name);
        if (at == names.cend()) {
            names.insert(name, merged->files.size());
            merged->files.append(f);
        } else if (LineKey(merged->files[*at], kind) == LineKey(f, kind)) {
            merged->files[*at] = f; // that list's file written again meanwhile
        }
        // Otherwise the run has put its own file under that name: its line stands.
    }
    return merged ? merged->Text() : ours;
}

QByteArray RecordRefresh::operator()(const QByteArray &content)
{
    int err = 0;
    const std::unique_ptr<Folder> folder = Folder::Open(folder_, err);
    QByteArray now;
    if (!folder || ReadRecordText(*folder, now) != 0)
        return written_ = content;
    // As the survey read it, or as this run wrote it with nothing of another's in it (a journal
    // keeps room after its text, as one comment line): nobody else has written it.
    const bool asWritten =
        !merged_ && !written_.isEmpty() && now.startsWith(written_) &&
        (now.size() == written_.size() ||
         (now[written_.size()] == '#' && now.indexOf('\n', written_.size()) == now.size() - 1));
    written_ = now == readText_ || asWritten ? content
                                             : MergeRecord(content, now, read_, identity_, kind_);
    merged_ = merged_ || written_ != content;
    return written_;
}
