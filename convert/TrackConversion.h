#pragma once
// The entries that are tracks of album images (CUE sheets): always made into files of their
// own, whatever the choice says of other files, since a device cannot play a part of a file;
// named by their titles, tagged from their sheets.
#include "convert/EntryConversion.h"
#include "media/TrackConvert.h"
#include "update/FolderPlan.h"

#include <QHash>

namespace convert {

// Marks the present tracks converted, with their lengths, and names them «Название.mp3»
// («Исполнитель - Название.mp3» with names from tags); «Название.flac» where the device plays
// FLAC and the image is lossless. Their probes say their album is their sheet.
void PlanTracks(const PlaylistEntries &entries, const ConvertChoice &choice,
                EntryConversion &conversion);

// How each track is made, as the record keeps it: the conversion's settings with the track's
// span (an edited INDEX makes it again), after a «flac» for a FLAC. Called after the request's
// settings are set.
void NameTracks(const PlaylistEntries &entries, const ConvertChoice &choice,
                FolderPlanRequest &request);

// Per listed source (its place in `listed`) that is a track: its span, its sheet's tags and
// its ReplayGain, and whether it is made a FLAC.
QHash<int, media::ImageTrack> ListedTracks(const PlaylistEntries &entries,
                                           const QList<qsizetype> &listed,
                                           const ConvertChoice &choice);

} // namespace convert
