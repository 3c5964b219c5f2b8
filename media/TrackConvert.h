#pragma once
// One track of an album image (a CUE sheet's track) made into a file of its own: the image's
// samples of the track's span, cut sample-exact, with the tags the sheet gives and the cover
// of the image (its own, else cover.jpg, folder.jpg or front.jpg beside it); an MP3, or a FLAC
// of exactly those samples. Safe to call from several threads at once, for tracks of the same
// image too.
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
    bool flac = false; // made a FLAC (the image is lossless and the device plays FLAC)
    // REM REPLAYGAIN_TRACK_GAIN and _PEAK as the sheet writes them: a hint for leveling by
    // track, which the track's own decoding checks.
    QString replayGain, replayPeak;
};

// True when a FLAC can hold the image's samples exactly: a lossless codec (FLAC, WAV, APE,
// WavPack, TTA, ALAC…) of integer samples of at most 24 bits.
bool FlacHoldsImage(const QByteArray &image);

// Leveling (options.level): by track, the track's own loudness (the sheet's ReplayGain as a
// hint, checked by its decoding; else measured first); by album, `gain.gainDb` as the leveler
// found it for the album. The
// MP3's samples take the gain; a FLAC keeps its samples and states the gain in ReplayGain tags.
// The result's measure is the track's own.
ConvertResult ConvertTrackToMp3(const QByteArray &image, const ImageTrack &track,
                                const QByteArray &outPath, const ConvertOptions &options,
                                const std::function<bool(qint64 msDone)> &progress,
                                const FileGain &gain = {});
ConvertResult ConvertTrackToFlac(const QByteArray &image, const ImageTrack &track,
                                 const QByteArray &outPath, const ConvertOptions &options,
                                 const std::function<bool(qint64 msDone)> &progress,
                                 const FileGain &gain = {});
// The one or the other, as `track.flac` says.
ConvertResult ConvertImageTrack(const QByteArray &image, const ImageTrack &track,
                                const QByteArray &outPath, const ConvertOptions &options,
                                const std::function<bool(qint64 msDone)> &progress,
                                const FileGain &gain = {});

namespace detail {
struct TagValues;
class SourceFile;
// The sheet's tags of the track, and with `covers` the image's front cover, else the one
// beside it.
TagValues TrackTags(const ImageTrack &track, const SourceFile &input, const QByteArray &image,
                    bool covers);
// The sheet's cover beside the image, when it is a JPEG of a sane size.
QByteArray CoverBeside(const QByteArray &image);
} // namespace detail

} // namespace media
