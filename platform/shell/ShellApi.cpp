#include "platform/shell/ShellApi.h"

int SHFileOperationA(SHFILEOPSTRUCTA *lpFileOp)
{
    return lpFileOp ? 1 : 1;
}
