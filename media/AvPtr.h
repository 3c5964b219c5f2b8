#pragma once
// Owning pointers for FFmpeg's objects, so that every early return frees what was made.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <memory>

namespace media::detail {

struct AvDeleter {
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
    void operator()(AVFrame *p) const { av_frame_free(&p); }
    void operator()(AVPacket *p) const { av_packet_free(&p); }
    void operator()(SwrContext *p) const { swr_free(&p); }
    void operator()(AVAudioFifo *p) const { av_audio_fifo_free(p); }
    void operator()(SwsContext *p) const { sws_freeContext(p); }
};
template <class T> using AvPtr = std::unique_ptr<T, AvDeleter>;

} // namespace media::detail
