#include "update/FolderPlan.h"

#include "core/DisplayText.h"
#include "engine/CopyText.h"
#include "engine/fs/FileRules.h"
#include "engine/fs/FileSystemKind.h"
#include "update/PlanParts.h"
#include "update/RecordMerge.h"

using namespace planparts;

namespace {

// True when the folder's file is as the record says it was written.
bool AsRecorded(const FileStat &st, const RecordedFile &f, FileSystemKind kind)
{
    return StillAsWritten(st, {f.size, f.mtimeSec, false, f.mtimeNsec}, kind);
}

} // namespace

namespace planparts {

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

QByteArray NumberedForm(const QByteArray &name, int n, FileSystemKind kind)
{
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray suffix = " (" + QByteArray::number(n) + ")";
    return dot <= 0 ? FitStem(name, suffix, kind)
                    : FitStem(name.left(dot), suffix + name.mid(dot), kind);
}

} // namespace planparts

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
        ofThisList_.reserve(size_t(record_->files.size()));
        QByteArray lastPlaylist; // nearly every line names the same playlist
        bool lastOurs = false;
        for (qsizetype k = 0; k < record_->files.size(); ++k) {
            const RecordedFile &f = record_->files[k];
            if (k == 0 || f.playlist != lastPlaylist) {
                lastPlaylist = f.playlist;
                lastOurs = PlaylistIdentity(f.playlist) == identity_;
            }
            ofThisList_.push_back(lastOurs);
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
            l.unchanged = AsRecorded(st, f, kind_) ||
                          (!f.otherNames.isEmpty() && f.size >= 0 && st.size == f.size);
            break;
        }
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
    base.own = ownNames_;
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
        base.madeFile->own = ownNames_.contains(copy->PlaylistName());
    }
    // The record's reads at the end of the run are the survey's (SurveyForRecord).
    base.record = MadeFile{FolderRecord::kFileName, {}, [this](const QList<FileOutcome> &files) {
                               return RecordText(files, SurveyForRecord(RecordNeeds(files)));
                           }};
    base.record->journal = [this](const QList<FileOutcome> &files) { return JournalText(files); };
    const auto refresh = std::make_shared<RecordRefresh>(request_.folder, survey_.recordText,
                                                         record_, identity_, kind_);
    base.record->refresh = [refresh](const QByteArray &content) { return (*refresh)(content); };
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
    return FolderName(ListedName(j), kind_, NameOwner::Program);
}
