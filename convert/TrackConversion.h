#pragma once
// The entries that are tracks of album images (CUE sheets): always made into files of their
// own, whatever the choice says of other files, since a device cannot play a part of a file;
// named by their titles, tagged from their sheets.
#include "convert/EntryConversion.h"
#include "media/TrackConvert.h"

#include <QHash>

namespace convert {

// Marks the present tracks converted, with their lengths, and names them «Название.mp3»
// («Исполнитель - Название.mp3» with names from tags).
void PlanTracks(const PlaylistEntries &entries, const ConvertChoice &choice,
                EntryConversion &conversion);

// Per listed source (its place in `listed`) that is a track: its span and its sheet's tags.
QHash<int, media::ImageTrack> ListedTracks(const PlaylistEntries &entries,
                                           const QList<qsizetype> &listed);

} // namespace convert
