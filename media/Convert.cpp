// One conversion from beginning to end: the source opened and checked, its tags and cover
// read, the audio encoded, the source checked for changes, and the tags written.
#include "media/Convert.h"

#include "core/ErrorText.h"
#include "media/Cover.h"
#include "media/Io.h"
#include "media/Mp3Gain.h"
#include "media/Names.h"
#include "media/Tags.h"
#include "media/Transcode.h"

#include <QFile>
#include <cerrno>
#include <cmath>

namespace media {

namespace {

ConvertResult Failed(const QString &error)
{
    ConvertResult result;
    result.error = error;
    return result;
}

// An MP3's bytes as they are, for its tags to be rewritten, its frames' global gain moved by
// `steps` where it is leveled: the audio is never encoded twice.
ConvertResult CopyMp3(const detail::SourceFile &input, const QByteArray &source,
                      const QByteArray &outPath, int steps,
                      const std::function<bool(qint64 msDone)> &progress)
{
    QFile in(QtFileName(source)), out(QtFileName(outPath));
    if (!in.open(QIODevice::ReadOnly))
        return Failed(SystemErrorText(EACCES));
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return Failed(QStringLiteral("не удалось прочитать файл"));
    const AVFormatContext *format = input.Format();
    const qint64 totalMs = format->duration > 0 ? format->duration / 1000 : 0;
    if (steps != 0) {
        qsizetype from = 0, end = 0;
        detail::AudioRange(bytes, &from, &end);
        if (!detail::AdjustGlobalGain(bytes, from, end, steps))
            return Failed(QStringLiteral("файл повреждён"));
    }
    if (progress && !progress(totalMs / 2)) {
        ConvertResult cancelled;
        cancelled.status = ConvertResult::Cancelled;
        return cancelled;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Failed(SystemErrorText(EACCES));
    if (out.write(bytes) != bytes.size() || !out.flush())
        return Failed(SystemErrorText(ENOSPC));
    ConvertResult result;
    result.status = ConvertResult::Done;
    result.durationMs = totalMs > 0 ? totalMs : -1;
    return result;
}

// The whole steps of 1.5 dB nearest the gain, never past the peak's room.
int GainSteps(double gainDb, double peakRoomDb)
{
    int steps = int(std::lround(gainDb / detail::kGainStepDb));
    while (steps * detail::kGainStepDb > peakRoomDb + 1e-9)
        --steps;
    return steps;
}

// The steps that make the gain right once the file's own decoding measured it, where
// `applied` dB are already in its samples.
int StepsAfter(const Loudness &measured, const FileGain &gain, double target, double applied)
{
    const LevelGains gains = GainsAfterMeasure(gain, measured, target);
    return GainSteps(gains.gainDb - applied, gains.peakRoomDb - applied);
}

// The MP3 just written, its frames' global gain moved by `steps`.
bool MoveGain(const QByteArray &path, int steps, QString *error)
{
    QFile file(QtFileName(path));
    if (!file.open(QIODevice::ReadWrite)) {
        *error = SystemErrorText(EACCES);
        return false;
    }
    QByteArray bytes = file.readAll();
    qsizetype from = 0, end = 0;
    detail::AudioRange(bytes, &from, &end);
    if (!detail::AdjustGlobalGain(bytes, from, end, steps)) {
        *error = QStringLiteral("ошибка кодировщика MP3");
        return false;
    }
    if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = SystemErrorText(ENOSPC);
        return false;
    }
    return true;
}

} // namespace

ConvertResult ConvertToMp3(const QByteArray &source, const QByteArray &outPath,
                           const ConvertOptions &options, const QString &fallbackTitle,
                           const std::function<bool(qint64 msDone)> &progress, const FileGain &gain)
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
    tags.otherPictures = options.covers;

    ConvertResult result;
    // Asked to make this file, so the user's mode converts it: kept only as the rule keeps an
    // MP3, judged by the stream opened here (the planner judged the same by its probe).
    const bool keepMp3 = HandlingOf(options, true,
                                    detail::CodecOf(input.Audio()->codecpar->codec_id) ==
                                        Codec::Mp3) == Handling::Retag;
    const bool leveled = options.Levels();
    if (keepMp3) {
        int steps = GainSteps(gain.gainDb, gain.peakRoomDb);
        std::optional<Loudness> measured;
        if (leveled && gain.Measured()) {
            // Its frames' gain cannot be moved before it is known: measured first.
            const auto keepGoing = [&progress] { return !progress || progress(0); };
            measured = MeasureLoudness(source, keepGoing, &error);
            if (!measured && error.isEmpty()) {
                ConvertResult cancelled;
                cancelled.status = ConvertResult::Cancelled;
                return cancelled;
            }
            steps = measured       ? StepsAfter(*measured, gain, options.loudness, 0)
                    : gain.measure ? 0
                                   : steps;
        }
        result = CopyMp3(input, source, outPath, steps, progress);
        if (result.status != ConvertResult::Done)
            return result;
        result.measured = measured;
    } else {
        detail::OutputFile output;
        if (!output.Open(outPath, &error))
            return Failed(error);
        std::optional<Loudness> measured;
        result = detail::Transcode(input, output, options.quality, gain.gainDb,
                                   leveled ? &measured : nullptr, progress);
        if (result.status != ConvertResult::Done)
            return result;
        if (!output.Close(&error))
            return Failed(error);
        if (measured) {
            if (const int steps = StepsAfter(*measured, gain, options.loudness, gain.gainDb);
                steps != 0 && !MoveGain(outPath, steps, &error))
                return Failed(error);
            result.measured = measured;
        }
    }
    if (input.Changed())
        return Failed(QStringLiteral("файл изменился во время преобразования"));
    // A leveled MP3 keeps its own tags unless it is retagged too.
    if ((!keepMp3 || options.retagMp3) &&
        !detail::WriteTags(outPath, tags, options.id3v1Cp1251, &error))
        return Failed(error);
    return result;
}

} // namespace media
