#include "engine/FileSystemKind.h"

#include "core/DisplayText.h"
#include "engine/fs/FileSystem.h"

#include <QString>

bool IsFatForbidden(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x20 || b == 0x7F || byte == '"' || byte == '*' || byte == ':' || byte == '<' ||
           byte == '>' || byte == '?' || byte == '\\' || byte == '|';
}

QByteArray FatSafeName(const QByteArray &name)
{
    QByteArray safe = name;
    for (char &c : safe) {
        if (IsFatForbidden(c))
            c = '_';
    }
    return safe;
}

namespace {

constexpr qsizetype kNameMax = 255;

// How long the name is by the measure of the file system.
qsizetype NameLength(const QByteArray &name, FileSystemKind kind)
{
    if (!NamesInUtf16(kind))
        return name.size();
    return DecodeForDisplay(name).size();
}

} // namespace

QByteArray FitName(const QByteArray &name, FileSystemKind kind)
{
    if (NameLength(name, kind) <= kNameMax)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return FitStem(name, {}, kind);
    return FitStem(name.left(dot), name.mid(dot), kind);
}

QByteArray FitStem(QByteArray stem, const QByteArray &tail, FileSystemKind kind)
{
    const QByteArray whole = stem + tail;
    while (!stem.isEmpty() && NameLength(stem + tail, kind) > kNameMax) {
        // Drop the last character: its UTF-8 continuation bytes, then its lead byte.
        qsizetype cut = stem.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    // With no stem left the name cannot be made to fit; it fails as it stands.
    return stem.trimmed().isEmpty() ? whole : stem + tail;
}
