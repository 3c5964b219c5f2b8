#include "app/CopyWithShell.h"

#include "platform/shell/ShellApi.h"

int CopyWithShell(QByteArray From, QByteArray To)
{
    SHFILEOPSTRUCTA op{};
    op.hwnd = nullptr;
    op.wFunc = FO_COPY;
    op.pFrom = From.constData();
    To.append('\0'); // with the NUL that QByteArray keeps after its data: double-terminated
    op.pTo = To.constData();
    op.fFlags = 0;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = nullptr;
    return SHFileOperationA(&op);
}

int CopyWithShell(QByteArray To, const QList<QByteArray> &sources, const CopyOptions &options)
{
    QByteArray from;
    for (const QByteArray &source : sources)
        from += source + '\0';
    from.append('\0');
    To.append('\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_COPY;
    op.pFrom = from.constData();
    op.pTo = To.constData();
    op.pOptions = &options;
    return SHFileOperationA(&op);
}
