// The Russian wording of errno on Linux: the shared table, and the codes only Linux has.
#include "core/ErrorText.h"

#include "core/SystemErrorTable.h"

#include <cerrno>

QString SystemErrorText(int err)
{
    if (std::optional<QString> common = CommonErrnoText(err))
        return *common;
    switch (err) {
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EREMOTEIO: return QStringLiteral("ошибка ввода-вывода на удалённом устройстве");
    case ENOMEDIUM: return QStringLiteral("в устройстве нет носителя");
    case ESTALE: return QStringLiteral("файл на сетевом диске стал недоступен");
    case EHOSTDOWN: return QStringLiteral("сеть недоступна");
    case EUCLEAN: return QStringLiteral("файловая система повреждена");
    // The C library's own wording is English whatever the locale, so an errno without a phrase
    // here is shown by its number.
    default: return QStringLiteral("системная ошибка %1").arg(err);
    }
}
