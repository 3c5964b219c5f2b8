/*
 * Gives FFmpeg files through custom AVIOContexts over our own descriptors. SourceFile::Open opens
 * and checks the source, then wires Read and Seek into a demuxer limited to a whitelist of audio
 * containers that may not open further files. It then probes the streams, picks the best audio
 * stream, checks it and discards the rest. OutputFile wraps a write descriptor the same way, and
 * Close flushes before closing. The callbacks store errno so a disk error is reported as its
 * system reason rather than as a damaged file, and AvErrorText maps FFmpeg codes to Russian
 * reasons.
 */
#include "media/Io.h"

#include "media/Limits.h"
#include "core/ErrorText.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/dict.h>
}

namespace media::detail {

namespace {

// The AVIO buffer is av_malloc'd; once in a context it is freed through io_->buffer, since FFmpeg
// may replace it.
constexpr int kBufferSize = 64 * 1024;

// The containers music comes in. Anything else a probe may find (pictures, playlists, text,
// network manifests, device grabbers) is not a music file here.
constexpr const char *kAudioFormats =
    "mp3,flac,ogg,mov,asf,wav,w64,aiff,aac,loas,matroska,ape,wv,mpc,mpc8,tta,ac3,eac3,dts,"
    "dtshd,truehd,mlp,amr,au,caf,dsf,tak,shn,xwma,avi,rm,voc";

// A demuxer that asks for a second file (a reference in an MP4, a list of segments) gets none.
int RefuseOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    // Every request to open another file fails with EPERM.
    return AVERROR(EPERM);
}

// FFmpeg's English messages are for nobody here; the reasons come back as values.
void QuietFfmpeg()
{
    static std::once_flag once;
    // Runs once per process; setting the environment variable checked here keeps FFmpeg's default
    // logging.
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("LISTHAULER_FFMPEG_LOG"))
            av_log_set_level(AV_LOG_QUIET);
    });
}

// Only the extension goes to the probe, as a hint for formats without a signature.
QByteArray ProbeName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    // "/m/a.flac": slash 2, dot 5, 9-5=4, giving "source.flac"; a dot before the last slash or an
    // extension over five letters gives plain "source".
    if (dot <= slash || path.size() - dot > 6)
        return "source";
    return "source" + path.mid(dot);
}

int64_t SeekFd(int fd, int64_t offset, int whence)
{
    // AVSEEK_SIZE asks for the size, answered from fstat without moving the position.
    if (whence & AVSEEK_SIZE) {
        FileState state;
        return StateOf(fd, &state) ? int64_t(state.size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a hint bit, not a whence value, so it is cleared before lseek.
    const qint64 at = SeekIn(fd, qint64(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace

QString AvErrorText(int err)
{
    if (err == AVERROR_INVALIDDATA)
        return QStringLiteral("файл повреждён");
    if (err == AVERROR_EOF)
        return QStringLiteral("файл обрезан");
    if (err == AVERROR(ENOMEM))
        return SystemErrorText(ENOMEM);
    if (err == AVERROR_DECODER_NOT_FOUND || err == AVERROR_PATCHWELCOME)
        return QStringLiteral("неизвестный кодек");
    // AVERROR(e) is -e, so small negatives are errno values, e.g. -2 becomes SystemErrorText(2).
    if (err < 0 && err > -4096) // AVERROR(errno)
        return SystemErrorText(-err);
    return QStringLiteral("ошибка преобразования");
}

SourceFile::~SourceFile()
{
    // The demuxer is closed before its AVIO context; both calls accept null.
    avformat_close_input(&format_);
    if (io_)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (fd_ >= 0)
        CloseFile(fd_);
}

bool SourceFile::Open(const QByteArray &path, QString *error)
{
    QuietFfmpeg();
    // An embedded NUL would silently shorten the path at the C call.
    if (path.contains('\0')) {
        *error = SystemErrorText(EINVAL);
        return false;
    }
    fd_ = OpenForReading(path);
    // opened_ is the snapshot Changed compares against later.
    if (fd_ < 0 || !StateOf(fd_, &opened_)) {
        *error = SystemErrorText(errno);
        return false;
    }
    if (!opened_.regular) {
        *error = QStringLiteral("это не обычный файл");
        return false;
    }
    if (opened_.size == 0) {
        *error = QStringLiteral("файл пуст");
        return false;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    io_ =
        buffer ? avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek) : nullptr;
    format_ = io_ ? avformat_alloc_context() : nullptr;
    if (!format_) {
        // Once io_ exists it owns the buffer and the destructor frees both; only an unadopted
        // buffer is freed here.
        if (!io_)
            av_free(buffer);
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    format_->pb = io_;
    format_->io_open = &RefuseOpen;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kAudioFormats, 0);
    const int opened =
        avformat_open_input(&format_, ProbeName(path).constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) { // format_ is freed and null
        *error = readErrno_ ? SystemErrorText(readErrno_) : QStringLiteral("это не звуковой файл");
        return false;
    }

    // Stream analysis may decode a cover; the same bound on its size as when we decode it.
    const unsigned streams = format_->nb_streams;
    // One null dictionary per stream, never a zero-length array.
    std::unique_ptr<AVDictionary *[]> perStream(new AVDictionary *[streams ? streams : 1]());
    for (unsigned i = 0; i < streams; ++i)
        av_dict_set_int(&perStream[i], "max_pixels", kMaxCoverPixels, 0);
    const int found = avformat_find_stream_info(format_, perStream.get());
    for (unsigned i = 0; i < streams; ++i)
        av_dict_free(&perStream[i]);
    if (found < 0) {
        *error = readErrno_ ? SystemErrorText(readErrno_) : QStringLiteral("файл повреждён");
        return false;
    }
    // Negative when no audio stream exists.
    audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioIndex_ < 0) {
        *error = QStringLiteral("это не звуковой файл");
        return false;
    }
    // A probe that trusted the name alone leaves a stream without channels or a rate.
    const AVCodecParameters *par = Audio()->codecpar;
    if (par->ch_layout.nb_channels <= 0 || par->sample_rate <= 0) {
        *error = QStringLiteral("это не звуковой файл");
        return false;
    }
    // Bounds from Limits.h.
    if (par->ch_layout.nb_channels > kMaxChannels || par->sample_rate > kMaxSampleRate) {
        *error = QStringLiteral("файл повреждён");
        return false;
    }
    if (par->codec_id == AV_CODEC_ID_NONE || !avcodec_find_decoder(par->codec_id)) {
        *error = QStringLiteral("неизвестный кодек");
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        // Discarded streams' packets are dropped by the demuxer instead of being handed on.
        if (int(i) != audioIndex_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    }
    return true;
}

bool SourceFile::Changed() const
{
    FileState now;
    // A failed fstat also counts as changed.
    return !StateOf(fd_, &now) || now != opened_;
}

int SourceFile::Read(void *opaque, uint8_t *buf, int size)
{
    auto *self = static_cast<SourceFile *>(opaque);
    const qint64 n = ReadFrom(self->fd_, buf, size);
    if (n > 0)
        return int(n);
    // Zero bytes means end of file, which FFmpeg wants as AVERROR_EOF.
    if (n == 0)
        return AVERROR_EOF;
    // Kept for the error text in Open and for ReadErrno.
    self->readErrno_ = errno;
    return AVERROR(errno);
}

int64_t SourceFile::Seek(void *opaque, int64_t offset, int whence)
{
    return SeekFd(static_cast<SourceFile *>(opaque)->fd_, offset, whence);
}

OutputFile::~OutputFile()
{
    if (io_)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (fd_ >= 0)
        CloseFile(fd_);
}

bool OutputFile::Open(const QByteArray &path, QString *error)
{
    if (path.contains('\0')) {
        *error = SystemErrorText(EINVAL);
        return false;
    }
    fd_ = OpenForWriting(path);
    if (fd_ < 0) {
        *error = SystemErrorText(errno);
        return false;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    io_ =
        buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Write, &Seek) : nullptr;
    if (!io_) {
        av_free(buffer);
        *error = SystemErrorText(ENOMEM);
        return false;
    }
    return true;
}

bool OutputFile::Close(QString *error)
{
    // Pushes buffered bytes through Write before the descriptor closes.
    avio_flush(io_);
    const int fd = fd_;
    // Cleared first so the destructor does not close the descriptor again.
    fd_ = -1;
    const bool closed = CloseFile(fd);
    if (!closed && !writeErrno_)
        writeErrno_ = errno;
    // The reason chosen is the first write error, else the close error, else EIO when the context
    // recorded an error.
    if (writeErrno_ || io_->error < 0) {
        *error = SystemErrorText(writeErrno_ ? writeErrno_ : EIO);
        return false;
    }
    return true;
}

int OutputFile::Write(void *opaque, uint8_t *buf, int size)
{
    auto *self = static_cast<OutputFile *>(opaque);
    int done = 0;
    // Loops over partial writes; a zero-byte write is taken as ENOSPC so the loop cannot spin.
    while (done < size) {
        const qint64 n = WriteTo(self->fd_, buf + done, size - done);
        if (n <= 0) {
            self->writeErrno_ = n < 0 ? errno : ENOSPC;
            return AVERROR(self->writeErrno_);
        }
        done += int(n);
    }
    return size;
}

int64_t OutputFile::Seek(void *opaque, int64_t offset, int whence)
{
    return SeekFd(static_cast<OutputFile *>(opaque)->fd_, offset, whence);
}

} // namespace media::detail
