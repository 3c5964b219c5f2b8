#include "engine/FileSystemKind.h"

#include "core/DisplayText.h"
#include "core/WindowsName.h"
#include "engine/fs/FileSystem.h"

#include <QString>

#include <cstring>

bool IsFatForbidden(char byte)
{
    return IsWindowsForbidden(byte);
}

QByteArray FatSafeName(const QByteArray &name)
{
    QByteArray safe = name;
    for (char &c : safe) {
        if (IsFatForbidden(c))
            c = '_';
    }
    return WithoutReservedName(safe);
}

QByteArray FolderName(const QByteArray &name, FileSystemKind kind, NameOwner owner)
{
    if (owner == NameOwner::Caller || !WindowsNameRules(kind))
        return FitName(name, kind);
    // On FAT and exFAT the engine asks about a source's refused bytes before it replaces them.
    const bool replaceRefused = owner == NameOwner::Program || kind == FileSystemKind::Ordinary;
    const QByteArray trimmed = WithoutWindowsTail(name);
    // A stem cut short may end in a space in its turn.
    return WithoutWindowsTail(FitName(replaceRefused ? FatSafeName(trimmed) : trimmed, kind));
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

namespace {

// 7 hexadecimal digits hold every process id of Linux (at most 2^22) and those Windows hands
// out; 3 of base 36 give a run 46,656 placeholders.
constexpr int kPidDigits = 7, kNumberDigits = 3;

bool AllOf(const QByteArray &digits, const char *alphabet)
{
    for (const char c : digits) {
        if (!std::strchr(alphabet, c) || c == '\0')
            return false;
    }
    return true;
}

} // namespace

QByteArray PlaceholderName(qint64 pid, int number)
{
    const QByteArray id = QByteArray::number(pid & 0xFFFFFFF, 16).toUpper();
    const QByteArray n = QByteArray::number(number, 36).toUpper();
    return '~' + id.rightJustified(kPidDigits, '0') + '.' + n.rightJustified(kNumberDigits, '0');
}

qint64 PlaceholderOwner(const QByteArray &name)
{
    if (name.size() != 1 + kPidDigits + 1 + kNumberDigits || name[0] != '~' ||
        name[1 + kPidDigits] != '.')
        return 0;
    // A driver may show a short name in lower case.
    const QByteArray upper = name.toUpper();
    const QByteArray id = upper.mid(1, kPidDigits), n = upper.mid(2 + kPidDigits);
    if (!AllOf(id, "0123456789ABCDEF") || !AllOf(n, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        return 0;
    return id.toLongLong(nullptr, 16);
}
