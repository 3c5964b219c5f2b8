#pragma once
// A program that faults ends as one that failed: its exit code is the fault's and stderr names
// it. On Windows an unhandled fault in a thread otherwise starts the system's debugger, which
// under Wine ends the console program with code 0 and leaves the window's process waiting.
// Called first in main.
void EndOnCrash();
