#include "media/TrackConvert.h"

#include "media/Cover.h"
#include "media/FileIo.h"
#include "media/Io.h"
#include "media/Tags.h"
#include "media/Transcode.h"

#include <QFile>

namespace media {

namespace {

constexpr qint64 kMaxCoverBytes = 4 << 20;

// The picture a ripper leaves beside the image, when it is a JPEG of a sane size.
QByteArray CoverBeside(const QByteArray &image)
{
    const QByteArray dir = image.left(image.lastIndexOf('/') + 1);
    for (const char *name :
         {"cover.jpg", "folder.jpg", "front.jpg", "Cover.jpg", "Folder.jpg", "Front.jpg"}) {
        QFile file(QtFileName(dir + name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCoverBytes)
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.startsWith("\xFF\xD8"))
            return bytes;
    }
    return {};
}

ConvertResult Failed(const QString &error)
{
    ConvertResult result;
    result.error = error;
    return result;
}

} // namespace

ConvertResult ConvertTrackToMp3(const QByteArray &image, const ImageTrack &track,
                                const QByteArray &outPath, const ConvertOptions &options,
                                const std::function<bool(qint64 msDone)> &progress)
{
    QString error;
    detail::SourceFile input;
    if (!input.Open(image, &error))
        return Failed(error);
    detail::TagValues tags;
    tags.title = detail::CleanTagText(track.title);
    tags.artist = detail::CleanTagText(track.artist);
    tags.album = detail::CleanTagText(track.album);
    tags.albumArtist = detail::CleanTagText(track.albumArtist);
    tags.genre = detail::CleanTagText(track.genre);
    tags.track = track.track;
    tags.trackTotal = track.trackTotal;
    tags.year = track.year;
    if (options.covers) {
        tags.coverJpeg = detail::FrontCoverJpeg(input.Format());
        if (tags.coverJpeg.isEmpty())
            tags.coverJpeg = CoverBeside(image);
    }
    detail::OutputFile output;
    if (!output.Open(outPath, &error))
        return Failed(error);
    const detail::ImageSpan span{track.startCd, track.endCd};
    ConvertResult result =
        detail::Transcode(input, output, options.quality, 0, nullptr, progress, &span);
    if (result.status != ConvertResult::Done)
        return result;
    if (!output.Close(&error))
        return Failed(error);
    if (input.Changed())
        return Failed(QStringLiteral("файл изменился во время преобразования"));
    if (!detail::WriteTags(outPath, tags, options.id3v1Cp1251, &error))
        return Failed(error);
    return result;
}

} // namespace media
