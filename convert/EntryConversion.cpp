#include "convert/EntryConversion.h"

#include "convert/ConvertPlan.h"
#include "convert/ConverterPool.h"
#include "convert/Leveler.h"
#include "convert/TrackConversion.h"
#include "core/DisplayText.h"
#include "core/WindowsName.h"
#include "update/FolderPlan.h"

#include "media/FileIo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace convert {

namespace {

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The tracks of one album: the same album and album artist.
QString AlbumKey(const media::ProbeResult &probe)
{
    return probe.ok && !probe.album.isEmpty() ? probe.albumArtist + QChar(0) + probe.album
                                              : QString();
}

// The files leveling cannot touch: audio copied as it is that is not MP3 (whose frames' gain
// can be moved); said before the copy, never left unsaid.
QString UnleveledNote(const PlaylistEntries &entries, const EntryConversion &conversion)
{
    QStringList names;
    for (qsizetype i = 0; i < conversion.probes.size(); ++i) {
        const media::ProbeResult &p = conversion.probes[i];
        if (p.ok && p.codec != media::Codec::Mp3 && !conversion.convert.value(i))
            names.append(QuotedName(entries.Location(i)));
    }
    if (names.isEmpty())
        return {};
    return QStringLiteral("Громкость этих файлов не будет выровнена: они копируются как есть, "
                          "а без преобразования выравнивается только MP3 — ") +
           names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// Per entry, the settings of a track of an album leveled as one: the album's gain depends on
// every track, so the key names them all (path, size, time), and a copy of a track is made
// again when its album gains or loses a track or one of them changes.
QList<QByteArray> AlbumSettings(const PlaylistEntries &entries, const EntryConversion &conversion,
                                const QByteArray &settings)
{
    QHash<QString, QList<QByteArray>> members;
    for (qsizetype i = 0; i < conversion.probes.size(); ++i) {
        const QString key = AlbumKey(conversion.probes[i]);
        if (key.isEmpty() || !conversion.convert.value(i))
            continue;
        const QFileInfo info(media::QtFileName(entries.Location(i)));
        members[key].append(entries.Location(i) + '\0' + QByteArray::number(info.size()) + '\0' +
                            QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    }
    QList<QByteArray> result(conversion.probes.size());
    for (qsizetype i = 0; i < conversion.probes.size(); ++i) {
        QList<QByteArray> album = members.value(AlbumKey(conversion.probes[i]));
        if (album.size() < 2 || !conversion.convert.value(i))
            continue;
        std::sort(album.begin(), album.end());
        const QByteArray digest =
            QCryptographicHash::hash(album.join('\n'), QCryptographicHash::Sha1).toHex().left(12);
        result[i] = settings + " album=" + digest;
    }
    return result;
}

} // namespace

EntryConversion PlanEntries(const PlaylistEntries &entries, const ConvertChoice &choice,
                            const std::atomic<bool> *cancel)
{
    EntryConversion conversion;
    conversion.convert.resize(entries.size());
    conversion.made.resize(entries.size());
    if (!choice.ReadsFiles())
        return conversion;
    // Only titles wanted: only the files the list gave no title are read.
    const bool titlesOnly = choice.when == When::Never && !choice.namesFromTags &&
                            !choice.media.retagMp3 && !choice.media.Levels();
    QList<QByteArray> present;
    QList<qsizetype> index;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.Present(i) && (!titlesOnly || TitleIsFileName(entries, i))) {
            present.append(entries.Location(i));
            index.append(i);
        }
    }
    const ConvertPlan plan = PlanConversion(present, {}, choice, cancel);
    for (qsizetype k = 0; k < index.size() && k < plan.made.size(); ++k) {
        conversion.convert[index[k]] = plan.made[k].made;
        conversion.made[index[k]] = plan.made[k];
    }
    conversion.converted = plan.converted;
    conversion.probes.resize(entries.size());
    for (qsizetype k = 0; k < index.size() && k < plan.probes.size(); ++k)
        conversion.probes[index[k]] = plan.probes[k];
    if (choice.namesFromTags)
        conversion.naming.names.resize(entries.size());
    if (choice.titlesFromTags)
        conversion.naming.titles.resize(entries.size());
    for (qsizetype k = 0; k < index.size() && k < plan.probes.size(); ++k) {
        const media::ProbeResult &probe = plan.probes[k];
        const qsizetype i = index[k];
        if (choice.namesFromTags)
            conversion.naming.names[i] = NameFromTags(probe, BaseName(present[k]));
        if (choice.titlesFromTags && TitleIsFileName(entries, i) && !probe.title.isEmpty())
            conversion.naming.titles[i] = probe.artist.isEmpty()
                                              ? probe.title
                                              : probe.artist + QStringLiteral(" - ") + probe.title;
    }
    return conversion;
}

QByteArray NameFromTags(const media::ProbeResult &probe, const QByteArray &sourceName)
{
    if (probe.artist.isEmpty() || probe.title.isEmpty())
        return {};
    const qsizetype dot = sourceName.lastIndexOf('.');
    QString name = probe.artist + QStringLiteral(" - ") + probe.title;
    name.replace(u'/', u'-');
    // The program made the name, so it makes one that a stick read on Windows takes: no
    // question about it on FAT.
    return WindowsSafeName(name.toUtf8() + (dot > 0 ? sourceName.mid(dot) : QByteArray()));
}

void NameConversions(const EntryConversion &conversion, const ConvertChoice &choice,
                     FolderPlanRequest &request)
{
    request.naming = conversion.naming;
    request.measures = conversion.measures;
    if (choice.media.Levels()) {
        if (const QString note = UnleveledNote(request.entries, conversion); !note.isEmpty())
            request.notes.append(note);
    }
    if (conversion.converted == 0)
        return;
    request.convert = conversion.convert;
    request.settings = media::SettingsKey(choice.media);
    if (choice.media.level == media::Level::Album)
        request.entrySettings = AlbumSettings(request.entries, conversion, request.settings);
    for (const MadeSource &m : conversion.made) {
        request.lengthsMs.append(m.made ? m.durationMs : -1);
        request.madeSizes.append(m.made ? m.sizeEstimate : -1);
    }
}

void UseConversion(const EntryConversion &conversion, const FolderPlan &plan,
                   const PlaylistEntries &entries, const ConvertChoice &choice,
                   CopyOptions &options, const PoolLimits &limits)
{
    if (conversion.converted == 0)
        return;
    const QList<qsizetype> &listed = plan.Names().Listed();
    QList<QString> titles;
    QList<MadeSource> made;
    for (qsizetype j = 0; j < listed.size(); ++j) {
        const qsizetype i = listed[j];
        MadeSource m = conversion.made.value(i);
        // A converted file kept in the folder (made the same way) is not made again.
        if (j < options.have.size() && !options.have[j].name.isEmpty())
            m.made = false;
        made.append(m);
        // A title that is only the file name would name an MP3 «….flac»: the pool takes its
        // name without the extension instead, where the file's tags give none.
        titles.append(TitleIsFileName(entries, i)
                          ? QString()
                          : DecodeForDisplay(entries.Title(i).toByteArray()));
    }
    const std::shared_ptr<ConverterPool> pool =
        UseMaker(choice, std::move(made), std::move(titles), limits, options);
    pool->SetTracks(ListedTracks(entries, listed, choice));
    if (choice.media.Levels())
        pool->SetLeveler(MakeLeveler(conversion, plan, choice));
}

std::shared_ptr<Leveler> MakeLeveler(const EntryConversion &conversion, const FolderPlan &plan,
                                     const ConvertChoice &choice)
{
    const QList<qsizetype> &listed = plan.Names().Listed();
    QHash<QString, int> albums;
    QList<Leveler::Source> sources;
    for (qsizetype j = 0; j < listed.size(); ++j) {
        const media::ProbeResult probe = conversion.probes.value(listed[j]);
        Leveler::Source s;
        s.path = plan.Sources().value(j);
        // A source missing today or that could not be read is no album's track.
        if (const QString key = AlbumKey(probe); !key.isEmpty()) {
            if (!albums.contains(key))
                albums.insert(key, int(albums.size()));
            s.album = albums.value(key);
        }
        s.known = media::LoudnessFromText(plan.RecordedMeasure(j));
        if (!s.known) {
            s.known = media::LoudnessFromText(probe.statedLoudness);
            s.stated = s.known.has_value();
        }
        sources.append(std::move(s));
    }
    return std::make_shared<Leveler>(choice.media.level, choice.media.loudness, sources,
                                     conversion.measures);
}

void ChoiceConversion::Plan(FolderPlanRequest &request)
{
    // A written playlist titles the entries the list has no title for from their tags.
    choice_.titlesFromTags = choice_.titlesFromTags || request.options.WritePlaylist;
    conversion_ = PlanEntries(request.entries, choice_, request.cancel);
    PlanTracks(request.entries, choice_, conversion_);
    NameConversions(conversion_, choice_, request);
    NameTracks(request.entries, choice_, request);
}

void ChoiceConversion::Apply(const FolderPlan &plan, const PlaylistEntries &entries,
                             CopyOptions &options) const
{
    if (choice_.ReadsFiles() || conversion_.converted > 0)
        UseConversion(conversion_, plan, entries, choice_, options, limits_);
}

} // namespace convert
