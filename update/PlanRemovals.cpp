// The plan's removals: which of this list's files the folder no longer needs, which of them
// are left (changed since written, another list's, a file the list still needs) and which names
// the engine may write over as the program's own.
#include "core/DisplayText.h"
#include "engine/fs/FileRules.h"
#include "update/PlanParts.h"

#include <QHash>
#include <QSet>

#include <vector>

using namespace planparts;

namespace {

FileFacts FactsOf(const FileStat &st)
{
    return {st.size, st.mtimeSec, st.symlink, st.mtimeNsec};
}

} // namespace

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
    // This playlist's files in the folder that no entry keeps; an unchanged list has none, and
    // needs none of the tables below.
    bool anyLeftOver = false;
    for (qsizetype k = 0; k < record_->files.size() && !anyLeftOver; ++k)
        anyLeftOver = LeftOver(k);
    if (!anyLeftOver)
        return;
    // Names as the folder tells them apart: on Windows, FAT and exFAT without case, and a name
    // recorded from a Windows-1251 playlist is the same as the UTF-8 one.
    const auto key = [this](const QByteArray &name) { return NameKey(name, kind_); };
    QHash<QByteArray, int> claimedByOthers;
    for (qsizetype k = 0; k < record_->files.size(); ++k) {
        const Located &l = located_[size_t(k)];
        if (!ofThisList_[size_t(k)] && l.found)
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
    NeededFiles needed;
    for (qsizetype j = 0; j < sources_.size(); ++j) {
        needed.Add(sourceStats_[j]);
        needed.Add(have_[j].st);
    }
    for (qsizetype k = 0; k < record_->files.size(); ++k) {
        const RecordedFile &f = record_->files[k];
        const Located &l = located_[size_t(k)];
        if (!LeftOver(k))
            continue;
        if (l.pending)
            ownNames_.insert(l.at); // a write of ours that a stopped run may not have finished
        const QByteArray at = key(l.at);
        if (f.kind == RecordedFile::Playlist && at == key(playlistName)) {
            // The playlist it wrote, as it wrote it, is its own to write again whenever the
            // files it names change (a plain copy too); not from a list read only in part.
            if (l.unchanged && !request_.damaged)
                ownNames_.insert(l.at);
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
            ownNames_.insert(l.at);
            continue;
        }
        if (!mayRemove_ || claimedByOthers.contains(at) || needed.Contains(l.st))
            continue;
        if (targets.contains(at)) {
            ownNames_.insert(
                l.at); // the list needs the name: replaced if it differs, never removed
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
