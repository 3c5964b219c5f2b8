// The Russian wording of errors on Windows: the errno values MinGW's C library defines, and a
// phrase for every Win32 code the reader and the copy can meet that has no errno counterpart.
#include "core/ErrorText.h"

#include "core/SystemErrorTable.h"
#include "core/Win32Error.h"

#include <cerrno>
#include <windows.h>

namespace {

// Codes that MinGW's winerror.h does not name.
constexpr DWORD kDiskQuotaExceeded = 1295;
constexpr DWORD kDirectoryNotSupported = 336;
constexpr DWORD kVirusInfected = 225;
constexpr DWORD kVirusDeleted = 226;

// Win32 codes that say the same as an errno value.
int ErrnoOf(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE: return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD: return EPERM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES: return ENOMEM;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED: return EOPNOTSUPP;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_BUSY:
    case ERROR_PATH_BUSY: return EBUSY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED: return ECANCELED;
    case ERROR_IO_DEVICE: return EIO;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_NETWORK_UNREACHABLE: return ENETUNREACH;
    case ERROR_HOST_UNREACHABLE: return EHOSTUNREACH;
    case ERROR_CONNECTION_ABORTED: return ECONNABORTED;
    case ERROR_CONNECTION_REFUSED: return ECONNREFUSED;
    default: return -1;
    }
}

// Win32 codes of their own: what the program can meet on a disk, a stick or a share.
const wchar_t *Win32Phrase(DWORD code)
{
    switch (code) {
    // A device or a share that went away: worded as the engine's one message for a lost volume.
    case ERROR_NOT_READY: return L"устройство не готово";
    case ERROR_DEVICE_NOT_CONNECTED: return L"устройство не подключено";
    case ERROR_DEV_NOT_EXIST: return L"устройство отключено";
    case ERROR_DEVICE_REMOVED: return L"устройство извлечено";
    case ERROR_NO_MEDIA_IN_DRIVE: return L"в устройстве нет носителя";
    case ERROR_MEDIA_CHANGED: return L"носитель в устройстве заменён";
    case ERROR_WRONG_DISK: return L"в устройстве другой диск";
    case ERROR_FILE_INVALID: return L"том, на котором лежит файл, изменён извне";
    case ERROR_NETNAME_DELETED: return L"сетевой ресурс больше недоступен";
    case ERROR_BAD_NETPATH: return L"сетевой путь не найден";
    case ERROR_BAD_NET_NAME: return L"сетевое имя не найдено";
    case ERROR_UNEXP_NET_ERR: return L"непредвиденная ошибка сети";
    case ERROR_REM_NOT_LIST: return L"удалённый компьютер недоступен";
    case ERROR_NETWORK_BUSY: return L"сеть занята";
    case ERROR_BAD_NET_RESP: return L"сервер ответил неверно";
    case ERROR_NET_WRITE_FAULT: return L"ошибка записи по сети";
    case ERROR_VC_DISCONNECTED: return L"сеанс связи с сервером прерван";
    case ERROR_SEM_TIMEOUT: return L"истекло время ожидания устройства";
    case ERROR_LOGON_FAILURE: return L"неверное имя пользователя или пароль сетевого ресурса";
    // The disk itself.
    case ERROR_CRC: return L"ошибка данных на диске: не сходится контрольная сумма";
    case ERROR_SEEK: return L"ошибка позиционирования на диске";
    case ERROR_SECTOR_NOT_FOUND: return L"сектор на диске не найден";
    case ERROR_WRITE_FAULT: return L"ошибка записи на устройство";
    case ERROR_READ_FAULT: return L"ошибка чтения с устройства";
    case ERROR_GEN_FAILURE: return L"устройство не работает";
    case ERROR_NOT_DOS_DISK: return L"диск не отформатирован";
    case ERROR_UNRECOGNIZED_VOLUME: return L"на диске нет известной файловой системы";
    case ERROR_FILE_CORRUPT: return L"файл повреждён";
    case ERROR_DISK_CORRUPT: return L"диск повреждён";
    case kDiskQuotaExceeded:
    case ERROR_NOT_ENOUGH_QUOTA: return L"превышена дисковая квота";
    // Other programs and the file itself.
    // A player or an antivirus that holds the file open and shares it for reading only.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return L"файл открыт другой программой";
    case ERROR_USER_MAPPED_FILE: return L"файл открыт другой программой как отображение в память";
    case ERROR_DELETE_PENDING: return L"файл удаляется";
    case ERROR_CURRENT_DIRECTORY: return L"нельзя удалить текущий каталог";
    case ERROR_CANNOT_MAKE: return L"не удалось создать файл или каталог";
    case ERROR_UNABLE_TO_REMOVE_REPLACED: return L"не удалось убрать заменяемый файл";
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return L"не удалось поставить новый файл на место старого";
    case ERROR_HANDLE_EOF: return L"файл кончился раньше, чем ожидалось";
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE: return L"неверное положение в файле";
    case ERROR_ENCRYPTION_FAILED: return L"не удалось зашифровать файл";
    case kDirectoryNotSupported: return L"операция неприменима к каталогу";
    case kVirusInfected:
    case kVirusDeleted: return L"антивирус не допускает этот файл";
    case ERROR_INSUFFICIENT_BUFFER: return L"имя не помещается в буфер";
    default: return nullptr;
    }
}

} // namespace

int ErrorFromWin32(unsigned long code)
{
    const int err = ErrnoOf(DWORD(code));
    return err >= 0 ? err : kWin32ErrorBase + int(code & 0xFFFF);
}

int LastWin32Error()
{
    return ErrorFromWin32(GetLastError());
}

unsigned long Win32CodeOf(int err)
{
    return err >= kWin32ErrorBase ? static_cast<unsigned long>(err - kWin32ErrorBase) : 0;
}

QString SystemErrorText(int err)
{
    if (err >= kWin32ErrorBase) {
        const DWORD code = DWORD(err - kWin32ErrorBase);
        if (const wchar_t *phrase = Win32Phrase(code))
            return QString::fromWCharArray(phrase);
        // The system's own text would come in the language of the Windows installed.
        return QStringLiteral("системная ошибка Windows %1").arg(code);
    }
    if (std::optional<QString> common = CommonErrnoText(err))
        return *common;
    return QStringLiteral("системная ошибка %1").arg(err);
}
