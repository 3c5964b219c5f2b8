// One conversion from beginning to end: the source opened and checked, its tags and cover
// read, the audio encoded, the source checked for changes, and the tags written.
#include "media/Convert.h"

#include "media/Cover.h"
#include "media/Io.h"
#include "media/Tags.h"
#include "media/Transcode.h"

namespace media {

namespace {

ConvertResult Failed(const QString &error)
{
    ConvertResult result;
    result.error = error;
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

    detail::OutputFile output;
    if (!output.Open(outPath, &error))
        return Failed(error);
    const ConvertResult result = detail::Transcode(input, output, options.quality, progress);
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
