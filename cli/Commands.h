#pragma once
// The console commands. Each takes the arguments after its own name and returns the exit
// code: 0 done, 1 failures (for copy also files that were missing), 2 wrong usage,
// 3 cancelled.
int RunList(int argc, char **argv);
int RunCopy(int argc, char **argv);
int Usage();
