#include "update/FolderSurvey.h"

#include "core/CheckPool.h"
#include "core/ErrorText.h"
#include "engine/ParallelStat.h"
#include "engine/fs/FileDigest.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kRecordLimit = qint64(64) << 20;

bool Cancelled(const FolderPlanRequest &request)
{
    return request.cancel && request.cancel->load(std::memory_order_relaxed);
}

FileStat StatOf(const SeenFile &seen)
{
    FileStat st;
    st.ok = st.regular = true;
    st.size = seen.size;
    st.mtimeSec = seen.mtimeSec;
    st.mtimeNsec = seen.mtimeNsec;
    st.device = seen.device;
    st.inode = seen.inode;
    return st;
}

// Every present source's status: what the reader's test saw where it kept it, the rest asked
// of the disk, many at a time.
QList<FileStat> StatSources(const FolderPlanRequest &request)
{
    const PlaylistEntries &entries = request.entries;
    QList<FileStat> stats(entries.size());
    QList<QByteArray> paths;
    QList<qsizetype> at;
    qsizetype seenCount = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.Present(i))
            continue;
        SeenFile seen;
        if (entries.Seen(i, seen)) {
            stats[i] = StatOf(seen);
            ++seenCount;
        } else {
            paths.append(entries.Location(i));
            at.append(i);
        }
    }
    if (request.checked)
        request.checked->fetch_add(seenCount, std::memory_order_relaxed);
    if (paths.isEmpty())
        return stats;
    ParallelStat answers(paths, request.checked, request.cancel);
    for (const qsizetype i : std::as_const(at))
        answers.Next(stats[i]);
    return stats;
}

void ReadRecord(const Folder &folder, FolderSurvey &survey)
{
    QByteArray text;
    const int err = ReadRecordText(folder, text);
    if (err == ENOENT)
        return;
    survey.recordText = text;
    QString why;
    if (err == 0)
        survey.record = FolderRecord::Parse(text, &why);
    else
        why = SystemErrorText(err);
    if (!survey.record)
        survey.recordProblem = why;
}

// Each name the record gives once, however many of its lines give it.
void StatRecordFiles(const Folder &folder, const FolderPlanRequest &request, FolderSurvey &survey)
{
    QList<QByteArray> names;
    names.reserve(survey.record->files.size());
    survey.files.reserve(survey.record->files.size());
    const auto add = [&](const QByteArray &name) {
        if (!survey.files.contains(name)) {
            survey.files.insert(name, {}); // looked at below
            names.append(name);
        }
    };
    for (const RecordedFile &f : survey.record->files) {
        add(f.name);
        for (const QByteArray &name : f.otherNames)
            add(name);
    }
    std::vector<FileStat> stats(size_t(names.size()));
    std::vector<char> found(size_t(names.size()), 0);
    CheckPool::ForEach(
        names.size(),
        [&](qsizetype first, qsizetype end) {
            for (qsizetype i = first; i < end; ++i)
                found[size_t(i)] = folder.Stat(names[i], stats[size_t(i)]) == 0;
        },
        CheckPool::ThreadsFor(names.size()), request.cancel);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (found[size_t(i)])
            survey.files[names[i]] = stats[size_t(i)];
        else
            survey.files.remove(names[i]);
    }
}

// A source's size and time, as the record keeps them: what a renamed source keeps.
struct SizeAndTime {
    qint64 size, sec, nsec;
    bool operator==(const SizeAndTime &) const = default;
};

size_t qHash(const SizeAndTime &k, size_t seed = 0)
{
    return qHashMulti(seed, k.size, k.sec, k.nsec);
}

// The sources that a copy of this list recorded under another path may be: the same size and
// time as a recorded source with an id, made the same way, where the inode does not tell (the
// file was renamed on a disk whose inodes change). Only these are read. An unchanged list finds
// every source at its recorded path, so this is a lookup per entry and no read.
void ReadSourceIds(const FolderPlanRequest &request, FolderSurvey &survey)
{
    const QByteArray identity = PlaylistIdentity(request.playlistFile);
    const QList<RecordedFile> &files = survey.record->files;
    // The recorded sources by size and time, without a list per key: the first of each key,
    // and for each the next of its key, in record order.
    QHash<SizeAndTime, int> first;
    std::vector<int> next(size_t(files.size()), -1);
    QByteArray lastPlaylist; // nearly every line names the same playlist: its identity once
    bool lastOurs = false;
    for (qsizetype k = files.size() - 1; k >= 0; --k) {
        const RecordedFile &f = files[k];
        if (f.kind != RecordedFile::Copy || f.sourceId.isEmpty())
            continue;
        if (f.playlist != lastPlaylist) {
            lastPlaylist = f.playlist;
            lastOurs = PlaylistIdentity(f.playlist) == identity;
        }
        if (!lastOurs)
            continue;
        const SizeAndTime key{f.sourceSize, f.sourceMtimeSec, f.sourceMtimeNsec};
        const auto at = first.find(key);
        if (at == first.end())
            first.insert(key, int(k));
        else
            next[size_t(k)] = std::exchange(*at, int(k));
    }
    if (first.isEmpty())
        return;
    const PlaylistEntries &entries = request.entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const FileStat &st = survey.sources[i];
        if (!entries.Present(i) || !st.ok || Cancelled(request))
            continue;
        const auto candidates = first.constFind({st.size, st.mtimeSec, st.mtimeNsec});
        if (candidates == first.cend())
            continue;
        const QByteArray how =
            i < request.convert.size() && request.convert[i] ? request.settings : QByteArray();
        const auto [folder, rest] = entries.LocationParts(i);
        QByteArray location; // its PathKey, made only for a source recorded under other bytes
        QByteArray inode;
        for (int k = *candidates; k >= 0; k = next[size_t(k)]) {
            const RecordedFile *f = &files[k];
            if (f->settings != how)
                continue;
            // The same bytes are the same path: an unchanged list makes no text here.
            const QByteArrayView source(f->source);
            if (source.size() == folder.size() + rest.size() && source.startsWith(folder) &&
                source.endsWith(rest))
                continue;
            if (location.isEmpty())
                location = PathKey(entries.Location(i));
            if (PathKey(f->source) == location)
                continue;
            if (inode.isEmpty())
                inode = SourceIdentity(st) + ':';
            if (!f->sourceId.startsWith(inode)) {
                survey.sourceIds.insert(i, ReadSourceId(entries.Location(i), st));
                break;
            }
        }
    }
}

} // namespace

int ReadRecordText(const Folder &folder, QByteArray &text)
{
    return folder.Read(FolderRecord::kFileName, kRecordLimit, text);
}

QByteArray SourceIdentity(const FileStat &st)
{
    return QByteArray::number(st.device) + ':' + QByteArray::number(st.inode);
}

// «device:inode:digest»: a source renamed in its folder keeps its inode, and one on a disk whose
// inodes are not stable keeps its bytes (HeadTailDigest).
QByteArray ReadSourceId(const QByteArray &path, const FileStat &st)
{
    if (!st.ok)
        return {};
    return SourceIdentity(st) + ':' + HeadTailDigest(path, st.size);
}

FolderSurvey SurveyFolder(const FolderPlanRequest &request)
{
    FolderSurvey survey;
    survey.sources = StatSources(request);
    int err = 0;
    const std::unique_ptr<Folder> folder = Folder::Open(request.folder, err);
    if (!folder || Cancelled(request))
        return survey;
    survey.opened = true;
    survey.folderPath = folder->Path();
    survey.kind = folder->Kind();
    ReadRecord(*folder, survey);
    if (!survey.record)
        return survey;
    StatRecordFiles(*folder, request, survey);
    ReadSourceIds(request, survey);
    qint64 available = 0, block = 0;
    if (folder->FreeSpace(available, block) == 0)
        survey.available = available;
    return survey;
}

RecordSurvey SurveyForRecord(const RecordSurveyRequest &request)
{
    RecordSurvey survey;
    std::vector<QByteArray> ids(size_t(request.copied.size()));
    CheckPool::ForEach(
        qsizetype(ids.size()),
        [&](qsizetype first, qsizetype end) {
            for (qsizetype i = first; i < end; ++i)
                ids[size_t(i)] = ReadSourceId(request.paths[i], request.stats[i]);
        },
        CheckPool::DefaultThreads(), nullptr, CheckPool::Start::PerProcessor);
    for (qsizetype i = 0; i < request.copied.size(); ++i)
        survey.sourceIds.insert(request.copied[i], ids[size_t(i)]);
    if (request.names.isEmpty())
        return survey;
    int err = 0;
    const std::unique_ptr<Folder> folder = Folder::Open(request.folder, err);
    if (!folder)
        return survey;
    survey.opened = true;
    for (const QByteArray &name : request.names) {
        FileStat st;
        if (folder->Stat(name, st) == 0)
            survey.files.insert(name, st);
    }
    return survey;
}
