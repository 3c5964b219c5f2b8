// Fuzzes ReadPlaylist with arbitrary file contents, in every format (the seeds under
// tests/data/fuzz hold M3U, PLS, XSPF, WPL and ASX, those under tests/data/fuzz/cue CUE sheets).
// Besides crashes, sanitizer reports and hangs, it checks the promises the copy step relies on: the
// copy list is exactly the present locations, each a regular file with no NUL inside, a file that
// is not opened is XML that is no playlist, and block boundaries never change what is read, nor
// where a damaged file's fault is.
#include "core/FileKind.h"
#include "playlist/CueReader.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistParser.h"
#include "playlist/PlaylistReader.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray folder;   // a small tree that relative paths in the inputs can name
QByteArray playlist; // the file each input is written to

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_playlist: %s\n", what);
        std::abort();
    }
}

void MakeTree()
{
    const char *tmp = std::getenv("TMPDIR");
    QByteArray pattern = QByteArray(tmp && *tmp ? tmp : "/tmp") + "/lh-fuzz-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "cannot make the temporary folder");
    folder = pattern;
    playlist = folder + "/p.m3u";
    for (const char *name : {"/a.mp3", "/b c.mp3", "/\xd0\x9f.mp3"})
        ::close(::open(QByteArray(folder + name).constData(), O_WRONLY | O_CREAT, 0644));
    ::mkdir(QByteArray(folder + "/sub").constData(), 0755);
    ::mkfifo(QByteArray(folder + "/fifo").constData(), 0644);
    ::symlink("a.mp3", QByteArray(folder + "/link").constData());
}

void WritePlaylist(const uint8_t *data, size_t size)
{
    const int fd = ::open(playlist.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "cannot write the playlist");
    Check(::write(fd, data, size) == ssize_t(size), "cannot write the playlist");
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    MakeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WritePlaylist(data, size);
    const PlaylistReadResult result = ReadPlaylist(playlist);
    Check(result.Opened ? result.Error.isEmpty() : result.Error == NotAPlaylistText(playlist),
          "a regular file did not open");

    QByteArray copyList;
    for (const PlaylistEntry &entry : result.Entries) {
        if (!entry.Present)
            continue;
        Check(!entry.Location.contains('\0'), "a present location holds a NUL");
        Check(IsRegularFile(entry.Location), "a present location is not a regular file");
        copyList.append(entry.Location).append('\0');
    }
    Check(result.CopyList() == copyList, "the copy list is not the present locations");

    const auto bytes = QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
    // A CUE sheet is read whole, by its own reader: a track per entry, the same fault.
    if (LooksLikeCueSheet(bytes)) {
        const CueSheet sheet = ReadCueSheet(bytes);
        Check(result.Opened, "a sheet did not open");
        Check(sheet.Tracks.size() == result.Entries.size(), "a sheet lost a track");
        Check((sheet.Fault ? DamagedPlaylistText(playlist, *sheet.Fault) : QString()) ==
                  result.Warning,
              "a sheet's fault is not its reader's");
        for (qsizetype i = 0; i < result.Entries.size(); ++i)
            Check(result.Entries.Track(i) != nullptr, "a sheet's entry is no track");
        return 0;
    }

    // The same bytes in blocks of a size taken from the input read the same.
    const qsizetype block = size == 0 ? 1 : 1 + data[0] % 97;
    PlaylistParser parser;
    for (qsizetype i = 0; i < bytes.size(); i += block)
        parser.Feed(bytes.sliced(i, std::min(block, bytes.size() - i)));
    const QList<ParsedEntry> parsed = parser.Finish();
    Check(parser.NotAPlaylist() == !result.Opened, "being a playlist depends on the block size");
    if (!result.Opened)
        return 0;
    const std::optional<ReadFault> fault = parser.Fault();
    Check((fault ? DamagedPlaylistText(playlist, *fault) : QString()) == result.Warning,
          "a fault depends on the block size");
    Check(parser.NonEmpty() == result.NonEmpty, "NonEmpty depends on the block size");
    Check(parsed.size() == result.Entries.size(), "the entry count depends on the block size");
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        Check(parsed[i].Title == result.Entries[i].Title, "a title depends on the block size");
        Check(parsed[i].Path == result.Entries[i].Path, "a path depends on the block size");
        Check(parsed[i].Duration == result.Entries[i].Duration,
              "a duration depends on the block size");
        Check(parsed[i].Path.size() <= LineSplitter::kMaxLineBytes, "a path over the limit");
        Check(parsed[i].Title.size() <= LineSplitter::kMaxLineBytes, "a title over the limit");
    }
    return 0;
}
