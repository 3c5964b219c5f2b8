// bench_convert OUT SOURCE...: converts every source to MP3 into OUT through the copy engine and
// the converter pool (V2, ID3v2.3 and ID3v1, as --convert=all gives), and prints the seconds
// it took. run.sh times it against the ffmpeg program converting the same files in turn.
#include "convert/ConvertPlan.h"
#include "convert/ConverterPool.h"
#include "engine/CopyEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_convert OUT SOURCE...\n");
        return 64;
    }
    QList<QByteArray> sources;
    for (int i = 2; i < argc; ++i)
        sources << QByteArray(argv[i]);
    QElapsedTimer timer;
    timer.start();
    convert::ConvertChoice choice;
    choice.when = convert::When::All;
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    options.preStart = PreStartPolicy::AcceptAll;
    const auto pool =
        convert::UsePlan(convert::PlanConversion(sources, {}, choice), choice, {}, options);
    CopyObserver quiet;
    const CopyReport report = CopyFiles(sources, QByteArray(argv[1]), quiet, options);
    if (report.result != CopyResult::Ok) {
        std::fprintf(stderr, "copy failed (%d): %s\n", int(report.result),
                     qPrintable(report.error));
        return 1;
    }
    std::printf("%.3f %d\n", timer.elapsed() / 1000.0, pool->Threads());
    return 0;
}
