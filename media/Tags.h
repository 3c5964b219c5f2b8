#pragma once
// The tags of the source as FFmpeg reads them (container and stream dictionaries: Vorbis
// comments, MP4 atoms, ID3, ASF attributes), cleaned for a car stereo's display, and their
// writing into the MP3 as ID3v2.3 in UTF-16 with an ID3v1.1 tag after the audio.
#include "media/AvPtr.h"

#include <QByteArray>
#include <QString>

namespace media::detail {

struct TagValues {
    QString title, artist, album, albumArtist, genre;
    int track = 0, trackTotal = 0, disc = 0, discTotal = 0, year = 0;
    // The recording date beyond the year («1986-04-01»), or empty.
    QString date;
    QByteArray coverJpeg; // the front cover, empty for none
    // An MP3's pictures but the front cover stay (a back cover).
    bool otherPictures = true;
    // The ID3v1 tag's comment, kept from the one an MP3 copied as it is had.
    QString comment;
    QString replayGain, replayPeak; // REPLAYGAIN_TRACK_GAIN and _PEAK as written, for leveling
};

TagValues ReadTags(const AVFormatContext *format, const AVStream *audio);
// One line of at most kMaxTagChars characters: line breaks, NULs and other control characters
// become spaces; bytes that are not UTF-8 are read as Windows-1251. ReadTags reads an MP3's
// text in Latin-1 letters that reads as Cyrillic words in Windows-1251 (an old ID3v2 frame) so.
QString CleanTagText(const QString &text);
QString CleanTagText(const char *bytes);

// Writes the ID3v2.3 tag before the audio of the MP3 at `path` and appends the ID3v1.1 tag. A
// tag the file has already keeps its other frames (comments, lyrics, other pictures, the front
// cover's description) as ID3v2.3 holds them; its ID3v1 tag is replaced, keeping its comment,
// and its APE tag goes; the audio between stays as it is.
bool WriteTags(const QByteArray &path, const TagValues &tags, bool id3v1Cp1251, QString *error);

} // namespace media::detail
