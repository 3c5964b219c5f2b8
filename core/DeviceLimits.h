#pragma once
// What the device that plays the copy can read, as its manual states it («не более 255 файлов в
// папке», «имена только латиницей», «теги до 64 байт»): one value that the copy obeys. A zero
// or Any is no limit; a value with no limit set changes nothing. The named profiles are starting
// points that a person changes value by value.
#include <QList>
#include <QString>

class QSettings;

enum class NameAlphabet { Any, Latin, Basic }; // Basic: A–Z a–z 0–9 and '_'
enum class Mp3Rule { Any, Standard, Cbr };

// The file systems a device reads, as flags.
enum DeviceFileSystem : unsigned { Fat32 = 1, ExFat = 2, Ntfs = 4, AnyFileSystem = 7 };

struct DeviceLimits {
    int filesPerFolder = 0; // files in one folder, the device's count (other files count too)
    int folders = 0;        // folders on the whole device
    int nameLength = 0;     // characters of a file name, its extension included
    NameAlphabet alphabet = NameAlphabet::Any;
    int tagBytes = 0; // bytes of each tag text as written (UTF-16 with its byte-order mark)
    // The cover's side at most, made a baseline JPEG. The ID3v1 code page and covers at all
    // are the conversion's own options, as before a device had limits.
    int coverPixels = 0;
    Mp3Rule mp3 = Mp3Rule::Any;
    unsigned fileSystems = AnyFileSystem;
    int playlistEntries = 0; // entries of one written playlist
    int playlistBytes = 0;   // bytes of one written playlist
    // tagBytes, coverPixels, mp3 and the playlist's size are kept with the profiles, but the
    // conversion and the written playlist do not read them yet: neither the console nor the
    // dialog offers them until they do.

    // No limit set: the copy is today's.
    bool IsNone() const { return *this == DeviceLimits{}; }
    bool operator==(const DeviceLimits &) const = default;
};

struct DeviceProfile {
    QString key;  // the console's --device=KEY
    QString name; // «Старая магнитола»
    DeviceLimits limits;
};
const QList<DeviceProfile> &DeviceProfiles();
// The profile named by its key or its Russian name (case ignored); nullptr when none is.
const DeviceProfile *FindDeviceProfile(const QString &keyOrName);

// One console option of the limits: `--name=VALUE`, its value's form for --help, its help line,
// and how it sets the limits (false: the value is wrong, the console's exit 2).
struct DeviceOption {
    const char *name;
    const char *valueName;
    const char *help;
    bool (*apply)(DeviceLimits &limits, const QString &value);
};
// Every option but --device, in --help's order.
const QList<DeviceOption> &DeviceOptions();
// «--max-files: неверное значение «abc», нужно целое число, 0 — без ограничения».
QString DeviceOptionError(const DeviceOption &option, const QString &value);

// The limits kept in the settings under "device/", and the profile they started from.
DeviceLimits LoadDeviceLimits(const QSettings &settings);
void SaveDeviceLimits(QSettings &settings, const DeviceLimits &limits);

// A file name in the device's alphabet and length: Latin spells Russian in Latin letters and
// gives every other character that is not ASCII a '_'; Basic keeps A–Z, a–z, 0–9 and '_' and
// gives everything else a '_'; then the stem is shortened, never the extension, to nameLength
// characters in all. The extension (from the last dot on) is kept as it is in the alphabet.
QString DeviceFileName(const QString &name, const DeviceLimits &limits);
// The numbered form of a file's name in the device's alphabet: «01 - name», or «01_name» where
// the alphabet has no space or dash.
QString DeviceNumbered(const QString &number, const QString &name, const DeviceLimits &limits);
// The n-th distinct form of a name that clashes with another: «name (2).mp3», or «name_2.mp3»
// where the alphabet has no brackets; shortened as DeviceFileName.
QString DeviceDistinct(const QString &name, int n, const DeviceLimits &limits);

// Text cut at a character boundary to fit `maxBytes` as a tag writes it: `utf16` counts two
// bytes a unit plus the two of the byte-order mark, otherwise one byte a character (Latin-1 or
// a one-byte code page). A maxBytes of 0 keeps the text whole.
QString FitTagText(const QString &text, int maxBytes, bool utf16);

// The folder (0, 1, …) that the file at `place` among `count` listed files goes into where a
// folder holds at most `perFolder`; -1 where every file fits one folder (no folders made).
int FolderOfPlace(qsizetype place, qsizetype count, int perFolder);
// The name of folder `index` among `folders`: «01», «02», …, at least two digits wide.
QString FolderNumberName(int index, int folders);
