#pragma once
// Turning the bytes of a playlist or a file name into text for a person. Paths stay bytes
// everywhere else; this is the one place where they become QString, so the window, the
// console and the copy dialogs show the same name the same way.
#include <QByteArray>
#include <QString>

// UTF-8 when the bytes are valid UTF-8, Windows-1251 otherwise (older Russian playlists);
// a path that is not valid UTF-8 as a whole is decoded part by part between its slashes.
QString DecodeForDisplay(const QByteArray &bytes);

// A path for a person: decoded, with the system's own separator ('\' on Windows).
QString DisplayPath(const QByteArray &path);

// A path from Qt (a dialog, a drop) as the program carries it: UTF-8 on both systems, where
// QFile::encodeName would give Windows' ANSI code page, which cannot hold every name.
QByteArray QtPathBytes(const QString &path);

// The path's bytes with the system's own separator, for output that keeps bytes (--tsv).
QByteArray NativeSeparators(QByteArray path);

// «name», a path shown as DisplayPath shows it: how every message names a file.
QString QuotedName(const QByteArray &name);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const QByteArray &bytes);
