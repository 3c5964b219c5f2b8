/*
 * Turns errno values into short Russian messages. The common file errors have fixed texts, and any
 * other value falls back to strerror decoded from the local 8-bit encoding. FileErrorText builds a
 * single line from an action, the quoted file name and the reason.
 */
#include "platform/core/ErrorText.h"

#include "platform/core/DisplayText.h"

#include <cerrno>
#include <cstring>

QString SystemErrorText(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("нет такого файла или каталога");
    case EACCES:
    // EACCES and EPERM share one text, as do EINVAL and EILSEQ, and EMFILE and ENFILE.
    case EPERM: return QStringLiteral("нет доступа");
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EFBIG: return QStringLiteral("файл слишком велик для этого диска");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EINVAL:
    case EILSEQ: return QStringLiteral("имя не допускается");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EISDIR: return QStringLiteral("это каталог");
    case ENOTDIR: return QStringLiteral("часть пути не является каталогом");
    case EEXIST: return QStringLiteral("файл уже существует");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case ELOOP: return QStringLiteral("слишком много символических ссылок");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ENOMEM: return QStringLiteral("не хватает памяти");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

QString FileErrorText(const QString &what, const QByteArray &fileName, int err)
{
    return FileErrorText(what, fileName, SystemErrorText(err));
}

QString FileErrorText(const QString &what, const QByteArray &fileName, const QString &reason)
{
    // The result is shaped like: what, a space, the quoted name, ": ", then the reason.
    return what + QLatin1Char(' ') + QuotedName(fileName) + QStringLiteral(": ") + reason;
}
