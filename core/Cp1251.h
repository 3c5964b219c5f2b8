#pragma once
// Windows-1251, the code page of older Russian playlists, of the M3U that old car stereos read
// and of their ID3v1 tags: the program's one table, both ways. Every byte is one character;
// 0x98 is unassigned, so it decodes as U+FFFD and no character encodes to it.
#include <QByteArray>
#include <QString>

// The bytes read as Windows-1251.
QString DecodeCp1251(const QByteArray &bytes);

// The bytes read as Windows-1251, re-encoded as UTF-8.
QByteArray Cp1251ToUtf8(const QByteArray &bytes);

// The byte that stands for `c` in Windows-1251 (`c` itself below 0x80), or -1 where the code
// page has none.
int Cp1251Byte(char16_t c);

// `text` in Windows-1251, with '?' for each UTF-16 unit that the code page cannot hold;
// `exact`, when given, is set to whether there was none.
QByteArray ToCp1251(const QString &text, bool *exact = nullptr);

// The byte that stands for `c` in ISO-8859-5, the Cyrillic code page some car stereos read
// their ID3v1 tags in (`c` itself below 0xA0), or -1 where it has none.
int Iso8859_5Byte(char16_t c);
