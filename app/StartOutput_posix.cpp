/*
 * Writes start text as UTF-8 bytes, flushed at once; further help points to the manual page.
 */
#include "app/StartOutput.h"

void WriteStartText(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

QString MoreHelpText()
{
    return QStringLiteral("Подробнее: man listhauler\n");
}
