/*
 * Holds the named device profiles and the console options that set a DeviceLimits value field by
 * field, keeps that value in QSettings under keys beginning "device/", and applies it to file
 * names, tag texts and folder splitting. Names go through DeviceFileName: Stem splits off the
 * extension, InAlphabet maps stem and extension into the alphabet, and Shortened cuts only the
 * stem to nameLength. DeviceNumbered and DeviceDistinct build their names on top of
 * DeviceFileName. FitTagText, FolderOfPlace and FolderNumberName apply the tag and per-folder
 * counts. A limit of 0 or Any makes its step return its input as it is.
 */
#include "core/DeviceLimits.h"

#include "core/LatinText.h"

#include <QSettings>

namespace {

// Fields not set here keep DeviceLimits' defaults, that is no limit.
const DeviceLimits OldStereo = [] {
    DeviceLimits d;
    d.filesPerFolder = 255;
    d.folders = 99;
    d.nameLength = 32;
    d.alphabet = NameAlphabet::Latin;
    d.tagBytes = 64;
    d.coverPixels = 300;
    d.mp3 = Mp3Rule::Standard;
    d.fileSystems = Fat32;
    d.playlistEntries = 250;
    d.playlistBytes = 20 * 1024;
    return d;
}();

// Only the per-folder count is limited; every other field stays at no limit.
const DeviceLimits Stereo255 = [] {
    DeviceLimits d;
    d.filesPerFolder = 255;
    return d;
}();

// A whole number from 0 (no limit) to `most`, or -1.
int Count(const QString &value, int most)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    // A value that does not parse, such as "abc" or an empty one, or that lies outside 0..most
    // gives -1, which SetCount reads as a wrong value.
    return ok && n >= 0 && n <= most ? n : -1;
}

// Most is the highest value accepted and Field the member set; each instantiation has the apply
// signature, so DeviceOptions stores it as a plain function pointer. A rejected value leaves the
// field untouched.
template <int Most, int DeviceLimits::*Field>
bool SetCount(DeviceLimits &limits, const QString &value)
{
    const int n = Count(value, Most);
    if (n < 0)
        return false;
    limits.*Field = n;
    return true;
}

template <typename Enum, Enum DeviceLimits::*Field>
bool SetWord(DeviceLimits &limits, const QString &value,
             std::initializer_list<std::pair<const char *, Enum>> words)
{
    // The match is exact and case-sensitive, so "Latin" is rejected, unlike the trimmed,
    // lowercased file-system words.
    for (const auto &[word, meaning] : words)
        if (value == QLatin1String(word)) {
            limits.*Field = meaning;
            return true;
        }
    return false;
}

bool SetAlphabet(DeviceLimits &limits, const QString &value)
{
    return SetWord<NameAlphabet, &DeviceLimits::alphabet>(limits, value,
                                                          {{"any", NameAlphabet::Any},
                                                           {"latin", NameAlphabet::Latin},
                                                           {"basic", NameAlphabet::Basic}});
}

bool SetFileSystems(DeviceLimits &limits, const QString &value)
{
    unsigned flags = 0;
    // Each comma-separated word is trimmed and lowercased, so " FAT32, ntfs" gives Fat32|Ntfs = 5,
    // and a repeated word only sets its bit again. An empty word, from an empty value or ",,",
    // matches nothing and rejects the whole value.
    for (const QString &word : value.split(QLatin1Char(','))) {
        const QString w = word.trimmed().toLower();
        if (w == QLatin1String("fat32"))
            flags |= Fat32;
        else if (w == QLatin1String("exfat"))
            flags |= ExFat;
        else if (w == QLatin1String("ntfs"))
            flags |= Ntfs;
        else
            return false;
    }
    // The field is assigned only after every word matched, so a rejected value changes nothing.
    limits.fileSystems = flags;
    return true;
}

QString Stem(const QString &name, QString *extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or a dot only at position 0 as in ".hidden", leaves the whole name as the stem with
    // an empty extension. Otherwise the extension runs from the last dot, so "a.b.mp3" gives "a.b"
    // and ".mp3".
    if (dot <= 0) {
        extension->clear();
        return name;
    }
    *extension = name.mid(dot);
    return name.left(dot);
}

bool InBasic(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// `text` in the alphabet, character by character.
QString InAlphabet(const QString &text, NameAlphabet alphabet)
{
    if (alphabet == NameAlphabet::Any)
        return text;
    QString out = LatinFileName(text);
    for (QChar &c : out) {
        // Each UTF-16 unit of LatinFileName's result is tested on its own. Basic keeps only
        // InBasic characters and Latin keeps ASCII. Anything else becomes '_', each half of a
        // surrogate pair included.
        const bool keep = alphabet == NameAlphabet::Basic ? InBasic(c) : c.unicode() < 0x80;
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

// The stem cut at a character boundary so that stem + tail has at most `length` characters
// (a surrogate pair is one), and no space or dot left at the cut's end.
QString Shortened(QString stem, const QString &tail, int length)
{
    // toUcs4 counts code points, so a surrogate pair counts as one character.
    auto characters = [](const QString &s) { return s.toUcs4().size(); };
    if (length <= 0 || characters(stem) + characters(tail) <= length)
        return stem + tail;
    // Example: stem "My long song" (12) with tail ".mp3" (4) and length 12 gives room 8. The stem
    // becomes "My long ", then "My long" once the trailing space is chopped. room is at least 1,
    // so the stem never vanishes even when the tail alone fills the length.
    const qsizetype room = std::max<qsizetype>(1, length - characters(tail));
    QList<uint> ucs = stem.toUcs4();
    ucs.resize(std::min(ucs.size(), room));
    stem = QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs.constData()), ucs.size());
    // The size > 1 test keeps at least one unit, so a stem of spaces or dots is not chopped to
    // nothing.
    while (stem.size() > 1 && (stem.endsWith(QLatin1Char(' ')) || stem.endsWith(QLatin1Char('.'))))
        stem.chop(1);
    return stem + tail;
}

} // namespace

const QList<DeviceProfile> &DeviceProfiles()
{
    // Built once on first call and kept for the program's life, so pointers that FindDeviceProfile
    // returns stay valid. "usb" carries default limits, for which IsNone is true.
    static const QList<DeviceProfile> profiles = {
        {QStringLiteral("usb"), QStringLiteral("USB-флешка"), DeviceLimits{}},
        {QStringLiteral("old-stereo"), QStringLiteral("Старая магнитола"), OldStereo},
        {QStringLiteral("stereo-255"), QStringLiteral("Магнитола с ограничением 255 файлов"),
         Stereo255},
    };
    return profiles;
}

const DeviceProfile *FindDeviceProfile(const QString &keyOrName)
{
    // Key and Russian name are both compared ignoring case; the first profile in list order that
    // matches wins.
    for (const DeviceProfile &p : DeviceProfiles())
        if (keyOrName.compare(p.key, Qt::CaseInsensitive) == 0 ||
            keyOrName.compare(p.name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const QList<DeviceOption> &DeviceOptions()
{
    // The template bounds cap the counts: 100000 files or folders and 255 name characters.
    // Anything above is a wrong value.
    static const QList<DeviceOption> options = {
        {"max-files", "N",
         "не более N файлов в папке (с записью программы); больше — копирование не начнётся",
         SetCount<100000, &DeviceLimits::filesPerFolder>},
        {"max-folders", "N", "не более N папок на устройстве",
         SetCount<100000, &DeviceLimits::folders>},
        {"max-name", "N", "имена файлов не длиннее N знаков",
         SetCount<255, &DeviceLimits::nameLength>},
        {"name-chars", "any|latin|basic", "буквы имён: любые, латиница, только A–Z 0–9 _",
         SetAlphabet},
        {"filesystems", "fat32,exfat,ntfs", "файловые системы, которые устройство читает",
         SetFileSystems},
    };
    return options;
}

QString DeviceOptionError(const DeviceOption &option, const QString &value)
{
    const QString form = QLatin1String(option.valueName);
    // A numeric option is described in words; a word list shows its '|' as ", ".
    // "fat32,exfat,ntfs" has no '|' and is shown as it is.
    const QString wanted = form == QLatin1String("N")
                               ? QStringLiteral("целое число, 0 — без ограничения")
                               : QString(form).replace(QLatin1Char('|'), QStringLiteral(", "));
    return QStringLiteral("--%1: неверное значение «%2», нужно %3")
        .arg(QLatin1String(option.name), value, wanted);
}

DeviceLimits LoadDeviceLimits(const QSettings &settings)
{
    DeviceLimits d;
    // A missing or non-numeric key reads as 0, no limit, and a negative stored value is raised to
    // 0.
    auto number = [&](const char *key) {
        return std::max(0, settings.value(QLatin1String(key)).toInt());
    };
    d.filesPerFolder = number("device/filesPerFolder");
    d.folders = number("device/folders");
    d.nameLength = number("device/nameLength");
    // Clamped to the three enumerators in declared order, so a stored 5 reads as Basic and -3 as
    // Any.
    d.alphabet = NameAlphabet(std::clamp(number("device/alphabet"), 0, 2));
    d.tagBytes = number("device/tagBytes");
    d.coverPixels = number("device/coverPixels");
    d.mp3 = Mp3Rule(std::clamp(number("device/mp3"), 0, 2));
    const unsigned fs =
        settings.value(QStringLiteral("device/fileSystems"), AnyFileSystem).toUInt();
    // Only known bits are kept, and a value with none of them falls back to every file system.
    // Example: 9 keeps 1, Fat32, while 0 or 8 gives AnyFileSystem. A missing key reads as
    // AnyFileSystem through the default.
    d.fileSystems = (fs & AnyFileSystem) ? fs & AnyFileSystem : AnyFileSystem;
    d.playlistEntries = number("device/playlistEntries");
    d.playlistBytes = number("device/playlistBytes");
    return d;
}

void SaveDeviceLimits(QSettings &settings, const DeviceLimits &d)
{
    // The keys match LoadDeviceLimits' and enums are written as their int, so a save followed by a
    // load gives back the same value within the loader's ranges.
    settings.setValue(QStringLiteral("device/filesPerFolder"), d.filesPerFolder);
    settings.setValue(QStringLiteral("device/folders"), d.folders);
    settings.setValue(QStringLiteral("device/nameLength"), d.nameLength);
    settings.setValue(QStringLiteral("device/alphabet"), int(d.alphabet));
    settings.setValue(QStringLiteral("device/tagBytes"), d.tagBytes);
    settings.setValue(QStringLiteral("device/coverPixels"), d.coverPixels);
    settings.setValue(QStringLiteral("device/mp3"), int(d.mp3));
    settings.setValue(QStringLiteral("device/fileSystems"), d.fileSystems);
    settings.setValue(QStringLiteral("device/playlistEntries"), d.playlistEntries);
    settings.setValue(QStringLiteral("device/playlistBytes"), d.playlistBytes);
}

QString DeviceFileName(const QString &name, const DeviceLimits &limits)
{
    QString extension;
    const QString stem = Stem(name, &extension);
    // The extension's dot stays a dot: a device finds its files by it.
    const QString tail = extension.isEmpty()
                             ? QString()
                             : QLatin1Char('.') + InAlphabet(extension.mid(1), limits.alphabet);
    // Only the mapped stem can be cut, because the tail goes to Shortened whole. With nameLength
    // 12, "My long song.mp3" becomes "My long.mp3".
    return Shortened(InAlphabet(stem, limits.alphabet), tail, limits.nameLength);
}

QString DeviceNumbered(const QString &number, const QString &name, const DeviceLimits &limits)
{
    // Space and '-' are outside Basic, so " - " would come out as "___"; a single '_' is used
    // instead.
    const QString separator =
        limits.alphabet == NameAlphabet::Basic ? QStringLiteral("_") : QStringLiteral(" - ");
    // The joined name goes through DeviceFileName as one, so the number is mapped too. Shortening
    // eats the end of the name first, keeping the number at the front.
    return DeviceFileName(number + separator + name, limits);
}

QString DeviceDistinct(const QString &name, int n, const DeviceLimits &limits)
{
    QString extension;
    // The name is fitted first and then split again, so the mark joins the extension in the tail.
    // Example: nameLength 12, "My long song.mp3", n = 2 gives "My long" and ".mp3". The tail "
    // (2).mp3" leaves room 4, giving "My l (2).mp3".
    const QString stem = Stem(DeviceFileName(name, limits), &extension);
    // Brackets and spaces are outside Basic, so the Basic mark is "_2" rather than " (2)".
    const QString mark = limits.alphabet == NameAlphabet::Basic ? QStringLiteral("_%1").arg(n)
                                                                : QStringLiteral(" (%1)").arg(n);
    // The mark survives the shortening: the stem gives way for it.
    return Shortened(stem, mark + extension, limits.nameLength);
}

QString FitTagText(const QString &text, int maxBytes, bool utf16)
{
    if (maxBytes <= 0)
        return text;
    // Example: 64 bytes with utf16 leaves 31 UTF-16 units after the two-byte mark. Without utf16
    // it leaves 64 characters.
    const qsizetype room = utf16 ? (maxBytes - 2) / 2 : maxBytes; // UTF-16 units or characters
    // With utf16, a maxBytes of 2 or 3 leaves no unit at all, so the text is emptied.
    if (room <= 0)
        return {};
    if (utf16) {
        if (text.size() <= room)
            return text;
        qsizetype cut = room;
        // The text is longer than room and room is at least 1, so cut - 1 is a valid index.
        if (text.at(cut - 1).isHighSurrogate())
            --cut; // a pair is never split
        return text.left(cut);
    }
    const QList<uint> ucs = text.toUcs4();
    if (ucs.size() <= room)
        return text;
    // In one-byte mode a character is a code point, so a surrogate pair counts once and is never
    // split.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs.constData()), room);
}

int FolderOfPlace(qsizetype place, qsizetype count, int perFolder)
{
    if (perFolder <= 0 || count <= perFolder)
        return -1;
    // Example: 600 files at 255 a folder put places 0..254 in 0, 255..509 in 1 and 510..599 in 2.
    return int(place / perFolder);
}

QString FolderNumberName(int index, int folders)
{
    // Width is the digit count of `folders`, at least 2, and names start from 1. With 150 folders,
    // index 0 is "001"; with 9, it is "01".
    const int width = std::max(2, int(QString::number(folders).size()));
    return QStringLiteral("%1").arg(index + 1, width, 10, QLatin1Char('0'));
}
