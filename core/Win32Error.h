#pragma once
// Windows only (used by the _win.cpp files): a Win32 error code as the error value the program
// carries everywhere, an errno code, so that one table of Russian phrases serves both systems.
// A Win32 code with no errno counterpart is carried as kWin32ErrorBase + code and has a phrase
// of its own in ErrorText_win.cpp; the system's own text is never shown, since it comes in the
// language of the Windows installed.

// Above every errno value of the C library.
constexpr int kWin32ErrorBase = 0x10000;

// The errno for a Win32 code, or kWin32ErrorBase + code; 0 for ERROR_SUCCESS.
int ErrorFromWin32(unsigned long code);
// ErrorFromWin32(GetLastError()).
int LastWin32Error();
// The Win32 code inside a value from ErrorFromWin32, or 0 when it is a plain errno.
unsigned long Win32CodeOf(int err);
