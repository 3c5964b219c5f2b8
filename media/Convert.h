#pragma once
// Turning one audio file into an MP3 that a car stereo plays: what a file holds (judged by the
// stream, never by the name), and the conversion with its tags and front cover. Every failure
// comes back as a Russian reason without the file name, for the caller to put it in a message.
// All functions are safe to call from several threads at once.
#include "media/Loudness.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace media {

enum class Codec { Unknown, Mp3, Wma, Aac, Alac, Flac, Vorbis, Opus, Pcm, Other };
// The names the console uses: mp3 wma aac alac flac ogg opus wav. Other and Unknown have none
// that a device can list, and give an empty text.
QString CodecName(Codec);
// Case-insensitive; "ogg" is Vorbis, "wav" is Pcm and "m4a" is Aac.
std::optional<Codec> CodecFromName(const QString &);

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

enum class Quality { V0, V2, V4, Cbr320, Cbr256, Cbr192, Cbr128 };
// v0 v2 v4 320 256 192 128
std::optional<Quality> QualityFromName(const QString &);
QString QualityName(Quality);

// Even loudness: none, each track to the target, or each album as a whole.
enum class Level { Off, Track, Album };
// off track album
std::optional<Level> LevelFromName(const QString &);
QString LevelName(Level);
constexpr double kMinLoudness = -23, kMaxLoudness = -10, kDefaultLoudness = -16;

struct ConvertOptions {
    Quality quality = Quality::V2;
    bool id3v1Cp1251 = true; // ID3v1 in Windows-1251; off: Latin-1
    bool covers = true;      // embed the front cover
    // An MP3 source keeps its audio frames byte for byte and gets the tags a converted file
    // gets (for old stereos), instead of a second lossy encoding.
    bool retagMp3 = false;
    Level level = Level::Off;
    double loudness = kDefaultLoudness; // LUFS, the target of leveling
    // This file's gain in dB, as the leveler found it (0: none), and the most it may be before
    // the true peak passes -1 dBTP. An MP3 source takes it in whole steps of 1.5 dB of its
    // frames' global gain, never more than `peakRoomDb`, and is not encoded again.
    double gainDb = 0;
    double peakRoomDb = 1e9;
    // The gain is not known yet: the track is measured here and brought to `loudness` on its
    // own. A conversion measures what it decodes and then moves its MP3 frames' global gain
    // (whole steps of 1.5 dB: no second decoding, no second encoding); an MP3 copied as it is
    // is measured first. The measure comes back in the result, for the record.
    bool measure = false;
    // `gainDb` came from the source's own ReplayGain tags: a hint. The decoding that the file
    // needs anyway (a conversion's, or an MP3's before its frames' gain is moved) measures the
    // true peak, and the loudness where the tags are far off, before the gain is final.
    bool statedGain = false;
    bool operator==(const ConvertOptions &) const = default;
};
// A short stable text naming everything that changes the output (the leveling's mode and
// target, not one file's gain), the converter's own version included, kept beside each converted
// file so that a later run knows whether it can reuse it.
QByteArray SettingsKey(const ConvertOptions &);

struct ConvertResult {
    enum Status { Done, Failed, Cancelled } status = Failed;
    QString error;          // Russian reason when Failed, without the file name
    qint64 durationMs = -1; // of the decoded audio, for the playlist
    // What the decoding measured, with leveling (the gain then checked against it).
    std::optional<Loudness> measured;
};
// Decodes `source` and writes a complete MP3 with ID3v2.3 and ID3v1.1 tags to `outPath`; with
// retagMp3, an MP3 source is copied with those tags instead, its audio frames as they are
// (created or truncated; the caller removes it unless Done). `fallbackTitle` is the title when
// the source has none. `progress` is called at least every 0.2 s of work with the milliseconds
// of audio done; returning false cancels within a moment. A source that changes meanwhile fails.
ConvertResult ConvertToMp3(const QByteArray &source, const QByteArray &outPath,
                           const ConvertOptions &, const QString &fallbackTitle,
                           const std::function<bool(qint64 msDone)> &progress);

} // namespace media
