#include "playlist/PlaylistWriter.h"

#include "core/Cp1251.h"
#include "core/DisplayText.h"

namespace {

QString OneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\0')
            c = u' ';
    }
    return text;
}

} // namespace

QByteArray PlaylistText(const QList<WrittenEntry> &entries, PlaylistForm form)
{
    const bool legacy = form == PlaylistForm::M3u;
    const QByteArray eol = legacy ? "\r\n" : "\n";
    QByteArray text = "#EXTM3U" + eol;
    for (const WrittenEntry &e : entries) {
        const QString title = OneLine(e.Title);
        text += "#EXTINF:" + QByteArray::number(e.Duration >= 0 ? e.Duration : -1) + ',' +
                (legacy ? ToCp1251(title) : title.toUtf8()) + eol;
        QByteArray name = legacy ? ToCp1251(DecodeForDisplay(e.FileName)) : e.FileName;
        // A line that starts with '#' is a comment to every player.
        if (name.startsWith('#'))
            name.prepend("./");
        text += name + eol;
    }
    return text;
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
    QByteArray base = playlistPath.mid(playlistPath.lastIndexOf('/') + 1);
    const qsizetype dot = base.lastIndexOf('.');
    if (dot > 0)
        base.truncate(dot);
    if (base.isEmpty())
        base = "playlist";
    return base + (form == PlaylistForm::M3u ? ".m3u" : ".m3u8");
}
