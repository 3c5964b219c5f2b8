#include "app/PlaylistRows.h"

namespace {

// Pictures of the image list that the rows use.
constexpr qint8 TrackPicture = 21;
constexpr qint8 PresentPicture = 4;
constexpr qint8 MissingPicture = 2;

} // namespace

TListItem TPlaylistRows::Item(int row) const
{
    // The state texts. "Eсть" is a Latin E followed by the Cyrillic letters сть.
    static const QString PresentText = QStringLiteral("E\u0441\u0442\u044c");
    static const QString MissingText = QStringLiteral("Нет");
    const bool present = entries_.Present(row);
    QByteArray hint = entries_.Location(row);
    // A track's image taken in place of the file its sheet names, or why it is not copied.
    if (const EntryTrack *track = entries_.Track(row); track && !track->Note.isEmpty())
        hint += '\n' + track->Note.toUtf8();
    return {entries_.Title(row).toByteArray(),
            entries_.Path(row).toByteArray(),
            std::move(hint),
            present ? PresentText : MissingText,
            TrackPicture,
            present ? PresentPicture : MissingPicture};
}
