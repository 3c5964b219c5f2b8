#include "core/CrashExit.h"

// A fault ends the process by its signal, which its parent sees as such.
void EndOnCrash()
{
}
