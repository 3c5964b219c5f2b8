#pragma once
// One track of an album image (a CUE sheet's track) made into an MP3 of its own: the image's
// samples of the track's span, cut sample-exact, with the tags the sheet gives and the cover
// of the image (its own, else cover.jpg, folder.jpg or front.jpg beside it). Safe to call from
// several threads at once, for tracks of the same image too.
#include "media/Convert.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace media {

struct ImageTrack {
    qint64 startCd = 0; // CD frames (75 a second) from the image's start
    qint64 endCd = -1;  // -1: to the image's end
    QString title, artist, album, albumArtist, genre;
    int track = 0, trackTotal = 0, year = 0;
};

ConvertResult ConvertTrackToMp3(const QByteArray &image, const ImageTrack &track,
                                const QByteArray &outPath, const ConvertOptions &options,
                                const std::function<bool(qint64 msDone)> &progress);

} // namespace media
