// What a file holds: its demuxer's streams checked for real audio and the first frame decoded,
// so that neither a name nor a lucky probe makes a file a song.
#include "media/Convert.h"
#include "media/Decoder.h"
#include "media/Io.h"
#include "media/Loudness.h"
#include "media/Names.h"
#include "media/Tags.h"

namespace media {

ProbeResult Probe(const QByteArray &path)
{
    ProbeResult result;
    detail::SourceFile source;
    if (!source.Open(path, &result.error))
        return result;
    const AVCodecParameters *par = source.Audio()->codecpar;
    result.codec = detail::CodecOf(par->codec_id);
    result.sampleRate = par->sample_rate;
    result.channels = par->ch_layout.nb_channels;
    const AVStream *audio = source.Audio();
    if (source.Format()->duration > 0)
        result.durationMs = av_rescale(source.Format()->duration, 1000, AV_TIME_BASE);
    else if (audio->duration > 0)
        result.durationMs = av_rescale_q(audio->duration, audio->time_base, {1, 1000});

    const detail::TagValues tags = detail::ReadTags(source.Format(), audio);
    result.title = tags.title;
    result.artist = tags.artist;
    result.album = tags.album;
    result.albumArtist = tags.albumArtist;
    if (const std::optional<Loudness> stated =
            LoudnessFromReplayGain(tags.replayGain, tags.replayPeak, result.durationMs))
        result.statedLoudness = LoudnessText(*stated);

    detail::AudioDecoder decoder;
    detail::AvPtr<AVFrame> frame(av_frame_alloc());
    if (!frame || !decoder.Open(source, &result.error))
        return result;
    const int decoded = decoder.Next(frame.get(), &result.error);
    if (decoded == 0)
        result.error = QStringLiteral("в файле нет звука");
    if (decoded <= 0)
        return result;
    // The decoder knows better than the container header.
    result.sampleRate = frame->sample_rate;
    result.channels = frame->ch_layout.nb_channels;
    result.ok = true;
    return result;
}

} // namespace media
