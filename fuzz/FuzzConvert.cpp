// Fuzzes Probe and ConvertToMp3 with arbitrary file contents (the seeds under
// tests/data/fuzz/convert hold tiny FLAC, Vorbis, Opus, MP3, MP4 and WAV files, one with a
// cover). Besides crashes, sanitizer reports, leaks and hangs, it checks that every answer is a
// value: a reason whenever something failed, and a conversion that is done is a whole MP3 with
// both tags.
#include "media/Convert.h"

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray folder;

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_convert: %s\n", what);
        std::abort();
    }
}

// The name's extension is a hint to FFmpeg's probe; the input's size picks one, so that the
// bytes stay the file's own.
QByteArray InputName(size_t size)
{
    static const char *const kExtensions[] = {".flac", ".mp3", ".ogg",  ".m4a",
                                              ".wav",  ".wma", ".opus", ""};
    return folder + "/in" + kExtensions[size % (sizeof kExtensions / sizeof *kExtensions)];
}

void Write(const QByteArray &path, const uint8_t *data, size_t size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "cannot write the input");
    Check(::write(fd, data, size) == ssize_t(size), "cannot write the input");
    ::close(fd);
}

QByteArray ReadAll(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    char buffer[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    QByteArray pattern = QByteArray(tmp && *tmp ? tmp : "/tmp") + "/lh-fuzz-convert-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "cannot make the temporary folder");
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = InputName(size);
    const QByteArray output = folder + "/out.mp3";
    Write(input, data, size);

    const media::ProbeResult probed = media::Probe(input);
    Check(probed.ok == probed.error.isEmpty(), "a probe without a reason, or a reason when ok");
    Check(!probed.ok || (probed.sampleRate > 0 && probed.channels > 0), "ok without audio");

    // A small budget of work per input; a long stream is cancelled, not waited for.
    const auto start = std::chrono::steady_clock::now();
    const media::ConvertResult converted =
        media::ConvertToMp3(input, output, {}, QStringLiteral("fuzz"), [&](qint64) {
            return std::chrono::steady_clock::now() - start < std::chrono::seconds(1);
        });
    switch (converted.status) {
    case media::ConvertResult::Done: {
        Check(converted.error.isEmpty(), "done with a reason");
        const QByteArray mp3 = ReadAll(output);
        Check(mp3.startsWith("ID3\x03"), "done without an ID3v2.3 tag");
        Check(mp3.size() > 128 && mp3.right(128).startsWith("TAG"), "done without an ID3v1 tag");
        Check(mp3.size() < 16 * 1024 * 1024, "an output far larger than any input");
        break;
    }
    case media::ConvertResult::Failed:
        Check(!converted.error.isEmpty(), "failed without a reason");
        break;
    case media::ConvertResult::Cancelled: break;
    }
    ::unlink(output.constData());
    return 0;
}
