/*
 * Collects PLS entries line by line. Line routes each line: a bracketed line switches key reading
 * on or off by section, and ParseKey splits the rest into a kind, a normalised number and a value.
 * Each key fills the slot for its number in slots_, so an entry's keys may come in any order, and
 * a repeated key replaces the earlier value. TakeEntries emits the slots in numeric order, drops
 * those without a file, gives the rest a title from the file name when they lack one, and empties
 * the map.
 */
#include "playlist/PlsReader.h"

#include "playlist/M3uReader.h"
#include "playlist/PathLocation.h"

namespace {

QByteArrayView TrimTrailingBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// kind None means the line holds no recognised key; number and value are then unset.
struct Key {
    enum Kind { None, File, Title, Length } kind = None;
    QByteArray number; // without leading zeros
    QByteArrayView value;
};

// "FileN=value" or "TitleN=value", in any case, blanks allowed around the key.
Key ParseKey(QByteArrayView line)
{
    line = SkipLeadingBlanks(line);
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return {};
    const QByteArrayView name = TrimTrailingBlanks(line.first(equals));
    Key key;
    qsizetype digits = 0;
    // The size test demands at least one character after the prefix, and the loop below allows
    // only digits there, so "File=" and "Filex1=" are rejected.
    if (name.size() > 4 && name.first(4).compare("file", Qt::CaseInsensitive) == 0) {
        key.kind = Key::File;
        digits = 4;
    } else if (name.size() > 5 && name.first(5).compare("title", Qt::CaseInsensitive) == 0) {
        key.kind = Key::Title;
        digits = 5;
    } else if (name.size() > 6 && name.first(6).compare("length", Qt::CaseInsensitive) == 0) {
        key.kind = Key::Length;
        digits = 6;
    } else {
        return {};
    }
    QByteArrayView number = name.sliced(digits);
    for (char c : number)
        if (!IsDigit(c))
            return {};
    // One digit is always kept, so "File007" and "File7" share slot "7", and "File00" becomes "0".
    while (number.size() > 1 && number.front() == '0')
        number = number.sliced(1);
    key.number = number.toByteArray();
    // The value is everything after '=', blanks included, untrimmed.
    key.value = line.sliced(equals + 1);
    return key;
}

} // namespace

// Both are asked of every line until the format is known: the first byte turns nearly every
// line of an M3U away before any scan of the whole line.
bool IsPlsSectionLine(QByteArrayView line)
{
    line = SkipLeadingBlanks(line);
    return line.startsWith('[') &&
           TrimTrailingBlanks(line).compare("[playlist]", Qt::CaseInsensitive) == 0;
}

bool IsPlsFileLine(QByteArrayView line)
{
    const QByteArrayView rest = SkipLeadingBlanks(line);
    // The first-byte test skips ParseKey for most lines of other formats.
    if (rest.isEmpty() || (rest[0] != 'f' && rest[0] != 'F'))
        return false;
    return ParseKey(rest).kind == Key::File;
}

void PlsReader::Line(QByteArrayView text, bool cut)
{
    const QByteArrayView line = SkipLeadingBlanks(text);
    // Any line starting with '[' is a section header; one other than [playlist] turns keys off
    // until the next [playlist].
    if (line.startsWith('[')) {
        inPlaylistSection_ = IsPlsSectionLine(line);
        return;
    }
    if (!inPlaylistSection_)
        return;
    const Key key = ParseKey(line);
    if (key.kind == Key::None)
        return;
    // A Title or Length key also creates a slot; TakeEntries drops it unless a File key follows.
    Slot &slot = slots_[key.number];
    if (key.kind == Key::File) {
        slot.Entry.Path = key.value.toByteArray();
        slot.Entry.PathCut = cut;
        slot.HasFile = true;
    } else if (key.kind == Key::Length) {
        slot.Entry.Duration = DurationSeconds(key.value);
    } else {
        slot.Entry.Title = key.value.toByteArray();
        slot.HasTitle = !key.value.isEmpty(); // an empty title shows the file name, as in M3U
    }
}

QList<ParsedEntry> PlsReader::TakeEntries()
{
    QList<ParsedEntry> entries;
    entries.reserve(qsizetype(slots_.size()));
    for (auto &[number, slot] : slots_) {
        if (!slot.HasFile)
            continue;
        if (!slot.HasTitle)
            slot.Entry.Title = FileNameTitle(slot.Entry.Path);
        // The entry is moved out, which is fine because slots_ is cleared right after.
        entries.append(std::move(slot.Entry));
    }
    slots_.clear();
    return entries;
}
