#include "cli/Commands.h"

int RunList(int, char **)
{
    return Usage();
}
