#pragma once
// Turning the bytes of a playlist or a file name into text for a person. Paths stay bytes
// everywhere else; this is the one place where they become QString, so the window, the
// console and the copy dialogs show the same name the same way.
#include <QByteArray>
#include <QString>

// UTF-8 when the bytes are valid UTF-8, Windows-1251 otherwise (older Russian playlists).
QString DecodeForDisplay(const QByteArray &bytes);

// «name», decoded for display: how every message names a file.
QString QuotedName(const QByteArray &name);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const QByteArray &bytes);

// The bytes read as Windows-1251, re-encoded as UTF-8.
QByteArray Cp1251ToUtf8(const QByteArray &bytes);
