#include "copy/CopyWithShell.h"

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
