#include "update/FolderPlan.h"

#include "core/CheckPool.h"
#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "engine/CopyText.h"
#include "engine/FileSystemKind.h"
#include "engine/fs/FileDigest.h"
#include "update/RecordMerge.h"

#include <QHash>

#include <cerrno>
#include <charconv>
#include <vector>

namespace {

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The time a record keeps: FAT and exFAT are trusted to 2 seconds only, and a driver may give
// finer times until the volume is mounted again.
void KeepTime(const FileFacts &facts, FileSystemKind kind, qint64 &sec, qint64 &nsec)
{
    sec = facts.mtimeSec;
    nsec = facts.mtimeNsec;
    if (kind != FileSystemKind::Ordinary) {
        sec &= ~qint64(1);
        nsec = 0;
    }
}

FileFacts FactsOf(const FileStat &st)
{
    return {st.size, st.mtimeSec, st.symlink, st.mtimeNsec};
}

// True when the folder's file is as the record says it was written.
bool AsWritten(const FileStat &st, const RecordedFile &f, FileSystemKind kind)
{
    if (!st.regular || f.size < 0 || st.size != f.size)
        return false;
    if (kind != FileSystemKind::Ordinary)
        return qAbs((st.mtimeSec & ~qint64(1)) - f.mtimeSec) <= 2;
    return st.mtimeSec == f.mtimeSec && st.mtimeNsec == f.mtimeNsec;
}

// «name (2).ext» for «name.ext»: the name a kept-both copy got.
bool IsNumberedForm(const QByteArray &numbered, const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArrayView stem = dot <= 0 ? QByteArrayView(name) : QByteArrayView(name).first(dot);
    const QByteArrayView ext = dot <= 0 ? QByteArrayView() : QByteArrayView(name).sliced(dot);
    const QByteArrayView whole(numbered);
    if (whole.size() < stem.size() + 3 + ext.size() || !whole.startsWith(stem) ||
        !whole.sliced(stem.size()).startsWith(" (") || !whole.endsWith(ext) ||
        whole[whole.size() - ext.size() - 1] != ')')
        return false;
    const QByteArrayView n =
        whole.sliced(stem.size() + 2, whole.size() - stem.size() - 3 - ext.size());
    bool ok = false;
    return n.toInt(&ok) >= 2 && ok;
}

// «name (n).ext», shortened in its stem until it fits a folder of `kind`: the inverse of
// IsNumberedForm.
QByteArray NumberedForm(const QByteArray &name, int n, FileSystemKind kind)
{
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray suffix = " (" + QByteArray::number(n) + ")";
    return dot <= 0 ? FitStem(name, suffix, kind)
                    : FitStem(name.left(dot), suffix + name.mid(dot), kind);
}

QByteArray IdentityKey(const QByteArray &fileName, qint64 size, qint64 sec, qint64 nsec)
{
    return fileName + '\0' + QByteArray::number(size) + '\0' + QByteArray::number(sec) + '.' +
           QByteArray::number(nsec);
}

QByteArray InodeOf(const QByteArray &id)
{
    return id.left(id.lastIndexOf(':'));
}

QByteArray DigestOf(const QByteArray &id)
{
    return id.mid(id.lastIndexOf(':') + 1);
}

// A recorded id with the identity the source has now: the id itself (no new text for each of
// thousands of kept copies) when that has not changed.
QByteArray WithIdentity(const QByteArray &id, const FileStat &st)
{
    char now[48]; // two 20-digit numbers and their colons
    qsizetype length = 0;
    for (const quint64 part : {st.device, st.inode}) {
        length = std::to_chars(now + length, now + sizeof now - 1, part).ptr - now;
        now[length++] = ':';
    }
    const QByteArrayView identity(now, length);
    const qsizetype digest = id.lastIndexOf(':') + 1;
    if (QByteArrayView(id).first(digest) == identity)
        return id;
    return identity.toByteArray() + QByteArrayView(id).sliced(digest);
}

// Record entries by a key, in record order, without a list per key: the first entry of each
// key, and for each entry the next one of its key (-1 at the end).
struct RecordIndex {
    QHash<QByteArray, int> first;
    std::vector<int> next;

    template <typename Pred> int FirstOf(const QByteArray &key, Pred ok) const
    {
        const auto at = first.constFind(key);
        for (int c = at == first.cend() ? -1 : *at; c >= 0; c = next[size_t(c)]) {
            if (ok(c))
                return c;
        }
        return -1;
    }
};

} // namespace

struct FolderPlan::Located {
    QByteArray at; // where the file is now
    FileStat st;
    bool found = false;
    bool unchanged = false; // as it was written
    bool pending = false;   // a write that a stopped run had begun
};

FolderPlan::FolderPlan(FolderPlanRequest request) : FolderPlan(request, SurveyFolder(request))
{
}

FolderPlan::FolderPlan(FolderPlanRequest request, FolderSurvey survey)
    : request_(std::move(request)), survey_(std::move(survey))
{
    playlistKey_ = PlaylistKey(request_.playlistFile);
    identity_ = PlaylistIdentity(request_.playlistFile);
    const PlaylistEntries &entries = request_.entries;
    frozen_ = request_.update && !entries.isEmpty() && entries.MissingCount() == entries.size();
    if (survey_.sources.size() != entries.size())
        survey_.sources.resize(entries.size()); // a survey that was not done: nothing known
    if (survey_.opened) {
        kind_ = survey_.kind;
        TakeRecord();
        Locate();
    }
    Match();
    if (survey_.opened)
        PlanRemovals();
    notes_.append(request_.notes);
}

FolderPlan::~FolderPlan() = default;

QByteArray FolderPlan::Target(const QByteArray &name) const
{
    const QByteArray &path = survey_.folderPath;
    return path.endsWith('/') ? QByteArray(path + name) : QByteArray(path + '/' + name);
}

void FolderPlan::TakeRecord()
{
    record_ = survey_.record;
    if (record_) {
        ours_.reserve(size_t(record_->files.size()));
        QByteArray lastPlaylist; // nearly every line names the same playlist
        bool lastOurs = false;
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const RecordedFile &f = record_->files[k];
            if (k == 0 || f.playlist != lastPlaylist) {
                lastPlaylist = f.playlist;
                lastOurs = PlaylistIdentity(f.playlist) == identity_;
            }
            ours_.push_back(lastOurs);
            if (!f.measure.isEmpty())
                measured_[f.source].append(int(k));
        }
    }
    if (survey_.recordProblem.isEmpty())
        return;
    record_.reset();
    trusted_ = false;
    notes_.append(QStringLiteral("Запись о файлах программы ") +
                  QuotedName(Target(FolderRecord::kFileName)) + QStringLiteral(" не читается (") +
                  survey_.recordProblem +
                  QStringLiteral("): в каталоге ничего не будет переименовано или удалено."));
}

void FolderPlan::Locate()
{
    if (!record_)
        return;
    located_.resize(size_t(record_->files.size()));
    for (qsizetype k = 0; k < record_->files.size(); ++k) {
        const RecordedFile &f = record_->files[k];
        Located &l = located_[size_t(k)];
        // Its name, then where a stopped run may have left it.
        for (qsizetype p = -1; p < f.otherNames.size(); ++p) {
            const QByteArray &place = p < 0 ? f.name : f.otherNames[p];
            const auto there = survey_.files.constFind(place);
            if (there == survey_.files.cend() || !there->regular)
                continue;
            const FileStat &st = *there;
            l.found = true;
            l.at = place;
            l.st = st;
            l.pending = f.size < 0;
            // A file that a stopped run was moving is known by its size: some drivers set the
            // time on a rename.
            l.unchanged = AsWritten(st, f, kind_) ||
                          (!f.otherNames.isEmpty() && f.size >= 0 && st.size == f.size);
            break;
        }
    }
}

void FolderPlan::Match()
{
    const PlaylistEntries &entries = request_.entries;
    const QList<FileStat> &statOf = survey_.sources;
    // This playlist's copies that are in the folder as they were written, by the source's
    // location and by its file name, size and time (a music folder moved to another disk).
    // Several copies of one source (listed twice under numbers) are handed out in record order.
    // A copy and a converted file, or two made another way, are not the same file. Sources
    // are told apart as the system tells paths apart (on Windows without case and after
    // decoding a record written from a Windows-1251 playlist). The tables other than by
    // location are made only when an entry needs them (an unchanged list finds every copy by
    // its location).
    RecordIndex byLocation, byIdentity, anyLocation;
    const auto index = [this](RecordIndex &table, const auto &keyOf) {
        if (!record_)
            return;
        table.first.reserve(record_->files.size());
        table.next.assign(size_t(record_->files.size()), -1);
        // From the end, so that each chain runs in record order.
        for (qsizetype k = record_->files.size() - 1; k >= 0; --k) {
            const RecordedFile &f = record_->files[k];
            if (f.kind != RecordedFile::Copy || !ours_[size_t(k)] || !located_[size_t(k)].unchanged)
                continue;
            const QByteArray key = keyOf(f);
            const auto at = table.first.find(key);
            if (at == table.first.end()) {
                table.first.insert(key, int(k));
            } else {
                table.next[size_t(k)] = *at;
                *at = int(k);
            }
        }
    };
    index(byLocation, [](const RecordedFile &f) { return PathKey(f.source); });
    bool identities = false, locations = false;
    const auto identityTable = [&]() -> const RecordIndex & {
        if (!std::exchange(identities, true))
            index(byIdentity, [](const RecordedFile &f) {
                return IdentityKey(BaseName(PathKey(f.source)), f.sourceSize, f.sourceMtimeSec,
                                   f.sourceMtimeNsec);
            });
        return byIdentity;
    };
    const auto locationTable = [&]() -> const RecordIndex & {
        if (!std::exchange(locations, true))
            index(anyLocation, [](const RecordedFile &f) { return PathKey(f.source); });
        return anyLocation;
    };
    std::vector<char> used(record_ ? size_t(record_->files.size()) : 0, 0);
    QList<qsizetype> listed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray location = entries.Location(i);
        const QByteArray locationKey = PathKey(location);
        int k = -1;
        if (entries.Present(i)) {
            const FileStat &st = statOf[i];
            const QByteArray how = request_.How(i);
            const auto same = [&](int c) {
                const RecordedFile &f = record_->files[c];
                return !used[size_t(c)] && f.sourceSize == st.size &&
                       f.sourceMtimeSec == st.mtimeSec && f.sourceMtimeNsec == st.mtimeNsec &&
                       f.settings == how;
            };
            k = byLocation.FirstOf(locationKey, same);
            if (k < 0)
                k = identityTable().FirstOf(
                    IdentityKey(BaseName(locationKey), st.size, st.mtimeSec, st.mtimeNsec), same);
        } else if (request_.update) {
            // A source that is not there today (a share not mounted) keeps its copy, however
            // it was made.
            k = locationTable().FirstOf(locationKey, [&](int c) { return !used[size_t(c)]; });
        }
        if (!entries.Present(i) && k < 0)
            continue;
        if (k >= 0)
            used[size_t(k)] = 1;
        listed.append(i);
        listed_.append(i);
        matched_.append(k);
        sourceStats_.append(statOf[i]);
        sources_.append(location);
    }
    // A source renamed (or moved) since it was copied, found by its bytes: the same size and
    // time, and the same inode or the same first and last blocks.
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        const qsizetype i = listed_[j];
        if (matched_[j] >= 0 || !entries.Present(i))
            continue;
        const QByteArray how = request_.How(i);
        const int k = MatchRenamed(j, how, used);
        if (k >= 0) {
            matched_[j] = k;
            used[size_t(k)] = 1;
        }
    }
    copy_ = std::make_unique<PlaylistCopy>(entries, request_.playlistFile, request_.options, listed,
                                           request_.naming);

    for (qsizetype j = 0; j < listed.size(); ++j) {
        const QByteArray name = NameOf(j);
        const int k = matched_[j];
        FolderCopy have;
        if (k >= 0) {
            const Located &l = located_[size_t(k)];
            // A copy kept beside a file of another's under «name (2).ext» stays so.
            const bool keptBoth = l.at != name && IsNumberedForm(l.at, name);
            if (l.at == name || request_.update || keptBoth)
                have = {l.at, l.st};
        }
        have_.append(have);
        if (have.name.isEmpty()) {
            ++counts_.copy;
            // What is written: a converted file's estimate, not its source's size.
            const qint64 made = request_.madeSizes.value(listed_[j], -1);
            counts_.copyBytes += made >= 0 ? made : sourceStats_[j].size;
        } else if (have.name == name || IsNumberedForm(have.name, name)) {
            ++counts_.keep;
        } else {
            ++counts_.rename;
        }
    }
    NameApart();
}

// Two entries of other files that would get one name (two folders' «Дубль.mp3», «a.flac»
// converted beside «a.mp3», two tags alike): the later one is «Дубль (2).mp3», as a kept-both
// copy is, not a clash with a file that nobody had. A copy staying under its name keeps it.
void FolderPlan::NameApart()
{
    const auto key = [this](const QByteArray &name) { return NameKey(name, kind_); };
    std::vector<QByteArray> names(size_t(sources_.size()));
    std::vector<bool> stays(size_t(sources_.size()));
    QHash<QByteArray, qsizetype> taken;
    taken.reserve(sources_.size());
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        names[size_t(j)] = NameOf(j);
        const QByteArray &have = have_[j].name;
        stays[size_t(j)] =
            !have.isEmpty() && (have == names[size_t(j)] || IsNumberedForm(have, names[size_t(j)]));
        if (stays[size_t(j)])
            taken.insert(key(have), j);
    }
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        if (stays[size_t(j)])
            continue;
        const QByteArray wanted = key(names[size_t(j)]);
        const auto at = taken.constFind(wanted);
        if (at == taken.cend()) {
            taken.insert(wanted, j);
            continue;
        }
        // The same file twice is copied once by the engine, under the one name.
        const qsizetype other = *at;
        if (sources_[other] == sources_[j] || sourceStats_[other].SameFile(sourceStats_[j]))
            continue;
        int n = 2;
        while (taken.contains(key(FolderName(NumberedForm(ListedName(j), n, kind_), kind_))))
            ++n;
        apart_.insert(j, n);
        taken.insert(key(NameOf(j)), j);
    }
}

int FolderPlan::MatchRenamed(qsizetype j, const QByteArray &how,
                             const std::vector<char> &used) const
{
    if (!record_)
        return -1;
    const FileStat &st = sourceStats_[j];
    // Read by the survey where a match may need it.
    const auto read = survey_.sourceIds.constFind(listed_[j]);
    const std::optional<QByteArray> id =
        read == survey_.sourceIds.cend() ? std::nullopt : std::optional<QByteArray>(*read);
    for (qsizetype k = 0; k < record_->files.size(); ++k) {
        const RecordedFile &f = record_->files[k];
        if (f.kind != RecordedFile::Copy || f.sourceId.isEmpty() || used[size_t(k)] ||
            !ours_[size_t(k)] || !located_[size_t(k)].unchanged || f.settings != how ||
            f.sourceSize != st.size || f.sourceMtimeSec != st.mtimeSec ||
            f.sourceMtimeNsec != st.mtimeNsec)
            continue;
        if (InodeOf(f.sourceId) == SourceIdentity(st) ||
            (id.has_value() && DigestOf(f.sourceId) == DigestOf(*id)))
            return int(k);
    }
    return -1;
}

// The id of listed source j as it is now, read once.
QByteArray FolderPlan::SourceIdOf(qsizetype j) const
{
    const FileStat &st = sourceStats_[j];
    if (!st.ok)
        return {};
    if (const auto read = survey_.sourceIds.constFind(listed_[j]); read != survey_.sourceIds.cend())
        return *read;
    auto it = sourceIds_.find(j);
    if (it == sourceIds_.end())
        it = sourceIds_.insert(j, ReadSourceId(sources_[j], st));
    return *it;
}

void FolderPlan::PlanRemovals()
{
    if (!record_)
        return;
    const PlaylistEntries &entries = request_.entries;
    const bool nonePresent = !entries.isEmpty() && entries.MissingCount() == entries.size();
    mayRemove_ = request_.update && trusted_ && !request_.damaged && !nonePresent;
    if (request_.update && request_.damaged)
        notes_.append(QStringLiteral("Список воспроизведения прочитан не целиком: из каталога "
                                     "ничего не будет удалено."));
    else if (request_.update && nonePresent)
        notes_.append(QStringLiteral("Ни одного файла списка нет на месте (диск с музыкой не "
                                     "подключён?): из каталога ничего не будет удалено."));
    std::vector<char> used(size_t(record_->files.size()), 0);
    for (const int k : std::as_const(matched_)) {
        if (k >= 0)
            used[size_t(k)] = 1;
    }
    // This playlist's files in the folder that no entry keeps; an unchanged list has none, and
    // needs none of the tables below.
    const auto leftOver = [&](qsizetype k) {
        return ours_[size_t(k)] && located_[size_t(k)].found && !used[size_t(k)];
    };
    bool anyLeftOver = false;
    for (qsizetype k = 0; k < record_->files.size() && !anyLeftOver; ++k)
        anyLeftOver = leftOver(k);
    if (!anyLeftOver)
        return;
    // Names as the folder tells them apart: on Windows, FAT and exFAT without case, and a name
    // recorded from a Windows-1251 playlist is the same as the UTF-8 one.
    const auto key = [this](const QByteArray &name) { return NameKey(name, kind_); };
    QHash<QByteArray, int> claimedByOthers;
    for (qsizetype k = 0; k < record_->files.size(); ++k) {
        const Located &l = located_[size_t(k)];
        if (!ours_[size_t(k)] && l.found)
            claimedByOthers.insert(key(l.at), int(k));
    }
    const QByteArray playlistName = copy_->PlaylistName();
    QSet<QByteArray> listedSources;
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        if (sourceStats_[j].ok)
            listedSources.insert(PathKey(sources_[j]));
    }
    QSet<QByteArray> targets;
    for (qsizetype j = 0; j < sources_.size(); ++j)
        targets.insert(key(NameOf(j)));
    // The files the list keeps or copies from, by identity: never removed under any name.
    QSet<QPair<quint64, quint64>> needed;
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        for (const FileStat *st : {&sourceStats_[j], &have_[j].st}) {
            if (st->ok)
                needed.insert(qMakePair(st->device, st->inode));
        }
    }
    for (qsizetype k = 0; k < record_->files.size(); ++k) {
        const RecordedFile &f = record_->files[k];
        const Located &l = located_[size_t(k)];
        if (!leftOver(k))
            continue;
        if (l.pending)
            own_.insert(l.at); // a write of ours that a stopped run may not have finished
        const QByteArray at = key(l.at);
        if (f.kind == RecordedFile::Playlist && at == key(playlistName)) {
            // The playlist it wrote, as it wrote it, is its own to write again whenever the
            // files it names change (a plain copy too); not from a list read only in part.
            if (l.unchanged && !request_.damaged)
                own_.insert(l.at);
            continue;
        }
        if (!l.unchanged && !l.pending) {
            if (request_.update)
                notes_.append(QStringLiteral("Файл ") + QuotedName(Target(l.at)) +
                              QStringLiteral(" изменён после того, как был записан, и останется "
                                             "в каталоге."));
            continue;
        }
        // A converted file made another way (another quality) is the program's own: the new one
        // replaces it without a question, in a plain copy too.
        if (targets.contains(at) && !f.settings.isEmpty() && !claimedByOthers.contains(at)) {
            own_.insert(l.at);
            continue;
        }
        if (!mayRemove_ || claimedByOthers.contains(at) ||
            needed.contains(qMakePair(l.st.device, l.st.inode)))
            continue;
        if (targets.contains(at)) {
            own_.insert(l.at); // the list needs the name: replaced if it differs, never removed
            continue;
        }
        removals_.append({l.at, FactsOf(l.st)});
        // Its source still listed: the file is made again another way, not gone from the list.
        remade_.append(listedSources.contains(PathKey(f.source)));
        ++counts_.remove;
        counts_.freedBytes += l.st.size;
    }
    const qint64 available = survey_.available;
    if (!removals_.isEmpty() && available >= 0 && counts_.copyBytes > available &&
        counts_.copyBytes <= available + counts_.freedBytes) {
        removeFirst_ = true;
        notes_.append(QStringLiteral("Места на диске мало: файлы будут удалены до копирования."));
    }
}

CopyOptions FolderPlan::Options(CopyOptions base) const
{
    QList<QByteArray> names;
    bool renamed = !copy_->TargetNames().isEmpty() || frozen_ || !apart_.isEmpty();
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        // As the list names it: the engine applies the folder's rules, and asks about them.
        const QByteArray name = ListedName(j);
        renamed = renamed || Converted(j);
        // A kept-both copy keeps its own name.
        const bool keptBoth = !have_[j].name.isEmpty() && IsNumberedForm(have_[j].name, NameOf(j));
        names.append(keptBoth ? have_[j].name : name);
        renamed = renamed || keptBoth;
    }
    if (renamed)
        base.targetNames = names;
    base.have = have_;
    base.remove = removals_;
    base.removeFirst = removeFirst_;
    base.own = own_;
    base.sourceStats = sourceStats_;
    if (frozen_)
        return base; // nothing is written: no playlist, no record
    if (request_.options.WritePlaylist) {
        const PlaylistCopy *copy = copy_.get();
        // A converted file is listed with its own length, the same on every run.
        QList<qint64> lengths;
        for (qsizetype j = 0; j < sources_.size(); ++j)
            lengths.append(Converted(j) ? request_.lengthsMs.value(listed_[j], -1) : -1);
        base.madeFile = MadeFile{copy->PlaylistName(), request_.playlistFile,
                                 [copy, lengths](const QList<FileOutcome> &files) {
                                     QList<QByteArray> inFolder;
                                     for (const FileOutcome &f : files)
                                         inFolder.append(NameInFolder(f));
                                     return copy->Playlist(inFolder, lengths);
                                 }};
        base.madeFile->own = own_.contains(copy->PlaylistName());
    }
    base.record = MadeFile{FolderRecord::kFileName, {}, [this](const QList<FileOutcome> &files) {
                               return RecordText(files);
                           }};
    base.record->journal = [this](const QList<FileOutcome> &files) { return JournalText(files); };
    base.record->refresh = [this](const QByteArray &content) { return RefreshRecord(content); };
    base.record->own = true;
    return base;
}

QList<FolderAct> FolderPlan::Acts() const
{
    QList<FolderAct> acts;
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        const QByteArray name = NameOf(j);
        const FolderCopy &have = have_[j];
        if (have.name.isEmpty())
            acts.append({FolderAct::Copy, name, sources_[j]});
        else if (have.name != name && !IsNumberedForm(have.name, name))
            acts.append({FolderAct::Rename, name, have.name});
    }
    for (const Removal &r : removals_)
        acts.append({FolderAct::Remove, r.name, {}});
    return acts;
}

QStringList FolderPlan::Lines() const
{
    QStringList lines;
    for (const FolderAct &act : Acts())
        lines.append(ActText(act));
    return lines;
}

QList<QByteArray> FolderPlan::Removals() const
{
    QList<QByteArray> paths;
    const QByteArray prefix =
        request_.folder.endsWith('/') ? request_.folder : request_.folder + '/';
    for (const Removal &r : removals_)
        paths.append(prefix + r.name);
    return paths;
}

// How listed entry j is written: empty for a copy, the conversion's settings otherwise. A
// missing entry keeps the copy it has, however that was made.
QByteArray FolderPlan::SettingsOf(qsizetype j) const
{
    const qsizetype i = listed_[j];
    if (!request_.entries.Present(i))
        return matched_[j] >= 0 ? record_->files[matched_[j]].settings : QByteArray();
    return request_.How(i);
}

// The name listed entry j has as the list gives it (numbered, in Latin letters or from the tags
// when asked), .mp3 when converted.
QByteArray FolderPlan::ListedName(qsizetype j) const
{
    if (frozen_ && matched_[j] >= 0)
        return located_[size_t(matched_[j])].at;
    const QByteArray name =
        copy_->TargetNames().isEmpty() ? BaseName(sources_[j]) : copy_->TargetNames()[j];
    // A track of a lossless image that the device plays as FLAC is made one («flac …»).
    const QByteArray how = SettingsOf(j);
    const QByteArray listed =
        how.isEmpty() ? name : WithExtension(name, how.startsWith("flac ") ? ".flac" : ".mp3");
    const auto apart = apart_.constFind(j);
    return apart == apart_.cend() ? listed : NumberedForm(listed, *apart, kind_);
}

// The name listed entry j gets in the folder, under the folder's own rules.
QByteArray FolderPlan::NameOf(qsizetype j) const
{
    return FolderName(ListedName(j), kind_);
}

QByteArray FolderPlan::RecordedMeasure(qsizetype j) const
{
    if (!record_ || j < 0 || j >= sources_.size())
        return {};
    const FileStat &st = sourceStats_[j];
    for (const int k : measured_.value(sources_[j])) {
        const RecordedFile &f = record_->files[k];
        if (st.ok && f.sourceSize == st.size && f.sourceMtimeSec == st.mtimeSec &&
            f.sourceMtimeNsec == st.mtimeNsec)
            return f.measure;
    }
    return {};
}

RecordedFile FolderPlan::Entry(qsizetype j, const FileOutcome &out, const QByteArray &name,
                               bool journal) const
{
    RecordedFile f;
    f.name = name;
    f.size = out.inFolder.size;
    KeepTime(out.inFolder, kind_, f.mtimeSec, f.mtimeNsec);
    f.playlist = playlistKey_;
    f.source = sources_[j];
    f.settings = SettingsOf(j);
    f.measure = request_.measures ? request_.measures->Get(sources_[j]) : QByteArray();
    if (f.measure.isEmpty())
        f.measure = RecordedMeasure(j);
    const FileStat &st = sourceStats_[j];
    const RecordedFile *was = matched_[j] >= 0 ? &record_->files[matched_[j]] : nullptr;
    if (st.ok) {
        f.sourceSize = st.size;
        f.sourceMtimeSec = st.mtimeSec;
        f.sourceMtimeNsec = st.mtimeNsec;
        // A kept copy's source has the bytes it had: its digest is not read again.
        const bool sameBytes = was && !was->sourceId.isEmpty() && was->sourceSize == st.size &&
                               was->sourceMtimeSec == st.mtimeSec &&
                               was->sourceMtimeNsec == st.mtimeNsec;
        // The digest of a new copy is read once the copy is made (the planned outcome has no
        // file yet), not while the copy is only being planned.
        const bool made = out.inFolder.size > 0 || out.inFolder.mtimeSec != 0;
        if (sameBytes && out.result != FileResult::Copied)
            f.sourceId = WithIdentity(was->sourceId, st);
        else if (!journal && made)
            f.sourceId = SourceIdOf(j);
    } else if (was) {
        // Not there today: the identity it had when it was copied.
        f.sourceId = was->sourceId;
        f.sourceSize = was->sourceSize;
        f.sourceMtimeSec = was->sourceMtimeSec;
        f.sourceMtimeNsec = was->sourceMtimeNsec;
    }
    return f;
}

std::optional<QByteArray> FolderPlan::RecordText(const QList<FileOutcome> &files) const
{
    ReadSourceIds(files);
    return Compose(files, false);
}

// The ids of the sources copied in this run, read many at once before the record names them:
// each is a read of up to 128 KiB and its digest, which one at a time would cost the record as
// long as the copy of a folder of small files.
void FolderPlan::ReadSourceIds(const QList<FileOutcome> &files) const
{
    std::vector<qsizetype> wanted;
    for (qsizetype j = 0; j < sources_.size() && j < files.size(); ++j) {
        const FileOutcome &o = files[j];
        const bool made = o.inFolder.size > 0 || o.inFolder.mtimeSec != 0;
        if (o.result == FileResult::Copied && made && sourceStats_[j].ok && !sourceIds_.contains(j))
            wanted.push_back(j);
    }
    std::vector<QByteArray> ids(wanted.size());
    CheckPool::ForEach(
        qsizetype(wanted.size()),
        [&](qsizetype first, qsizetype end) {
            for (qsizetype i = first; i < end; ++i) {
                const qsizetype j = wanted[size_t(i)];
                ids[size_t(i)] = ReadSourceId(sources_[j], sourceStats_[j]);
            }
        },
        CheckPool::DefaultThreads(), nullptr, CheckPool::Start::PerProcessor);
    for (size_t i = 0; i < wanted.size(); ++i)
        sourceIds_.insert(wanted[i], ids[i]);
}

std::optional<QByteArray> FolderPlan::JournalText(const QList<FileOutcome> &files) const
{
    return Compose(files, true);
}

// The record after a run, or (journal) before its changes: the other playlists' files as
// they were, this playlist's files as the run leaves them, then its leftovers and its playlist.
std::optional<QByteArray> FolderPlan::Compose(const QList<FileOutcome> &files, bool journal) const
{
    QList<RecordedFile> others, ours;
    QSet<QByteArray> written, ourNames, othersNames;
    ours.reserve(sources_.size() + 1);
    written.reserve(sources_.size());
    ourNames.reserve(sources_.size());
    for (qsizetype j = 0; j < sources_.size() && j < files.size(); ++j) {
        const FileOutcome &o = files[j];
        if (o.result == FileResult::Copied || o.result == FileResult::Moved)
            written.insert(NameInFolder(o));
    }
    if (record_) {
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const RecordedFile &f = record_->files[k];
            const Located &l = located_[size_t(k)];
            if (ours_[size_t(k)] || !l.found || !l.unchanged || written.contains(l.at))
                continue;
            RecordedFile kept = f;
            kept.name = l.at;
            others.append(kept);
            othersNames.insert(l.at);
        }
    }
    for (qsizetype j = 0; j < sources_.size() && j < files.size(); ++j) {
        const FileOutcome &o = files[j];
        const QByteArray name = NameInFolder(o);
        if (name.isEmpty() || o.result == FileResult::Duplicate || ourNames.contains(name))
            continue;
        const bool ownCopy = o.result == FileResult::Copied || o.result == FileResult::Moved ||
                             !have_[j].name.isEmpty() || othersNames.contains(name) ||
                             own_.contains(name);
        if (!ownCopy)
            continue; // a file of the same content that someone else put there
        RecordedFile f = Entry(j, o, name, journal);
        // A copy already complete when the journal is written again is recorded as it is.
        const bool complete = o.inFolder.size > 0 || o.inFolder.mtimeSec != 0;
        if (journal && o.result == FileResult::Copied && !complete) {
            f.size = -1; // begun, maybe not finished
            f.mtimeSec = f.mtimeNsec = 0;
        }
        if (journal && o.result == FileResult::Moved)
            f.otherNames.append(o.from);
        // Also a copy that goes round the staging folder under its own name, for the order.
        if (journal && (o.result == FileResult::Moved || o.result == FileResult::Identical) &&
            !o.staged.isEmpty())
            f.otherNames.append(o.staged);
        ours.append(std::move(f));
        ourNames.insert(name);
    }
    // This playlist's files that no entry keeps: those still there as written stay recorded
    // (a removal that failed, or a plain copy, which removes nothing).
    std::optional<RecordedFile> oldPlaylist;
    if (record_) {
        int err = 0;
        const std::unique_ptr<Folder> folder =
            journal ? nullptr : Folder::Open(request_.folder, err);
        std::vector<char> used(size_t(record_->files.size()), 0);
        for (const int k : matched_) {
            if (k >= 0)
                used[size_t(k)] = 1;
        }
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const RecordedFile &f = record_->files[k];
            const Located &l = located_[size_t(k)];
            if (!ours_[size_t(k)] || !l.found || used[size_t(k)] || ourNames.contains(l.at) ||
                (!l.unchanged && !l.pending))
                continue;
            FileStat now;
            if (folder && (folder->Stat(l.at, now) != 0 || !now.SameFile(l.st)))
                continue; // removed, or replaced by the run
            if (mayRemove_ && othersNames.contains(l.at) && f.kind == RecordedFile::Copy)
                continue; // left to the other playlist that also lists it
            RecordedFile kept = f;
            kept.name = l.at;
            kept.otherNames.clear();
            if (f.kind == RecordedFile::Playlist)
                oldPlaylist = kept;
            else
                ours.append(kept);
        }
    }
    const FileOutcome *playlist = files.size() > sources_.size() ? &files.last() : nullptr;
    if (!journal && playlist &&
        (playlist->result == FileResult::Copied ||
         (playlist->result == FileResult::Identical && own_.contains(NameInFolder(*playlist))))) {
        RecordedFile p;
        p.kind = RecordedFile::Playlist;
        p.name = NameInFolder(*playlist);
        p.size = playlist->inFolder.size;
        KeepTime(playlist->inFolder, kind_, p.mtimeSec, p.mtimeNsec);
        p.playlist = playlistKey_;
        ours.append(p);
    } else if (oldPlaylist && !ourNames.contains(oldPlaylist->name)) {
        ours.append(*oldPlaylist);
    }
    FolderRecord record;
    record.files = std::move(others);
    record.files.append(std::move(ours));
    if (record.files.isEmpty() && !record_)
        return std::nullopt; // nothing of ours here: no record to keep
    return record.Text();
}

QByteArray FolderPlan::RefreshRecord(const QByteArray &content) const
{
    int err = 0;
    const std::unique_ptr<Folder> folder = Folder::Open(request_.folder, err);
    QByteArray now;
    if (!folder || ReadRecordText(*folder, now) != 0)
        return written_ = content;
    // As the survey read it, or as this run wrote it with nothing of another's in it (a journal
    // keeps room after its text, as one comment line): nobody else has written it.
    const bool asWritten =
        !merged_ && !written_.isEmpty() && now.startsWith(written_) &&
        (now.size() == written_.size() ||
         (now[written_.size()] == '#' && now.indexOf('\n', written_.size()) == now.size() - 1));
    written_ = now == survey_.recordText || asWritten
                   ? content
                   : MergeRecord(content, now, record_, identity_, kind_);
    merged_ = merged_ || written_ != content;
    return written_;
}
