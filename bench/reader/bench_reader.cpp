// ReadPlaylist over a 100,000-entry extended M3U whose files all exist, against a bare loop of
// stat() calls over the same paths in the same run: the reader's own work on top of the one
// existence query per entry that it cannot avoid.
#include "playlist/PlaylistReader.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 7;
constexpr double kLimit = 1.5;

bool WriteAll(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// The files and the playlist naming them, as a player would write it.
bool Generate(const QByteArray &folder, QByteArrayList &paths)
{
    const QByteArray music = folder + "/music";
    if (::mkdir(music.constData(), 0755) != 0)
        return false;
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(6, '0');
        const QByteArray path = music + "/" + number + " - Artist " + QByteArray::number(i % 977) +
                                " - Track title " + number + ".mp3";
        if (!WriteAll(path, {}))
            return false;
        paths.append(path);
        playlist += "#EXTINF:" + QByteArray::number(120 + i % 300) + ",Artist " +
                    QByteArray::number(i % 977) + " - Track title " + number + "\r\n" + path +
                    "\r\n";
    }
    return WriteAll(folder + "/bench.m3u", playlist);
}

double StatLoopMs(const QByteArrayList &paths, int &present)
{
    QElapsedTimer timer;
    timer.start();
    present = 0;
    struct stat st;
    for (const QByteArray &path : paths)
        present += ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
    return double(timer.nsecsElapsed()) / 1e6;
}

double ReadMs(const QByteArray &playlist, qsizetype &present)
{
    QElapsedTimer timer;
    timer.start();
    const PlaylistReadResult result = ReadPlaylist(playlist);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    present = result.Entries.size() - result.Entries.MissingCount();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_reader EMPTY-FOLDER\n");
        return 2;
    }
    const QByteArray folder(argv[1]);
    QByteArrayList paths;
    if (!Generate(folder, paths)) {
        std::perror("bench_reader: generating the files");
        return 1;
    }
    // Both sides run alternately on a warm cache; the best round of each counts.
    double statBest = 1e300, readBest = 1e300;
    for (int round = 0; round <= kRounds; ++round) {
        int statPresent = 0;
        qsizetype readPresent = 0;
        const double statMs = StatLoopMs(paths, statPresent);
        const double readMs = ReadMs(folder + "/bench.m3u", readPresent);
        if (statPresent != kEntries || readPresent != kEntries) {
            std::fprintf(stderr, "bench_reader: %d / %lld of %d files found\n", statPresent,
                         static_cast<long long>(readPresent), kEntries);
            return 1;
        }
        if (round > 0) { // the first round only warms the caches
            statBest = std::min(statBest, statMs);
            readBest = std::min(readBest, readMs);
        }
    }
    const double ratio = readBest / statBest;
    std::printf("entries: %d (best of %d rounds)\n", kEntries, kRounds);
    std::printf("stat loop:    %8.1f ms\n", statBest);
    std::printf("ReadPlaylist: %8.1f ms\n", readBest);
    std::printf("ReadPlaylist / stat loop: %.2f (limit %.1f)\n", ratio, kLimit);
    return ratio <= kLimit ? 0 : 1;
}
