// A track of a lossless image as a FLAC of exactly its samples: the decoder's integer samples,
// packed as they are, into FFmpeg's FLAC encoder and muxer (which fills in the stream's length
// and MD5 at the end, on the seekable output), with Vorbis comments and the front cover.
#include "core/ErrorText.h"
#include "media/Io.h"
#include "media/SpanDecoder.h"
#include "media/Tags.h"
#include "media/TrackConvert.h"

#include <chrono>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

// ReplayGain 2's reference, which players bring a track to.
constexpr double kReplayGainReference = -18;

// The bits a sample of the stream holds; 0 when the stream does not say.
int SampleBits(const AVCodecParameters *par)
{
    // bits_per_raw_sample is preferred, with bits_per_coded_sample as the fallback. A 24-bit
    // source decoded into 32-bit samples reports 24 here.
    return par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
}

// The packed format FLAC takes for the decoder's `format`: S16, or S32 for up to 24 bits
// (FFmpeg hands those left-aligned in 32, as its FLAC encoder takes them).
AVSampleFormat FlacFormat(int format, int bits)
{
    // Planar decoder formats map to their packed forms. S16 is always accepted. S32 is accepted
    // only for 17–24 bits, so a true 32-bit integer or a float stream yields NONE.
    const AVSampleFormat packed = av_get_packed_sample_fmt(AVSampleFormat(format));
    if (packed == AV_SAMPLE_FMT_S16)
        return packed;
    if (packed == AV_SAMPLE_FMT_S32 && bits > 16 && bits <= 24)
        return packed;
    return AV_SAMPLE_FMT_NONE;
}

ConvertResult Failed(const QString &error)
{
    ConvertResult result;
    result.error = error;
    return result;
}

// Two decimals and a unit: -6.5 becomes "-6.50 dB".
QByteArray GainText(double db)
{
    return QByteArray::number(db, 'f', 2) + " dB";
}

// Use order: Open, then Add for each decoded frame, then Finish. The FIFO reblocks frames of any
// size into blocks of the encoder's frame_size. Encoded packets go to the muxer as stream 0 and
// the cover as stream 1.
class FlacWriter {
public:
    FlacWriter() = default;
    FlacWriter(const FlacWriter &) = delete;
    FlacWriter &operator=(const FlacWriter &) = delete;
    ~FlacWriter() { avformat_free_context(muxer_); }

    bool Open(const AVFrame *first, int bits, detail::OutputFile &output,
              const detail::TagValues &tags, const QList<QPair<QByteArray, QByteArray>> &extra,
              QString *error);
    // The frame's samples, packed, queued; every full block encoded.
    bool Add(const AVFrame *frame, QString *error);
    bool Finish(QString *error);

private:
    bool Encode(bool drain, QString *error);
    bool WriteCover(const QByteArray &jpeg, QString *error);
    bool WriteError(int err, QString *error) const;

    // Used only by WriteError, which reads the write errno the output recorded.
    detail::OutputFile *output_ = nullptr;
    detail::AvPtr<AVCodecContext> encoder_;
    AVFormatContext *muxer_ = nullptr;
    detail::AvPtr<AVAudioFifo> fifo_;
    detail::AvPtr<AVFrame> frame_;
    detail::AvPtr<AVPacket> packet_;
    // Scratch buffer reused by every Add to interleave planar frames.
    std::vector<uint8_t> packed_;
    // Samples sent to the encoder so far, in the encoder's time base of 1/sample rate.
    int64_t pts_ = 0;
};

// Rate, channel count and sample format come from the first decoded frame; Add rejects later
// frames that differ.
bool FlacWriter::Open(const AVFrame *first, int bits, detail::OutputFile &output,
                      const detail::TagValues &tags,
                      const QList<QPair<QByteArray, QByteArray>> &extra, QString *error)
{
    output_ = &output;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (!codec) {
        *error = QStringLiteral("нет кодировщика FLAC");
        return false;
    }
    encoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!encoder_ || !frame_ || !packet_) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    AVCodecContext *e = encoder_.get();
    const int channels = first->ch_layout.nb_channels;
    e->sample_rate = first->sample_rate;
    e->time_base = {1, first->sample_rate};
    e->sample_fmt = FlacFormat(first->format, bits);
    // FlacFormat admits S32 only for 17–24 bits, so an S32 stream is always declared as 24-bit.
    e->bits_per_raw_sample = e->sample_fmt == AV_SAMPLE_FMT_S16 ? 16 : 24;
    // The layout is the default one for the channel count; the source's own layout is not carried
    // over.
    av_channel_layout_default(&e->ch_layout, channels);
    if (avcodec_open2(e, codec, nullptr) < 0) {
        *error = QStringLiteral("не удалось запустить кодировщик FLAC");
        return false;
    }
    // The FIFO starts with room for one encoder block; av_audio_fifo_write grows it as needed.
    fifo_.reset(av_audio_fifo_alloc(e->sample_fmt, channels, e->frame_size));
    if (!fifo_ || avformat_alloc_output_context2(&muxer_, av_guess_format("flac", nullptr, nullptr),
                                                 nullptr, nullptr) < 0) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    // The muxer writes through the output's I/O context; the trailer's rewrite of STREAMINFO needs
    // it to be seekable.
    muxer_->pb = output.Io();
    // No «encoder» comment of FFmpeg's own.
    muxer_->flags |= AVFMT_FLAG_BITEXACT;
    // Created first, so it is stream 0, the index Encode gives every audio packet.
    AVStream *stream = avformat_new_stream(muxer_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, e) < 0) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    stream->time_base = e->time_base;
    // Empty values are left out, and values are stored as UTF-8.
    const auto set = [this](const char *key, const QString &value) {
        if (!value.isEmpty())
            av_dict_set(&muxer_->metadata, key, value.toUtf8().constData(), 0);
    };
    set("TITLE", tags.title);
    set("ARTIST", tags.artist);
    set("ALBUM", tags.album);
    set("ALBUMARTIST", tags.albumArtist);
    set("GENRE", tags.genre);
    // Zero means unknown, and the field is not written.
    if (tags.track > 0)
        set("TRACKNUMBER", QString::number(tags.track));
    if (tags.trackTotal > 0)
        set("TRACKTOTAL", QString::number(tags.trackTotal));
    if (tags.year > 0)
        set("DATE", QString::number(tags.year));
    // The extra pairs (the ReplayGain tags) come last; av_dict_set with flags 0 replaces an
    // earlier entry of the same key.
    for (const auto &[key, value] : extra)
        av_dict_set(&muxer_->metadata, key.constData(), value.constData(), 0);
    AVStream *picture = nullptr;
    if (!tags.coverJpeg.isEmpty()) {
        // The second stream, index 1, which WriteCover's packet uses.
        picture = avformat_new_stream(muxer_, nullptr);
        if (!picture) {
            *error = SystemErrorText(ENOMEM);
            return false;
        }
        picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        picture->codecpar->codec_id = AV_CODEC_ID_MJPEG;
        picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
        // FFmpeg's FLAC muxer takes the picture type from this comment.
        av_dict_set(&picture->metadata, "comment", "Cover (front)", 0);
    }
    const int written = avformat_write_header(muxer_, nullptr);
    if (written < 0)
        return WriteError(written, error);
    // The cover goes in right after the header, before any audio packet.
    return !picture || WriteCover(tags.coverJpeg, error);
}

// The muxer holds the audio back until it has the picture, which goes first.
bool FlacWriter::WriteCover(const QByteArray &jpeg, QString *error)
{
    // packet_ is shared with Encode and is unreferenced after every write, so it is empty here.
    if (av_new_packet(packet_.get(), int(jpeg.size())) < 0) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    memcpy(packet_->data, jpeg.constData(), size_t(jpeg.size()));
    packet_->stream_index = 1;
    packet_->flags |= AV_PKT_FLAG_KEY;
    const int r = av_write_frame(muxer_, packet_.get());
    av_packet_unref(packet_.get());
    // WriteError always returns false after filling in the error.
    return r >= 0 || WriteError(r, error);
}

bool FlacWriter::Add(const AVFrame *frame, QString *error)
{
    const auto format = AVSampleFormat(frame->format);
    const int channels = encoder_->ch_layout.nb_channels;
    const int bytes = av_get_bytes_per_sample(encoder_->sample_fmt);
    // Every frame must match the encoder's packed format, channel count and rate; a change within
    // the image fails the track.
    if (av_get_packed_sample_fmt(format) != encoder_->sample_fmt ||
        frame->ch_layout.nb_channels != channels || frame->sample_rate != encoder_->sample_rate) {
        *error = QStringLiteral("формат звука меняется внутри образа");
        return false;
    }
    // A packed frame already has all channels interleaved in plane 0.
    void *data[1] = {frame->extended_data[0]};
    if (av_sample_fmt_is_planar(format)) {
        // For example, a stereo S16P frame of 4608 samples needs 4608 * 2 * 2 = 18432 bytes.
        // Sample i of channel c goes to byte (i * channels + c) * bytes.
        packed_.resize(size_t(frame->nb_samples) * size_t(channels) * size_t(bytes));
        for (int c = 0; c < channels; ++c) {
            const uint8_t *from = frame->extended_data[c];
            uint8_t *to = packed_.data() + size_t(c) * size_t(bytes);
            for (int i = 0; i < frame->nb_samples; ++i)
                memcpy(to + size_t(i) * size_t(channels) * size_t(bytes),
                       from + size_t(i) * size_t(bytes), size_t(bytes));
        }
        data[0] = packed_.data();
    }
    // A short count means the FIFO could not grow.
    if (av_audio_fifo_write(fifo_.get(), data, frame->nb_samples) < frame->nb_samples) {
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    // Only whole blocks are encoded here; a remainder waits in the FIFO for the next frame or for
    // Finish.
    while (av_audio_fifo_size(fifo_.get()) >= encoder_->frame_size) {
        if (!Encode(false, error))
            return false;
    }
    return true;
}

bool FlacWriter::Finish(QString *error)
{
    // The encoder takes a short last block.
    if (av_audio_fifo_size(fifo_.get()) > 0 && !Encode(false, error))
        return false;
    // The null frame sent by drain flushes the encoder's remaining packets.
    if (!Encode(true, error))
        return false;
    // The trailer completes the file, rewriting the STREAMINFO at its start.
    const int written = av_write_trailer(muxer_);
    return written >= 0 || WriteError(written, error);
}

// With drain false, it reads one block from the FIFO and sends it. With drain true, it sends a
// null frame. Either way it writes every packet the encoder then returns.
bool FlacWriter::Encode(bool drain, QString *error)
{
    AVFrame *frame = nullptr;
    if (!drain) {
        frame = frame_.get();
        av_frame_unref(frame);
        // Either a full block or the shorter rest that Finish sends.
        frame->nb_samples = std::min(av_audio_fifo_size(fifo_.get()), encoder_->frame_size);
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0 ||
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void **>(frame->data),
                               frame->nb_samples) < frame->nb_samples) {
            *error = SystemErrorText(ENOMEM);
            return false;
        }
        // Timestamps count samples, so a block of 4608 samples advances pts_ by 4608.
        frame->pts = pts_;
        pts_ += frame->nb_samples;
    }
    int r = avcodec_send_frame(encoder_.get(), frame);
    if (frame)
        av_frame_unref(frame);
    if (r < 0) {
        *error = QStringLiteral("ошибка кодировщика FLAC");
        return false;
    }
    AVStream *stream = muxer_->streams[0];
    while ((r = avcodec_receive_packet(encoder_.get(), packet_.get())) == 0) {
        // avformat_write_header may change the stream's time base, so packet times are rescaled
        // from the encoder's.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream->time_base);
        packet_->stream_index = 0;
        r = av_write_frame(muxer_, packet_.get());
        av_packet_unref(packet_.get());
        if (r < 0)
            return WriteError(r, error);
    }
    // EAGAIN (needs more input) and EOF (after a drain) are the normal ends of the loop.
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
        *error = QStringLiteral("ошибка кодировщика FLAC");
        return false;
    }
    // The last packet carries the STREAMINFO with the length and MD5, which the muxer's
    // trailer writes over the first.
    return true;
}

// The output's own recorded errno is preferred. Otherwise a negative AVERROR in the errno range is
// turned back into errno: AVERROR(ENOSPC), which is -ENOSPC, gives ENOSPC and «на диске нет
// места». Anything else becomes EIO.
bool FlacWriter::WriteError(int err, QString *error) const
{
    *error = SystemErrorText(output_->WriteErrno()    ? output_->WriteErrno()
                             : err < 0 && err > -4096 ? -err
                                                      : EIO);
    return false;
}

} // namespace

// Opens the image only to look at its stream parameters; an image that cannot be opened gives
// false.
bool FlacHoldsImage(const QByteArray &image)
{
    detail::SourceFile source;
    QString error;
    if (!source.Open(image, &error))
        return false;
    const AVCodecParameters *par = source.Audio()->codecpar;
    const AVCodecDescriptor *codec = avcodec_descriptor_get(par->codec_id);
    // The codec must be flagged lossless (an MP3 image is refused) and its sample format must fit
    // FlacFormat.
    return codec && (codec->props & AV_CODEC_PROP_LOSSLESS) &&
           FlacFormat(par->format, SampleBits(par)) != AV_SAMPLE_FMT_NONE;
}

ConvertResult ConvertTrackToFlac(const QByteArray &image, const ImageTrack &track,
                                 const QByteArray &outPath, const ConvertOptions &options,
                                 const std::function<bool(qint64 msDone)> &progress,
                                 const FileGain &gain)
{
    ConvertResult result;
    detail::SourceFile input;
    if (!input.Open(image, &result.error))
        return result;
    // Read from the stream parameters; the decoded frames' format is checked separately below.
    const int bits = SampleBits(input.Audio()->codecpar);
    const detail::ImageSpan span{track.startCd, track.endCd};
    detail::SpanDecoder decoder(&span);
    detail::AvPtr<AVFrame> frame(av_frame_alloc());
    if (!frame)
        return Failed(SystemErrorText(ENOMEM));
    if (!decoder.Open(input, &result.error))
        return result;
    // The first frame is decoded before the writer exists, because Open takes rate, channels and
    // format from it. A value of 0 means no audio, and a negative value means the decoder already
    // set the error.
    int got = decoder.Next(frame.get(), &result.error);
    if (got == 0)
        result.error = QStringLiteral("в файле нет звука");
    if (got <= 0)
        return result;
    // The decoded format can differ from what FlacHoldsImage saw, so it is checked again here.
    if (FlacFormat(frame->format, bits) == AV_SAMPLE_FMT_NONE)
        return Failed(QStringLiteral("образ не сжат без потерь"));

    // Leveled, the samples stay as they are and the tags state the gain, to ReplayGain's
    // reference: the track's own (measured first, the tags going before the audio), and by
    // album the album's as the copy found it.
    QList<QPair<QByteArray, QByteArray>> gains;
    if (options.level != Level::Off) {
        const auto keepGoing = [&progress] { return !progress || progress(0); };
        QString why;
        const std::optional<Loudness> own =
            MeasureLoudness(image, keepGoing, &why, track.startCd, track.endCd);
        // No measure with an empty reason means the callback cancelled the measuring.
        if (!own && why.isEmpty()) {
            result.status = ConvertResult::Cancelled;
            return result;
        }
        if (own) {
            // The track gain is taken against the -18 reference, and the peak is converted to a
            // linear amplitude: peakDb -0.5 gives 10^(-0.025) ≈ 0.944061.
            gains.append({"REPLAYGAIN_TRACK_GAIN",
                          GainText(LevelGain({*own}, kReplayGainReference).gainDb)});
            gains.append({"REPLAYGAIN_TRACK_PEAK",
                          QByteArray::number(std::pow(10.0, own->peakDb / 20), 'f', 6)});
        }
        // The album gain was computed for options.loudness and is shifted to the reference. A gain
        // of -4 for a target of -14 gives -4 + (-18) - (-14) = -8.00 dB.
        if (options.level == Level::Album)
            gains.append({"REPLAYGAIN_ALBUM_GAIN",
                          GainText(gain.gainDb + kReplayGainReference - options.loudness)});
        result.measured = own;
    }
    // The tags are built after measuring, so the gain tags can go into the header ahead of the
    // audio.
    const detail::TagValues tags = detail::TrackTags(track, input, image, options.covers);
    detail::OutputFile output;
    if (!output.Open(outPath, &result.error))
        return result;
    FlacWriter writer;
    if (!writer.Open(frame.get(), bits, output, tags, gains, &result.error))
        return result;
    qint64 samples = 0;
    const int rate = frame->sample_rate;
    auto reported = Clock::now();
    while (got > 0) {
        samples += frame->nb_samples;
        if (!writer.Add(frame.get(), &result.error))
            return result;
        av_frame_unref(frame.get());
        // Progress is reported at most every 100 ms, and a false return cancels the track.
        if (progress && Clock::now() - reported >= std::chrono::milliseconds(100)) {
            reported = Clock::now();
            // Milliseconds come from the sample count: 441000 samples at 44100 Hz give 10000.
            if (!progress(samples * 1000 / rate)) {
                result.status = ConvertResult::Cancelled;
                return result;
            }
        }
        got = decoder.Next(frame.get(), &result.error);
    }
    // Short-circuited: the first step to fail leaves its error in result.error.
    if (got < 0 || !writer.Finish(&result.error) || !output.Close(&result.error))
        return result;
    if (input.Changed())
        return Failed(QStringLiteral("файл изменился во время преобразования"));
    // The duration comes from the samples actually written, in whole ms rounded down.
    result.durationMs = samples * 1000 / rate;
    result.status = ConvertResult::Done;
    return result;
}

} // namespace media
