#include "cli/Commands.h"

int RunCopy(int, char **)
{
    return Usage();
}
