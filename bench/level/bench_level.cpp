// bench_level OUT off|track|album SOURCE...: copies the sources into OUT with --convert=all as
// the console does (the folder's plan and record, the converter pool, the leveler), and prints
// the seconds it took, the audio frames measured for leveling and the files written. run.sh
// times the leveled conversion against the same conversion without it, and runs it again to
// show that a re-run with the same settings measures nothing.
#include "convert/EntryConversion.h"
#include "media/Loudness.h"
#include "engine/CopyEngine.h"
#include "update/FolderPlan.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::optional<media::Level> level = argc >= 4 ? media::LevelFromName(argv[2]) : std::nullopt;
    if (!level) {
        std::fprintf(stderr, "usage: bench_level OUT off|track|album SOURCE...\n");
        return 64;
    }
    QList<PlaylistEntry> list;
    for (int i = 3; i < argc; ++i) {
        PlaylistEntry e;
        e.Path = e.Location = QByteArray(argv[i]);
        e.Title = e.Path.mid(e.Path.lastIndexOf('/') + 1);
        e.Present = true;
        list.append(e);
    }
    const PlaylistEntries entries = PlaylistEntries::FromList(list);
    QElapsedTimer timer;
    timer.start();
    convert::ConvertChoice choice;
    choice.when = convert::When::All;
    choice.media.level = *level;
    const QByteArray folder(argv[1]);
    FolderPlanRequest request{
        entries, folder + "/../bench.m3u", {}, false, false, folder, {}, {}, {}, {}, {}, {}, {},
        {}, {}};
    const convert::EntryConversion conversion = convert::PlanEntries(entries, choice);
    convert::NameConversions(conversion, choice, request);
    const FolderPlan plan(request, SurveyFolder(request));
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    options.preStart = PreStartPolicy::AcceptAll;
    options = plan.Options(options);
    convert::UseConversion(conversion, plan, entries, choice, options);
    CopyObserver quiet;
    const CopyReport report = CopyFiles(plan.Sources(), folder, quiet, options);
    if (report.result != CopyResult::Ok) {
        std::fprintf(stderr, "copy failed (%d): %s\n", int(report.result), qPrintable(report.error));
        return 1;
    }
    int written = 0;
    for (const FileOutcome &f : report.files)
        written += f.result == FileResult::Copied ? 1 : 0;
    std::printf("%.3f %lld %d\n", timer.elapsed() / 1000.0, qlonglong(media::MeasuredFrames()),
                written);
    return 0;
}
