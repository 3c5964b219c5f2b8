#pragma once
// The 128 bytes of an ID3v1.1 tag, rendered here rather than by TagLib, whose text handler is
// one for the whole process while conversions with different code pages run side by side.
#include "media/Tags.h"

#include <QByteArray>
#include <QString>

namespace media::detail {

// `text` in Windows-1251 (or Latin-1), what the code page cannot hold spelled in Latin letters,
// cut to at most `maxBytes` bytes.
QByteArray Id3v1Text(const QString &text, bool cp1251, int maxBytes);
QByteArray RenderId3v1(const TagValues &tags, bool cp1251);

} // namespace media::detail
