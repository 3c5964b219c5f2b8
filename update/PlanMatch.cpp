// The plan's matching: each listed entry with the copy of it that the folder keeps (by the
// source's place, by its name, size and time, or by its bytes after a rename), the names the
// entries get, and what is copied, kept or renamed.
#include "engine/FileSystemKind.h"
#include "update/PlanParts.h"

#include <QHash>

#include <utility>
#include <vector>

using namespace planparts;

namespace {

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
            if (f.kind != RecordedFile::Copy || !ofThisList_[size_t(k)] ||
                !located_[size_t(k)].unchanged)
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
    kept_ = std::move(used);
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
        while (taken.contains(
            key(FolderName(NumberedForm(ListedName(j), n, kind_), kind_, NameOwner::Program))))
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
            !ofThisList_[size_t(k)] || !located_[size_t(k)].unchanged || f.settings != how ||
            f.sourceSize != st.size || f.sourceMtimeSec != st.mtimeSec ||
            f.sourceMtimeNsec != st.mtimeNsec)
            continue;
        if (InodeOf(f.sourceId) == SourceIdentity(st) ||
            (id.has_value() && DigestOf(f.sourceId) == DigestOf(*id)))
            return int(k);
    }
    return -1;
}
