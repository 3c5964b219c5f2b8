#include "playlist/PlaylistCopy.h"

#include "core/DisplayText.h"

namespace {

QByteArray BaseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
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
                           PlaylistCopyOptions options, QList<qsizetype> listed)
    : entries_(std::move(entries)), playlistFile_(std::move(playlistFile)), options_(options),
      present_(std::move(listed))
{
    NameListed();
}

void PlaylistCopy::NameListed()
{
    if (!options_.Number)
        return;
    const int width = qMax(2, int(QByteArray::number(present_.size()).size()));
    for (qsizetype k = 0; k < present_.size(); ++k)
        targetNames_.append(QByteArray::number(k + 1).rightJustified(width, '0') + " - " +
                            BaseName(entries_.Location(present_[k])));
}

QString PlaylistCopy::Problem() const
{
    if (!options_.WritePlaylist || options_.Form != PlaylistForm::M3u)
        return {};
    for (qsizetype k = 0; k < present_.size(); ++k) {
        const QByteArray entryTitle = entries_.Title(present_[k]).toByteArray();
        const QString title = DecodeForDisplay(entryTitle);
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
        listed.append({DecodeForDisplay(entries_.Title(i).toByteArray()),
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
