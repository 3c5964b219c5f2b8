#include "playlist/M3uReader.h"

#include "playlist/PathLocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Tags are ASCII; a plain loop costs far less than the general case-insensitive compare, and
// this runs for every line that starts with '#'.
bool StartsWithTag(QByteArrayView line, QByteArrayView tag)
{
    if (line.size() < tag.size())
        return false;
    for (qsizetype i = 0; i < tag.size(); ++i)
        if (AsciiUpper(line[i]) != AsciiUpper(tag[i]))
            return false;
    return true;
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

int DurationSeconds(QByteArrayView text)
{
    text = text.trimmed();
    // Whole seconds, as nearly every player writes them, need no floating-point parse.
    if (!text.isEmpty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int seconds = 0;
        for (char c : text)
            seconds = seconds * 10 + (c - '0');
        return seconds;
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9)
        return -1;
    return int(std::lround(seconds));
}

// The seconds of an #EXTINF line: up to the first blank or comma after the tag.
static int ExtinfDuration(QByteArrayView line)
{
    QByteArrayView rest = SkipLeadingBlanks(line.sliced(8));
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != ',' && rest[end] != ' ' && rest[end] != '\t')
        ++end;
    return DurationSeconds(rest.first(end));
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
            // Keeps its buffer for the next one; a plain copy costs less than an append.
            pendingTitle_.resize(title.size());
            if (!title.isEmpty())
                std::memcpy(pendingTitle_.data(), title.data(), size_t(title.size()));
            pendingDuration_ = ExtinfDuration(line);
        }
        return;
    }
    if (sink_) {
        // No copies: the sink takes what it keeps while the line is still there.
        const QByteArray fileTitle =
            hasPendingTitle_ ? QByteArray()
                             : FileNameTitle(QByteArray::fromRawData(text.data(), text.size()));
        sink_->Entry({hasPendingTitle_ ? QByteArrayView(pendingTitle_) : QByteArrayView(fileTitle),
                      text, cut, PathForm::Plain, pendingDuration_});
        hasPendingTitle_ = false;
        pendingDuration_ = -1;
        return;
    }
    ParsedEntry entry;
    entry.Path = text.toByteArray();
    entry.PathCut = cut;
    entry.Title = hasPendingTitle_ ? pendingTitle_ : FileNameTitle(entry.Path);
    entry.Duration = pendingDuration_;
    hasPendingTitle_ = false;
    pendingDuration_ = -1;
    pendingTitle_ = QByteArray();
    entries_.append(std::move(entry));
}

QList<ParsedEntry> M3uReader::TakeEntries()
{
    hasPendingTitle_ = false;
    pendingDuration_ = -1;
    return std::exchange(entries_, {});
}
