// Filling the main window's list with 100,000 rows and painting it once, against ReadPlaylist
// over the same 100,000-entry playlist in the same run: showing a playlist must cost a small
// part of reading it. Two more modes serve run.sh, which compares whole processes: --empty
// shows and paints the empty window (its peak memory is the baseline), --open PLAYLIST opens
// the playlist as the Open command does and prints the milliseconds until its rows are shown.
#include "app/Form1.h"
#include "platform/widgets/Application.h"
#include "playlist/PlaylistReader.h"

#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 100000;
constexpr int kRounds = 5;
constexpr double kLimit = 0.2;

bool WriteAll(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// A player's playlist of 100,000 tracks with Cyrillic titles, one in ten of them missing.
bool Generate(const QByteArray &folder)
{
    const QByteArray music = folder + "/music";
    if (::mkdir(music.constData(), 0755) != 0)
        return false;
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(6, '0');
        const QByteArray artist = "Исполнитель " + QByteArray::number(i % 977);
        const QByteArray name = number + " - " + artist + " - Песня " + number + ".mp3";
        if (i % 10 != 9 && !WriteAll(music + '/' + name, {}))
            return false;
        playlist += "#EXTINF:" + QByteArray::number(120 + i % 300) + ',' + artist + " - Песня " +
                    number + "\r\nmusic/" + name + "\r\n";
    }
    return WriteAll(folder + "/bench.m3u", playlist);
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

double Ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// The window as a person sees it: shown, laid out and painted.
void ShowPainted(TForm1 &Form1)
{
    Form1.show();
    QCoreApplication::processEvents();
    Form1.M3FileList->repaint();
}

int OpenMode(const QByteArray &playlist)
{
    TForm1 Form1;
    ShowPainted(Form1);
    QElapsedTimer timer;
    timer.start();
    Form1.OpenPlaylist(playlist);
    Form1.M3FileList->repaint();
    const double ms = Ms(timer);
    if (Form1.M3FileList->model()->rowCount() != kEntries) {
        std::fprintf(stderr, "bench_window: %d rows shown\n",
                     Form1.M3FileList->model()->rowCount());
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--empty") {
        TForm1 Form1;
        ShowPainted(Form1);
        return 0;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--open")
        return OpenMode(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window EMPTY-FOLDER | --empty | --open PLAYLIST\n");
        return 2;
    }
    const QByteArray folder(argv[1]);
    if (!Generate(folder)) {
        std::perror("bench_window: generating the files");
        return 1;
    }
    TForm1 Form1;
    Form1.show();
    PaintCounter counter;
    Form1.M3FileList->viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();

    // Both sides alternate on a warm cache; the first round only warms up; the best counts.
    double readBest = 1e300, showBest = 1e300;
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const PlaylistReadResult playlist = ReadPlaylist(folder + "/bench.m3u");
        const double readMs = Ms(timer);
        if (playlist.Entries.size() != kEntries) {
            std::fprintf(stderr, "bench_window: read %lld entries\n",
                         static_cast<long long>(playlist.Entries.size()));
            return 1;
        }

        Form1.M3FileList->Items()->Clear();
        QCoreApplication::processEvents();
        const int paintsBefore = counter.paints;
        timer.restart();
        Form1.M3FileList->Items()->Clear(); // the steps of Open after the reading
        Form1.Panel3->setText(QStringLiteral("0"));
        Form1.ShowEntries(playlist.Entries);
        Form1.Panel1->setText(QString::number(Form1.M3FileList->Items()->Count()));
        Form1.M3FileList->repaint(); // lays out the rows and paints the visible ones, now
        const double showMs = Ms(timer);
        if (Form1.M3FileList->model()->rowCount() != kEntries || counter.paints == paintsBefore ||
            Form1.Panel3->text() != QStringLiteral("10000")) {
            std::fprintf(stderr,
                         "bench_window: the list was not filled and painted (%d rows, %d paints, "
                         "%s missing)\n",
                         Form1.M3FileList->model()->rowCount(), counter.paints - paintsBefore,
                         qPrintable(Form1.Panel3->text()));
            return 1;
        }
        if (round > 0) {
            readBest = std::min(readBest, readMs);
            showBest = std::min(showBest, showMs);
        }
    }
    const double ratio = showBest / readBest;
    std::printf("entries: %d, one in ten missing (best of %d rounds)\n", kEntries, kRounds);
    std::printf("ReadPlaylist:          %8.1f ms\n", readBest);
    std::printf("fill list + paint once: %7.1f ms\n", showBest);
    std::printf("fill + paint / ReadPlaylist: %.3f (limit %.1f)\n", ratio, kLimit);
    return ratio <= kLimit ? 0 : 1;
}
