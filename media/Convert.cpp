// One conversion from beginning to end: the source opened and checked, its tags and cover
// read, the audio encoded, the source checked for changes, and the tags written.
#include "media/Convert.h"

#include "media/Cover.h"
#include "media/Io.h"
#include "media/Names.h"
#include "media/Tags.h"
#include "media/Transcode.h"
#include "platform/core/ErrorText.h"

#include <QFile>
#include <cerrno>

namespace media {

namespace {

ConvertResult Failed(const QString &error)
{
    ConvertResult result;
    result.error = error;
    return result;
}

// The MP3's bytes as they are, for its tags to be rewritten: the audio is never encoded twice.
ConvertResult CopyMp3(const detail::SourceFile &input, const QByteArray &source,
                      const QByteArray &outPath, const std::function<bool(qint64 msDone)> &progress)
{
    QFile in(QFile::decodeName(source)), out(QFile::decodeName(outPath));
    if (!in.open(QIODevice::ReadOnly))
        return Failed(SystemErrorText(EACCES));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Failed(SystemErrorText(EACCES));
    const AVFormatContext *format = input.Format();
    const qint64 totalMs = format->duration > 0 ? format->duration / 1000 : 0;
    const qint64 size = qMax<qint64>(in.size(), 1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0)
            return Failed(QStringLiteral("не удалось прочитать файл"));
        if (got == 0)
            break;
        if (out.write(block.constData(), got) != got)
            return Failed(SystemErrorText(ENOSPC));
        done += got;
        if (progress && !progress(totalMs * done / size)) {
            ConvertResult cancelled;
            cancelled.status = ConvertResult::Cancelled;
            return cancelled;
        }
    }
    if (!out.flush())
        return Failed(SystemErrorText(ENOSPC));
    ConvertResult result;
    result.status = ConvertResult::Done;
    result.durationMs = totalMs > 0 ? totalMs : -1;
    return result;
}

} // namespace

ConvertResult ConvertToMp3(const QByteArray &source, const QByteArray &outPath,
                           const ConvertOptions &options, const QString &fallbackTitle,
                           const std::function<bool(qint64 msDone)> &progress)
{
    QString error;
    detail::SourceFile input;
    if (!input.Open(source, &error))
        return Failed(error);
    detail::TagValues tags = detail::ReadTags(input.Format(), input.Audio());
    if (tags.title.isEmpty())
        tags.title = detail::CleanTagText(fallbackTitle);
    if (options.covers)
        tags.coverJpeg = detail::FrontCoverJpeg(input.Format());

    ConvertResult result;
    if (options.retagMp3 && detail::CodecOf(input.Audio()->codecpar->codec_id) == Codec::Mp3) {
        result = CopyMp3(input, source, outPath, progress);
        if (result.status != ConvertResult::Done)
            return result;
    } else {
        detail::OutputFile output;
        if (!output.Open(outPath, &error))
            return Failed(error);
        result = detail::Transcode(input, output, options.quality, progress);
        if (result.status != ConvertResult::Done)
            return result;
        if (!output.Close(&error))
            return Failed(error);
    }
    if (input.Changed())
        return Failed(QStringLiteral("файл изменился во время преобразования"));
    if (!detail::WriteTags(outPath, tags, options.id3v1Cp1251, &error))
        return Failed(error);
    return result;
}

} // namespace media
