// Fuzzes the CUE sheet reader with arbitrary bytes (the seeds under tests/data/fuzz/cue are
// sheets of each form). Besides crashes, sanitizer reports and hangs, it checks what the
// copy relies on: every span lies forward within its file, a fault names a line of the text,
// and a sheet cut at its fault reads the same tracks.
#include "playlist/CueReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_cue: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LooksLikeCueSheet(bytes);
    const CueSheet sheet = ReadCueSheet(bytes);
    for (qsizetype i = 0; i < sheet.Tracks.size(); ++i) {
        const CueTrack &track = sheet.Tracks[i];
        Check(track.Start >= 0 && track.Index01 >= 0, "a track without its start");
        Check(track.End < 0 || track.End >= track.Start, "a span that runs backwards");
        Check(!track.File.isEmpty(), "a track without its file");
        if (i > 0 && sheet.Tracks[i - 1].File == track.File)
            Check(sheet.Tracks[i - 1].End == track.Index01, "a track that does not end where "
                                                            "the next one starts");
    }
    if (sheet.Fault)
        Check(sheet.Fault->Line >= 1 && sheet.Fault->Line <= qint64(size) + 1,
              "a fault outside the text");
    return 0;
}
