#include "playlist/PlaylistCopy.h"

#include "core/DisplayText.h"
#include "core/LatinText.h"
#include "core/WindowsName.h"
#include "playlist/PathLocation.h"

#include <charconv>

namespace {

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file name of entry i's location, inside the list's own text.
QByteArrayView FileName(const PlaylistEntries &entries, qsizetype i)
{
    // The folder part, where there is one, ends in '/': the name lies in the rest.
    const QByteArrayView rest = entries.LocationParts(i).second;
    return rest.sliced(rest.lastIndexOf('/') + 1);
}

// Where the track number a name begins with ends («01 - », «01. », «01_», «1-»); 0 when it
// begins with none, or when nothing would be left of it.
qsizetype TrackNumberEnd(QByteArrayView name)
{
    qsizetype at = 0;
    while (at < name.size() && at < 4 && name[at] >= '0' && name[at] <= '9')
        ++at;
    if (at == 0 || at > 3) // «1984 - …» is a year, not a track
        return 0;
    const auto spaces = [&name](qsizetype i) {
        while (i < name.size() && name[i] == ' ')
            ++i;
        return i;
    };
    qsizetype sep = spaces(at);
    if (sep >= name.size())
        return 0;
    const char c = name[sep];
    qsizetype rest = spaces(sep + 1);
    // A ripper's «01 Name»: a number with a leading zero and one space before a letter. Without
    // the zero it is too often a name («99 Luftballons», «7 Seconds»).
    const bool ripped = name[0] == '0' && at >= 2 && sep == at + 1 &&
                        DecodeForDisplay(name.sliced(sep).toByteArray()).front().isLetter();
    if (ripped)
        rest = sep;
    // «01. Name» but not «3.14 Pi» or «01.mp3».
    else if (c == '.' ? rest == sep + 1 : c != '-' && c != '_')
        return 0;
    const qsizetype dot = name.lastIndexOf('.');
    const qsizetype stemEnd = dot >= rest ? dot : name.size();
    if (rest >= stemEnd)
        return 0;
    return rest;
}

// «NN - name», NN zero-padded to `width`, without the number the name has of its own.
QByteArray Numbered(qsizetype number, int width, QByteArrayView name)
{
    char digits[24];
    const qsizetype length = std::to_chars(digits, digits + sizeof digits, number).ptr - digits;
    const QByteArrayView rest = name.sliced(TrackNumberEnd(name));
    QByteArray out;
    out.reserve(qMax<qsizetype>(width, length) + 3 + rest.size());
    for (qsizetype pad = width - length; pad > 0; --pad)
        out.append('0');
    out.append(QByteArrayView(digits, length)).append(" - ").append(rest);
    return out;
}

// A file whose name holds a line break cannot be a line of a playlist.
bool FitsOneLine(const QByteArray &name)
{
    return !name.contains('\n') && !name.contains('\r') && !name.contains('\0');
}

} // namespace

PlaylistCopy::PlaylistCopy(PlaylistEntries entries, QByteArray playlistFile,
                           PlaylistCopyOptions options)
    : entries_(std::move(entries)), playlistFile_(std::move(playlistFile)), options_(options)
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.Present(i))
            present_.append(i);
    }
    NameListed();
}

PlaylistCopy::PlaylistCopy(PlaylistEntries entries, QByteArray playlistFile,
                           PlaylistCopyOptions options, QList<qsizetype> listed, EntryNaming naming)
    : entries_(std::move(entries)), playlistFile_(std::move(playlistFile)), options_(options),
      naming_(std::move(naming)), present_(std::move(listed))
{
    NameListed();
}

void PlaylistCopy::NameListed()
{
    bool fromTags = false;
    for (const qsizetype i : present_)
        fromTags = fromTags || !naming_.names.value(i).isEmpty();
    const DeviceLimits &device = options_.Device;
    const bool deviceNames = device.alphabet != NameAlphabet::Any || device.nameLength > 0;
    if (!options_.Number && !options_.LatinNames && !fromTags && !deviceNames)
        return;
    const int width = qMax(2, int(QByteArray::number(present_.size()).size()));
    targetNames_.reserve(present_.size());
    for (qsizetype k = 0; k < present_.size(); ++k) {
        const qsizetype i = present_[k];
        QByteArray tagged = naming_.names.value(i);
        if (deviceNames) {
            // The device's alphabet and length, and its form of the number («01_»).
            const QByteArray name = tagged.isEmpty() ? FileName(entries_, i).toByteArray() : tagged;
            QString rest =
                DecodeForDisplay(options_.Number ? name.mid(TrackNumberEnd(name)) : name);
            if (options_.LatinNames)
                rest = LatinFileName(rest);
            const QString made =
                options_.Number
                    ? DeviceNumbered(QStringLiteral("%1").arg(k + 1, width, 10, QLatin1Char('0')),
                                     rest, device)
                    : DeviceFileName(rest, device);
            targetNames_.append(WithoutReservedName(made.toUtf8()));
        } else if (!tagged.isEmpty() || options_.LatinNames) {
            QByteArray name = tagged.isEmpty() ? FileName(entries_, i).toByteArray() : tagged;
            if (options_.LatinNames)
                name = LatinFileName(DecodeForDisplay(name)).toUtf8();
            // «Нул» in Latin letters is a device to Windows: a name it made is one Windows opens.
            targetNames_.append(
                WithoutReservedName(options_.Number ? Numbered(k + 1, width, name) : name));
        } else {
            // Nearly every copy: the number and the source's name, made in one piece.
            const QByteArrayView name = FileName(entries_, i);
            targetNames_.append(options_.Number ? Numbered(k + 1, width, name)
                                                : name.toByteArray());
        }
    }
}

// The list's title, or the one the tags give where the list has none and the playlist's form
// can hold it; a title that is only the file name in Latin letters with Latin names.
QString PlaylistCopy::TitleOf(qsizetype i) const
{
    const QString tagged = naming_.titles.value(i);
    if (!tagged.isEmpty() && FitsForm(tagged, options_.Form))
        return tagged;
    const QString title = DecodeForDisplay(entries_.Title(i).toByteArray());
    // Only the file's name, which is written in Latin letters: so is the title.
    if (options_.LatinNames && TitleIsFileName(entries_, i))
        return LatinFileName(title);
    return title;
}

// TitleOf; but an entry whose title is only its file's name is named as the file written:
// «notitle.mp3» for the MP3 made of «notitle.flac».
QString PlaylistCopy::WrittenTitleOf(qsizetype i, const QByteArray &nameInFolder) const
{
    const QString title = TitleOf(i);
    if (!naming_.titles.value(i).isEmpty() && title == naming_.titles.value(i))
        return title;
    const qsizetype dot = nameInFolder.lastIndexOf('.');
    const QByteArray extension = dot > 0 ? nameInFolder.mid(dot) : QByteArray();
    const QByteArray own = entries_.Title(i).toByteArray();
    if (!TitleIsFileName(entries_, i) || extension.isEmpty() ||
        own.toLower().endsWith(extension.toLower()))
        return title;
    return DecodeForDisplay(WithExtension(own, extension));
}

QString PlaylistCopy::ProblemOf(const PlaylistEntries &entries, const QByteArray &playlistFile,
                                const PlaylistCopyOptions &options)
{
    if (!FormLimitsText(options))
        return {};
    return PlaylistCopy(entries, playlistFile, options).Problem();
}

QString PlaylistCopy::Problem() const
{
    if (!FormLimitsText(options_))
        return {};
    for (qsizetype k = 0; k < present_.size(); ++k) {
        const QString title = TitleOf(present_[k]);
        const QByteArray entryTitle = title.toUtf8();
        const QByteArray name =
            targetNames_.isEmpty() ? BaseName(entries_.Location(present_[k])) : targetNames_[k];
        const bool titleFits = FitsForm(title, PlaylistForm::M3u);
        if (titleFits && FitsForm(DecodeForDisplay(name), PlaylistForm::M3u))
            continue;
        return QStringLiteral("Список воспроизведения M3U записывается в кодировке "
                              "Windows-1251, а в ней нельзя записать ") +
               (titleFits ? QStringLiteral("имя файла ") + QuotedName(name)
                          : QStringLiteral("название ") + QuotedName(entryTitle)) +
               QStringLiteral(" (запись %1 списка %2). Выберите форму M3U8: в ней можно "
                              "записать любые названия. Копирование не начато.")
                   .arg(present_[k] + 1)
                   .arg(QuotedName(playlistFile_));
    }
    return {};
}

QByteArray PlaylistCopy::PlaylistName() const
{
    return options_.WritePlaylist ? PlaylistFileName(playlistFile_, options_.Form) : QByteArray();
}

std::optional<QByteArray> PlaylistCopy::Playlist(const QList<QByteArray> &namesInFolder,
                                                 const QList<qint64> &lengthsMs) const
{
    QList<WrittenEntry> listed;
    for (qsizetype k = 0; k < present_.size() && k < namesInFolder.size(); ++k) {
        const QByteArray &name = namesInFolder[k];
        if (name.isEmpty() || !FitsOneLine(name))
            continue;
        const qsizetype i = present_[k];
        const qint64 ms = lengthsMs.value(k, -1);
        listed.append({WrittenTitleOf(i, name),
                       ms >= 0 ? int((ms + 500) / 1000) : entries_.Duration(i), name});
    }
    if (listed.isEmpty())
        return std::nullopt;
    return PlaylistText(listed, options_.Form);
}

QByteArray WithExtension(const QByteArray &name, const QByteArray &extension)
{
    const qsizetype dot = name.lastIndexOf('.');
    return (dot <= 0 ? name : name.left(dot)) + extension;
}

QByteArray WithoutTrackNumber(const QByteArray &name)
{
    const qsizetype at = TrackNumberEnd(name);
    return at == 0 ? name : name.mid(at);
}

bool TitleIsFileName(const PlaylistEntries &entries, qsizetype i)
{
    const QByteArray location = entries.Location(i);
    const QByteArrayView title = entries.Title(i);
    if (title == QByteArrayView(location).sliced(location.lastIndexOf('/') + 1))
        return true;
    // The file is found under a name other than the list's bytes: a Windows-1251 list's name
    // in UTF-8, without the spaces around it.
    return title == FileNameTitle(entries.Path(i).toByteArray());
}
