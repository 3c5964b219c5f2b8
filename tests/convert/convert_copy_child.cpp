// convert_copy_child TEMP DEST SOURCE...: copies the sources into DEST converting every one
// that is not MP3, replacing what is there, as the console will with --convert=all --yes.
// The kill campaign runs it as a separate process and ends it with SIGKILL. The exit code is
// the engine's result.
#include "convert/ConvertPlan.h"
#include "convert/ConverterPool.h"
#include "engine/CopyEngine.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 64;
    QList<QByteArray> sources;
    for (int i = 3; i < argc; ++i)
        sources << QByteArray(argv[i]);
    convert::ConvertChoice choice;
    choice.when = convert::When::All;
    CopyOptions options;
    options.clashes = ClashPolicy::ReplaceAll;
    options.preStart = PreStartPolicy::AcceptAll;
    const convert::ConvertPlan plan = convert::PlanConversion(sources, {}, choice);
    convert::PoolLimits limits;
    limits.tempParent = QFile::decodeName(argv[1]);
    convert::UsePlan(plan, choice, limits, options);
    CopyObserver quiet;
    return int(CopyFiles(sources, QByteArray(argv[2]), quiet, options).result);
}
