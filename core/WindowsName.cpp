/*
 * Cleans names for Windows-style folders. WindowsSafeName first swaps forbidden bytes for '_',
 * then cuts the tail, then marks a device name. Cutting the tail first catches a name that is
 * reserved only once bared («NUL.» → «NUL» → «NUL_»).
 */
#include "core/WindowsName.h"

bool IsWindowsForbidden(char byte)
{
    // Unsigned, so the bytes of a UTF-8 letter (0x80 and up) are not read as negative and taken
    // for control bytes.
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x20 || b == 0x7F || byte == '"' || byte == '*' || byte == ':' || byte == '<' ||
           byte == '>' || byte == '?' || byte == '\\' || byte == '|';
}

QByteArray WithoutWindowsTail(const QByteArray &name)
{
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '.'))
        --end;
    // A name of only spaces and dots («...») comes back whole, never empty.
    return end == 0 || end == name.size() ? name : name.left(end);
}

namespace {

// The part of a name that Windows compares with its device names: up to the first dot, without
// the spaces before it.
qsizetype DeviceStemLength(const QByteArray &name)
{
    qsizetype end = name.indexOf('.');
    if (end < 0)
        end = name.size();
    while (end > 0 && name[end - 1] == ' ')
        --end;
    return end;
}

} // namespace

bool IsReservedName(const QByteArray &name)
{
    const QByteArray stem = name.left(DeviceStemLength(name)).toUpper();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    // Only the digits 1 to 9 count, so «COM0» is an ordinary name.
    return stem.size() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

QByteArray WithoutReservedName(const QByteArray &name)
{
    if (!IsReservedName(name))
        return name;
    QByteArray safe = name;
    // The '_' goes after the stem's spaces are dropped: «Com1 .mp3» has stem length 4 and becomes
    // «Com1_ .mp3».
    return safe.insert(DeviceStemLength(name), '_');
}

QByteArray WindowsSafeName(const QByteArray &name)
{
    QByteArray safe = name;
    for (char &c : safe) {
        if (IsWindowsForbidden(c))
            c = '_';
    }
    return WithoutReservedName(WithoutWindowsTail(safe));
}
