#pragma once
// The files that FFmpeg reads and writes, opened by us: FFmpeg only ever sees a descriptor
// behind a custom AVIOContext, never a name, so no name is taken for a protocol (`http:`,
// `concat:`, `pipe:`) and no demuxer opens a second file beside the first.
#include "media/AvPtr.h"
#include "media/FileIo.h"

#include <QByteArray>
#include <QString>

namespace media::detail {

// A source opened for reading and its demuxer, restricted to the container formats that hold
// music. The audio stream is checked for what it holds, not only that probing succeeded.
class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;
    ~SourceFile();

    // False with a Russian reason when the file cannot be read or holds no usable audio.
    bool Open(const QByteArray &path, QString *error);
    // True when the size, the times or the link count differ from those at the open.
    bool Changed() const;
    // The reason of the last failed read, for an error that FFmpeg reports as its own.
    int ReadErrno() const { return readErrno_; }

    AVFormatContext *Format() const { return format_; }
    AVStream *Audio() const { return format_->streams[audioIndex_]; }
    int AudioIndex() const { return audioIndex_; }

private:
    static int Read(void *opaque, uint8_t *buf, int size);
    static int64_t Seek(void *opaque, int64_t offset, int whence);

    int fd_ = -1;
    FileState opened_;
    int readErrno_ = 0;
    AVIOContext *io_ = nullptr;
    AVFormatContext *format_ = nullptr;
    int audioIndex_ = -1;
};

// An output file on a seekable descriptor, for the MP3 muxer to go back and fill in its Xing
// header at the end.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    bool Open(const QByteArray &path, QString *error);
    AVIOContext *Io() const { return io_; }
    // Flushes and closes; false with the reason when anything written was lost.
    bool Close(QString *error);
    int WriteErrno() const { return writeErrno_; }

private:
    static int Write(void *opaque, uint8_t *buf, int size);
    static int64_t Seek(void *opaque, int64_t offset, int whence);

    int fd_ = -1;
    int writeErrno_ = 0;
    AVIOContext *io_ = nullptr;
};

// FFmpeg's error code as a Russian reason, never its English text.
QString AvErrorText(int err);

} // namespace media::detail
