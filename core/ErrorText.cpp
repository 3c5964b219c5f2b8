/*
 * Words the errno values common to both systems and builds the one-line file messages.
 * CommonErrnoText answers std::nullopt for a code it has no phrase for. Each system's
 * SystemErrorText then tries its own codes and falls back to «системная ошибка N». FileErrorText
 * with an int goes through SystemErrorText, so on Windows a code from ErrorFromWin32 at or above
 * kWin32ErrorBase is worded by Win32Phrase.
 */
#include "core/ErrorText.h"

#include "core/DisplayText.h"
#include "core/SystemErrorTable.h"

#include <cerrno>

// The errno values that both systems' C libraries define; what only one system has is worded in
// ErrorText_posix.cpp or ErrorText_win.cpp.
std::optional<QString> CommonErrnoText(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("нет такого файла или каталога");
    case EACCES: return QStringLiteral("нет доступа");
    case EPERM: return QStringLiteral("операция не разрешена");
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EFBIG: return QStringLiteral("файл слишком велик для этого диска");
    case EOVERFLOW: return QStringLiteral("файл слишком велик");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    // On Windows, ErrnoOf maps ERROR_INVALID_NAME and ERROR_BAD_PATHNAME to EINVAL and
    // ERROR_NO_UNICODE_TRANSLATION to EILSEQ, so all of them read as a name not allowed.
    case EINVAL:
    case EILSEQ: return QStringLiteral("имя не допускается");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя");
    case EISDIR: return QStringLiteral("это каталог");
    case ENOTDIR: return QStringLiteral("часть пути не является каталогом");
    case ENOTEMPTY: return QStringLiteral("каталог не пуст");
    case EEXIST: return QStringLiteral("файл уже существует");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case ELOOP: return QStringLiteral("слишком много символических ссылок");
    case EMLINK: return QStringLiteral("слишком много ссылок на файл");
    case EMFILE: return QStringLiteral("открыто слишком много файлов");
    case ENFILE: return QStringLiteral("в системе открыто слишком много файлов");
    // Both shortages get one phrase, as do the three Win32 memory codes that ErrnoOf turns into
    // ENOMEM.
    case ENOMEM:
    case ENOBUFS: return QStringLiteral("не хватает памяти");
    // A device that went away: a stick pulled out, a FUSE process that died, a share that dropped.
    case ENOTCONN: return QStringLiteral("нет связи с устройством");
    case ENODEV: return QStringLiteral("устройство отключено");
    case ENXIO: return QStringLiteral("устройство недоступно");
    case ETIMEDOUT: return QStringLiteral("истекло время ожидания");
    // A reset and an abort both mean the far side dropped the link, so one phrase covers them.
    case ECONNRESET:
    case ECONNABORTED: return QStringLiteral("соединение разорвано");
    case ECONNREFUSED: return QStringLiteral("в соединении отказано");
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH: return QStringLiteral("сеть недоступна");
    case EBADMSG: return QStringLiteral("данные повреждены");
    case ETXTBSY: return QStringLiteral("файл занят");
    case EBUSY: return QStringLiteral("устройство или файл заняты");
    case EXDEV: return QStringLiteral("файлы на разных дисках");
    case EAGAIN: return QStringLiteral("ресурс временно недоступен");
    case EINTR: return QStringLiteral("операция прервана");
    case ECANCELED: return QStringLiteral("операция отменена");
    case EBADF: return QStringLiteral("неверный дескриптор файла");
    case EPIPE: return QStringLiteral("канал закрыт");
    case ENOLCK: return QStringLiteral("нет свободных блокировок");
    // ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION and ERROR_CALL_NOT_IMPLEMENTED arrive here as
    // EOPNOTSUPP through ErrnoOf.
    case ENOSYS:
    case EOPNOTSUPP: return QStringLiteral("операция не поддерживается");
    // No phrase: the caller words the code itself, never with the C library's English text.
    default: return std::nullopt;
    }
}

QString FileErrorText(const QString &what, const QByteArray &fileName, int err)
{
    return FileErrorText(what, fileName, SystemErrorText(err));
}

QString FileErrorText(const QString &what, const QByteArray &fileName, const QString &reason)
{
    // Example: «Не удалось открыть файл «/home/u/a.m3u»: нет доступа». The name is decoded only by
    // QuotedName, with the system's separator.
    return what + QLatin1Char(' ') + QuotedName(fileName) + QStringLiteral(": ") + reason;
}
