#pragma once
// Turning one audio file into an MP3 that a car stereo plays: what a file holds (judged by the
// stream, never by the name), and the conversion with its tags and front cover. Every failure
// comes back as a Russian reason without the file name, for the caller to put it in a message.
// All functions are safe to call from several threads at once.
#include "media/ConvertOptions.h"
#include "media/Loudness.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace media {

struct ProbeResult {
    bool ok = false; // an audio stream that can be decoded
    QString error;   // Russian reason when !ok, without the file name
    Codec codec = Codec::Unknown;
    int sampleRate = 0, channels = 0;
    qint64 durationMs = -1;
    QString title, artist; // from the tags, cleaned; empty when the file has none
    QString album, albumArtist;
    // The loudness that sane ReplayGain 2 tags state ("lufs peak ms", as LoudnessText writes
    // it), empty without them.
    QByteArray statedLoudness;
};
// The codec of the file's audio stream: an .m4a with ALAC is Alac, an .mp3 holding AAC is Aac.
// Decodes the first frame, so a file that only looks like audio is not ok.
ProbeResult Probe(const QByteArray &path);

struct ConvertResult {
    enum Status { Done, Failed, Cancelled } status = Failed;
    QString error;          // Russian reason when Failed, without the file name
    qint64 durationMs = -1; // of the decoded audio, for the playlist
    // What the decoding measured, with leveling (the gain then checked against it).
    std::optional<Loudness> measured;
};
// Decodes `source` and writes a complete MP3 with ID3v2.3 and ID3v1.1 tags to `outPath`; an MP3
// source that HandlingOf keeps is copied with those tags instead (or its own, where it is only
// leveled), its audio frames as they are (created or truncated; the caller removes it unless
// Done). With leveling, `gain` is this file's. `fallbackTitle` is the title when
// the source has none. `progress` is called at least every 0.2 s of work with the milliseconds
// of audio done; returning false cancels within a moment. A source that changes meanwhile fails.
ConvertResult ConvertToMp3(const QByteArray &source, const QByteArray &outPath,
                           const ConvertOptions &, const QString &fallbackTitle,
                           const std::function<bool(qint64 msDone)> &progress,
                           const FileGain &gain = {});

} // namespace media
