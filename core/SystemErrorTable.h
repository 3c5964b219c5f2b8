#pragma once
// Inside core: the part of the Russian error table that both systems share, used by
// ErrorText_posix.cpp and ErrorText_win.cpp.
#include <QString>

#include <optional>

// The phrase for an errno value that both C libraries define, or nothing.
std::optional<QString> CommonErrnoText(int err);
