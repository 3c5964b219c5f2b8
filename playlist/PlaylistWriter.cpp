/*
 * Builds extended M3U playlist bytes from a list of written entries, as one text or split into
 * parts, and names the files they go in. EntryText is the only place an entry becomes bytes, so
 * PlaylistText and PlaylistParts write identical entry lines. The form picks the line ends through
 * Eol and, for M3u, converts titles and names to Windows-1251. PlaylistFileName takes its base
 * from the opened playlist's path, and PlaylistPartNames numbers that base when the part count it
 * is given exceeds one.
 */
#include "playlist/PlaylistWriter.h"

#include "core/Cp1251.h"
#include "core/DisplayText.h"

namespace {

// Each line break or NUL becomes a space, so a title cannot end the #EXTINF line early and leave
// its tail to be read as a path.
QString OneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\0')
            c = u' ';
    }
    return text;
}

QByteArray Eol(PlaylistForm form)
{
    return form == PlaylistForm::M3u ? "\r\n" : "\n";
}

QByteArray EntryText(const WrittenEntry &e, PlaylistForm form)
{
    const bool legacy = form == PlaylistForm::M3u;
    const QByteArray eol = Eol(form);
    const QString title = OneLine(e.Title);
    // For M3U the file system's bytes are decoded for display and re-encoded in Windows-1251; M3U8
    // writes the bytes unchanged.
    QByteArray name = legacy ? ToCp1251(DecodeForDisplay(e.FileName)) : e.FileName;
    // A line that starts with '#' is a comment to every player.
    if (name.startsWith('#'))
        name.prepend("./");
    // Any negative duration is written as -1, so -5 gives "#EXTINF:-1,…".
    return "#EXTINF:" + QByteArray::number(e.Duration >= 0 ? e.Duration : -1) + ',' +
           (legacy ? ToCp1251(title) : title.toUtf8()) + eol + name + eol;
}

} // namespace

QByteArray PlaylistText(const QList<WrittenEntry> &entries, PlaylistForm form)
{
    QByteArray text = "#EXTM3U" + Eol(form);
    for (const WrittenEntry &e : entries)
        text += EntryText(e, form);
    return text;
}

QList<QByteArray> PlaylistParts(const QList<WrittenEntry> &entries, PlaylistForm form,
                                int maxEntries, int maxBytes)
{
    const QByteArray head = "#EXTM3U" + Eol(form);
    // The first part exists before any entry, so an empty list yields one part holding only the
    // header.
    QList<QByteArray> parts{head};
    qsizetype inPart = 0;
    for (const WrittenEntry &e : entries) {
        const QByteArray text = EntryText(e, form);
        // Part sizes include the header. The byte limit is tested only when the part already has
        // an entry, so an oversized entry fills a fresh part instead of leaving an empty one. With
        // maxEntries 2, three entries give parts of 2 and 1.
        const bool full =
            (maxEntries > 0 && inPart >= maxEntries) ||
            (maxBytes > 0 && inPart > 0 && parts.last().size() + text.size() > maxBytes);
        if (full) {
            parts.append(head);
            inPart = 0;
        }
        parts.last() += text;
        ++inPart;
    }
    return parts;
}

bool FitsForm(const QString &text, PlaylistForm form)
{
    bool exact = true;
    if (form == PlaylistForm::M3u)
        ToCp1251(text, &exact);
    return exact;
}

QByteArray PlaylistFileName(const QByteArray &playlistPath, PlaylistForm form)
{
    // With no '/', lastIndexOf gives -1 and mid(0) keeps the whole path.
    QByteArray base = playlistPath.mid(playlistPath.lastIndexOf('/') + 1);
    const qsizetype dot = base.lastIndexOf('.');
    // A dot at index 0 is not taken as an extension, so ".m3u" stays whole and becomes
    // ".m3u.m3u8".
    if (dot > 0)
        base.truncate(dot);
    if (base.isEmpty())
        base = "playlist";
    return base + (form == PlaylistForm::M3u ? ".m3u" : ".m3u8");
}

QList<QByteArray> PlaylistPartNames(const QByteArray &playlistPath, PlaylistForm form,
                                    qsizetype parts)
{
    const QByteArray whole = PlaylistFileName(playlistPath, form);
    if (parts <= 1)
        return {whole};
    // The whole name always ends in the form's extension, so the dot is found; "mix.m3u8" in 3
    // parts gives "mix 1.m3u8" to "mix 3.m3u8".
    const qsizetype dot = whole.lastIndexOf('.');
    QList<QByteArray> names;
    for (qsizetype i = 1; i <= parts; ++i)
        names.append(whole.left(dot) + ' ' + QByteArray::number(i) + whole.mid(dot));
    return names;
}
