#include "platform/widgets/SysUtils.h"

#include "platform/widgets/Application.h"

#include <sys/stat.h>

bool FileExists(const QByteArray &FileName)
{
    struct stat info;
    return !FileName.isEmpty() && !FileName.contains('\0') &&
           ::stat(FileName.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

int StrToInt(const QString &S)
{
    bool ok = false;
    const int value = S.trimmed().toInt(&ok, 10);
    if (!ok)
        throw Exception(QStringLiteral("«%1» не является целым числом").arg(S));
    return value;
}
