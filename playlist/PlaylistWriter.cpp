#include "playlist/PlaylistWriter.h"

#include "core/DisplayText.h"

#include <QHash>

namespace {

// Unicode to Windows-1251, made from the one decoding table the program has.
const QHash<char16_t, char> &Cp1251Table()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QString c = QString::fromUtf8(Cp1251ToUtf8(QByteArray(1, char(b))));
            if (c.size() == 1 && c[0] != QChar::ReplacementCharacter)
                t.insert(c[0].unicode(), char(b));
        }
        return t;
    }();
    return table;
}

QByteArray ToCp1251(const QString &text, bool *exact = nullptr)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool ok = true;
    const auto &table = Cp1251Table();
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.append(char(c.unicode()));
            continue;
        }
        const auto it = table.constFind(c.unicode());
        ok = ok && it != table.cend();
        bytes.append(it != table.cend() ? *it : '?');
    }
    if (exact)
        *exact = ok;
    return bytes;
}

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
