/*
 * FileExists defers to the file-kind test, and StrToInt turns a failed parse into an Exception
 * whose text quotes the input as given.
 */
#include "platform/widgets/SysUtils.h"

#include "core/FileKind.h"
#include "platform/widgets/Application.h"


bool FileExists(const QByteArray &FileName)
{
    return IsRegularFile(FileName);
}

int StrToInt(const QString &S)
{
    bool ok = false;
    const int value = S.trimmed().toInt(&ok, 10);
    if (!ok)
        throw Exception(QStringLiteral("«%1» не является целым числом").arg(S));
    return value;
}
