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

CopyReport CopyWithShell(const CopyWork &work, CopyObserver &)
{
    QByteArray from;
    for (const QByteArray &source : work.sources)
        from += source + '\0';
    from.append('\0');
    const QByteArray to = work.folder + '\0';
    CopyReport report;
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_COPY;
    op.pFrom = from.constData();
    op.pTo = to.constData();
    op.pOptions = &work.options;
    op.pReport = &report;
    // A request refused before the engine ran leaves the report as it was: its result then
    // says why (the two lists of results agree in their numbers).
    if (const int result = SHFileOperationA(&op); report.result == CopyResult::Ok)
        report.result = static_cast<CopyResult>(result);
    return report;
}
