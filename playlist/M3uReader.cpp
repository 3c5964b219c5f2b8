#include "playlist/M3uReader.h"

#include "playlist/PathLocation.h"

namespace {

bool StartsWithTag(QByteArrayView line, QByteArrayView tag)
{
    return line.size() >= tag.size() &&
           line.first(tag.size()).compare(tag, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArrayView ExtinfTitle(QByteArrayView line)
{
    // IPTV lists put attributes such as tvg-name="a,b" before the title, so a comma inside
    // double quotes does not end them. When a quote is left open, the first comma is taken,
    // so a stray quote does not lose the title.
    bool quoted = false;
    qsizetype firstComma = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',') {
            if (!quoted)
                return line.sliced(i + 1);
            if (firstComma < 0)
                firstComma = i;
        }
    }
    return quoted && firstComma >= 0 ? line.sliced(firstComma + 1) : QByteArrayView();
}

void M3uReader::Line(QByteArrayView text, bool cut)
{
    const QByteArrayView line = SkipLeadingBlanks(text);
    if (line.isEmpty())
        return;
    if (line[0] == '#') {
        if (StartsWithTag(line, "#EXTINF:")) {
            const QByteArrayView title = ExtinfTitle(line);
            // An empty title would show as a blank row; it reads as no title at all.
            hasPendingTitle_ = !title.isEmpty();
            pendingTitle_ = title.toByteArray();
        }
        return;
    }
    ParsedEntry entry;
    entry.Path = text.toByteArray();
    entry.PathCut = cut;
    entry.Title = hasPendingTitle_ ? pendingTitle_ : FileNameTitle(entry.Path);
    hasPendingTitle_ = false;
    pendingTitle_ = QByteArray();
    entries_.append(std::move(entry));
}

QList<ParsedEntry> M3uReader::TakeEntries()
{
    hasPendingTitle_ = false;
    return std::exchange(entries_, {});
}
