/*
 * Copies each argv entry as its bytes, unchanged and in order.
 */
#include "core/CommandLine.h"

QList<QByteArray> SystemArguments(int argc, char *const *argv)
{
    QList<QByteArray> arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}
