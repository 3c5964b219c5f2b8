/*
 * Makes one track of a CUE image into an MP3, or hands it to the FLAC path, as the track says.
 * MakeMp3 opens the image, builds the track's tags, encodes the span with a fixed gain through
 * Transcode, closes the output and only then writes the tags into the finished file.
 * ConvertTrackToMp3 chooses that gain. By album or with leveling off, it uses the caller's gain.
 * By track, it uses the sheet's ReplayGain as a hint checked against the encoding's own measure,
 * or it measures the span before encoding.
 */
#include "media/TrackConvert.h"

#include "media/Cover.h"
#include "media/FileIo.h"
#include "media/Io.h"
#include "media/Tags.h"
#include "media/Transcode.h"

#include <QFile>

#include <cmath>

namespace media {

namespace {

// 4 << 20 is 4 194 304 bytes; a cover file larger than this is skipped without being read.
constexpr qint64 kMaxCoverBytes = 4 << 20;

// Only the error is set; the status keeps ConvertResult's default.
ConvertResult Failed(const QString &error)
{
    ConvertResult result;
    result.error = error;
    return result;
}

ConvertResult Cancelled()
{
    ConvertResult result;
    result.status = ConvertResult::Cancelled;
    return result;
}

// One encoding of the track's span with `gainDb` in its samples, tagged.
ConvertResult MakeMp3(const QByteArray &image, const ImageTrack &track, const QByteArray &outPath,
                      const ConvertOptions &options, double gainDb,
                      std::optional<Loudness> *measured,
                      const std::function<bool(qint64 msDone)> &progress)
{
    QString error;
    detail::SourceFile input;
    if (!input.Open(image, &error))
        return Failed(error);
    // The tags are built while the image is open, because the front cover comes from its format
    // context.
    const detail::TagValues tags = detail::TrackTags(track, input, image, options.covers);
    detail::OutputFile output;
    if (!output.Open(outPath, &error))
        return Failed(error);
    // The span is in CD frames, 75 a second; an end of -1 runs to the image's end.
    const detail::ImageSpan span{track.startCd, track.endCd};
    ConvertResult result =
        detail::Transcode(input, output, options.quality, gainDb, measured, progress, &span);
    if (result.status != ConvertResult::Done)
        return result;
    if (!output.Close(&error))
        return Failed(error);
    // Checked after the output is closed, so a source that changed during the encoding fails
    // before any tag is written.
    if (input.Changed())
        return Failed(QStringLiteral("файл изменился во время преобразования"));
    // WriteTags rewrites the closed file at the path, putting the ID3v2 tag before the MP3 frames
    // and appending ID3v1, so it has to come after Close.
    if (!detail::WriteTags(outPath, tags, options.id3v1Cp1251, &error))
        return Failed(error);
    return result;
}

} // namespace

namespace detail {

// Disc, date and the other fields of TagValues are left at their defaults. The image's own front
// cover is preferred, and a file beside it is only the fallback.
detail::TagValues TrackTags(const ImageTrack &track, const SourceFile &input,
                            const QByteArray &image, bool covers)
{
    detail::TagValues tags;
    tags.title = detail::CleanTagText(track.title);
    tags.artist = detail::CleanTagText(track.artist);
    tags.album = detail::CleanTagText(track.album);
    tags.albumArtist = detail::CleanTagText(track.albumArtist);
    tags.genre = detail::CleanTagText(track.genre);
    tags.track = track.track;
    tags.trackTotal = track.trackTotal;
    tags.year = track.year;
    if (covers) {
        tags.coverJpeg = detail::FrontCoverJpeg(input.Format());
        if (tags.coverJpeg.isEmpty())
            tags.coverJpeg = detail::CoverBeside(image);
    }
    return tags;
}

QByteArray CoverBeside(const QByteArray &image)
{
    // The directory keeps its trailing slash: "/music/a.flac" gives "/music/". With no slash,
    // lastIndexOf gives -1, left(0) is empty, and the names are looked up relative to the working
    // directory.
    const QByteArray dir = image.left(image.lastIndexOf('/') + 1);
    // Tried in this order, lower case first; the first acceptable file wins.
    for (const char *name :
         {"cover.jpg", "folder.jpg", "front.jpg", "Cover.jpg", "Folder.jpg", "Front.jpg"}) {
        QFile file(QtFileName(dir + name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCoverBytes)
            continue;
        const QByteArray bytes = file.readAll();
        // Only a file starting with the JPEG start-of-image marker FF D8 is taken; any other file
        // is passed over and the search goes on.
        if (bytes.startsWith("\xFF\xD8"))
            return bytes;
    }
    return {};
}

} // namespace detail

ConvertResult ConvertTrackToMp3(const QByteArray &image, const ImageTrack &track,
                                const QByteArray &outPath, const ConvertOptions &options,
                                const std::function<bool(qint64 msDone)> &progress,
                                const FileGain &gain)
{
    // Leveling off or by album: the caller's gain goes into the samples as it is, with no
    // measuring.
    if (options.level != Level::Track)
        return MakeMp3(image, track, outPath, options, gain.gainDb, nullptr, progress);
    // By track: the sheet's ReplayGain is taken and checked by the encoding's own measure
    // (made again in the rare case it is far off); without it the span is measured first, so
    // that the gain is exact in the samples rather than in steps of the MP3's frames.
    const qint64 ms = track.endCd >= 0 ? (track.endCd - track.startCd) * 1000 / 75 : 0;
    // The track's length in ms comes from CD frames: a span of 750 frames gives 750 * 1000 / 75 =
    // 10000 ms. An open end (-1) gives 0.
    if (const std::optional<Loudness> stated =
            LoudnessFromReplayGain(track.replayGain, track.replayPeak, ms)) {
        FileGain hint;
        hint.gainDb = LevelGain({*stated}, options.loudness).gainDb;
        hint.stated = true;
        std::optional<Loudness> measured;
        ConvertResult result =
            MakeMp3(image, track, outPath, options, hint.gainDb, &measured, progress);
        // A cancelled or failed encoding, or one that produced no measure, is returned as it
        // stands.
        if (result.status != ConvertResult::Done || !measured)
            return result;
        const LevelGains right = GainsAfterMeasure(hint, *measured, options.loudness);
        // A re-encoding happens only when the measured gain differs from the hint by more than
        // 0.05 dB (a hint of -6.00 against a measured -6.10 re-encodes). The measure kept is the
        // one from the first pass.
        if (std::abs(right.gainDb - hint.gainDb) > 0.05)
            result = MakeMp3(image, track, outPath, options, right.gainDb, nullptr, progress);
        result.measured = measured;
        return result;
    }
    QString error;
    // Calling progress(0) during the measuring lets the caller cancel while the shown progress
    // stays at zero.
    const auto keepGoing = [&progress] { return !progress || progress(0); };
    const std::optional<Loudness> own =
        MeasureLoudness(image, keepGoing, &error, track.startCd, track.endCd);
    // No measure with an empty error means the callback stopped it. No measure with an error set
    // goes on with a gain of 0.
    if (!own && error.isEmpty())
        return Cancelled();
    // A track that cannot be measured (silence) is made as it is.
    const double ownGain = own ? LevelGain({*own}, options.loudness).gainDb : 0;
    ConvertResult result = MakeMp3(image, track, outPath, options, ownGain, nullptr, progress);
    result.measured = own;
    return result;
}

ConvertResult ConvertImageTrack(const QByteArray &image, const ImageTrack &track,
                                const QByteArray &outPath, const ConvertOptions &options,
                                const std::function<bool(qint64 msDone)> &progress,
                                const FileGain &gain)
{
    // FLAC output keeps the samples and states the gain in tags; MP3 output puts the gain into the
    // samples.
    return track.flac ? ConvertTrackToFlac(image, track, outPath, options, progress, gain)
                      : ConvertTrackToMp3(image, track, outPath, options, progress, gain);
}

} // namespace media
