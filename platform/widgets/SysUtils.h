#pragma once
// The two small helpers of the class library's system unit that the window uses.
#include <QByteArray>
#include <QString>

// True when the name is an existing regular file (symbolic links followed); false for folders.
bool FileExists(const QByteArray &FileName);

// The decimal text as an integer; throws Exception (shown by the exception display) when the
// text is not a whole number.
int StrToInt(const QString &S);
