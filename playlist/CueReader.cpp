/*
 * Parses CUE sheet text into a CueSheet and judges whether bytes look like one. Both public
 * readers first pass the bytes through PlainText, which strips a UTF-8 mark or decodes UTF-16.
 * Then ForEachLine hands each line to a callback until the callback returns false.
 * LooksLikeCueSheet runs a small state machine over the keywords in the first 64 KiB. ReadCueSheet
 * feeds every line to SheetReader, which keeps the current FILE and the open track between lines
 * and stops at the first fault; its Finish must come last, closing the open track before Spans
 * sets each track's Start, End and NotAudio.
 */
#include "playlist/CueReader.h"

#include "core/Cp1251.h"
#include "core/DisplayText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr qsizetype kSniffBytes = 64 * 1024;
constexpr qint64 kFramesPerSecond = 75;

bool IsBlank(char c)
{
    // Only space and tab count as blanks; CR and LF never reach a line, since ForEachLine splits
    // on them.
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

// The text as UTF-8 without a byte-order mark; UTF-16 with one is converted.
QByteArray PlainText(QByteArrayView bytes)
{
    // The UTF-8 mark is checked first; UTF-16 text is turned into UTF-8 so the rest reads bytes
    // the same way, and anything else passes unchanged.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.sliced(3).toByteArray();
    for (const auto &[bom, encoding] :
         {std::pair{QByteArrayView("\xFF\xFE"), QStringConverter::Utf16LE},
          std::pair{QByteArrayView("\xFE\xFF"), QStringConverter::Utf16BE}}) {
        if (bytes.startsWith(bom)) {
            QStringDecoder decode(encoding);
            return QString(decode(bytes.sliced(2))).toUtf8();
        }
    }
    return bytes.toByteArray();
}

// Calls `line(text, number)` for each line; CR LF, LF and CR alone each end one.
template <typename F> void ForEachLine(QByteArrayView text, F &&line)
{
    // Numbers start at 1 and end up in ReadFault through SheetReader.
    qint64 number = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        // A false return ends the walk; this is how a failing line stops the read.
        if (!line(text.sliced(start, i - start), number++))
            return;
        // CR LF counts once, so "a\r\nb\rc" gives lines a, b, c numbered 1, 2, 3, while "\n\n"
        // gives an empty line between.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end is still delivered.
    if (start < text.size())
        line(text.sliced(start), number);
}

// The first word, upper case, and what follows it without its leading blanks.
std::pair<QByteArray, QByteArrayView> SplitKeyword(QByteArrayView line)
{
    line = Trimmed(line);
    qsizetype end = 0;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    // `  file "x.wav" WAVE` gives "FILE" and `"x.wav" WAVE`; upper-casing lets keywords match in
    // any case.
    return {line.first(end).toByteArray().toUpper(), Trimmed(line.sliced(end))};
}

// A quoted value up to its closing quote (or the line's end), else the next word; `rest` gets
// what follows.
QByteArrayView TakeValue(QByteArrayView text, QByteArrayView *rest = nullptr)
{
    text = Trimmed(text);
    qsizetype begin = 0, end = 0, after = 0;
    // An unclosed quote runs to the line's end; `"My Song" x` gives `My Song` with rest `x`, and
    // `""` gives an empty value.
    if (text.startsWith('"')) {
        begin = 1;
        end = text.indexOf('"', 1);
        if (end < 0)
            end = text.size();
        after = std::min(end + 1, text.size());
    } else {
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        after = end;
    }
    if (rest)
        *rest = Trimmed(text.sliced(after));
    return text.sliced(begin, end - begin);
}

// A text field: quoted, or the whole rest of the line when it is not.
QByteArrayView TextValue(QByteArrayView text)
{
    // An unquoted title keeps its inner blanks, so `TITLE My Song` gives "My Song"; when quoted,
    // text after the closing quote is dropped.
    return text.startsWith('"') ? TakeValue(text) : Trimmed(text);
}

bool AllDigits(QByteArrayView text)
{
    // At most nine digits, so Number stays within int (999999999 < 2^31).
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int Number(QByteArrayView digits)
{
    int n = 0;
    for (char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// mm:ss:ff in frames, or -1. The minutes may pass 99.
qint64 ParseTime(QByteArrayView text)
{
    const QList<QByteArrayView> parts = [&] {
        QList<QByteArrayView> out;
        qsizetype from = 0;
        // The loop runs to size inclusive so the last part is taken; "03::40" yields an empty
        // middle part, which AllDigits rejects.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == ':') {
                out.append(text.sliced(from, i - from));
                from = i + 1;
            }
        }
        return out;
    }();
    if (parts.size() != 3 || !AllDigits(parts[0]) || !AllDigits(parts[1]) || !AllDigits(parts[2]))
        return -1;
    const qint64 seconds = Number(parts[1]), frames = Number(parts[2]);
    // Seconds must be under 60 and frames under 75, each at most two digits, while minutes take up
    // to nine; "03:25:40" gives (3·60+25)·75+40 = 15415 frames.
    if (seconds >= 60 || frames >= kFramesPerSecond || parts[1].size() > 2 || parts[2].size() > 2)
        return -1;
    return (qint64(Number(parts[0])) * 60 + seconds) * kFramesPerSecond + frames;
}

bool IsWord(QByteArrayView keyword)
{
    // Keywords arrive upper-cased; an unknown one passes only when it is made of A–Z, digits and
    // '_', and any other byte makes the line a fault.
    if (keyword.isEmpty())
        return false;
    for (char c : keyword)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool HasControl(QByteArrayView line)
{
    // Every control byte but tab, and DEL, counts.
    for (char c : line)
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}

// The FILE line's name and type; an unquoted name may hold blanks, and its type is its last
// word.
std::pair<QByteArrayView, QByteArray> FileValue(QByteArrayView text)
{
    if (text.startsWith('"')) {
        QByteArrayView rest;
        const QByteArrayView name = TakeValue(text, &rest);
        return {name, TakeValue(rest).toByteArray().toUpper()};
    }
    // An unquoted name may hold blanks and its last blank splits off the type: `My Album.wav WAVE`
    // gives "My Album.wav" and "WAVE"; a single word is the name with an empty type.
    const qsizetype blank = std::max(text.lastIndexOf(' '), text.lastIndexOf('\t'));
    if (blank < 0)
        return {text, {}};
    return {Trimmed(text.first(blank)), text.sliced(blank + 1).toByteArray().toUpper()};
}

class SheetReader {
public:
    explicit SheetReader(bool utf8) : utf8_(utf8) {}

    // A false return comes only through Fail and stops the walk.
    bool Line(QByteArrayView line, qint64 number)
    {
        line_ = number;
        if (HasControl(line))
            return Fail(QStringLiteral("в строке управляющий символ"));
        const auto [keyword, rest] = SplitKeyword(line);
        if (keyword.isEmpty())
            return true;
        if (keyword == "FILE")
            return File(rest);
        if (keyword == "TRACK")
            return Track(rest);
        if (keyword == "INDEX")
            return Index(rest);
        if (keyword == "REM")
            return Rem(rest);
        if (keyword == "PREGAP" || keyword == "POSTGAP")
            return Gap(keyword, rest);
        // TITLE, PERFORMER and SONGWRITER go to the disc before the first TRACK and to the open
        // track after it.
        if (keyword == "TITLE")
            Field(sheet_.Title, track().Title, rest);
        else if (keyword == "PERFORMER")
            Field(sheet_.Performer, track().Performer, rest);
        else if (keyword == "SONGWRITER")
            Field(sheet_.Songwriter, track().Songwriter, rest);
        else if (keyword == "CATALOG")
            sheet_.Catalog = TakeValue(rest).toByteArray();
        else if (keyword == "ISRC" && inTrack_)
            track().Isrc = TakeValue(rest).toByteArray();
        else if (!IsWord(keyword))
            return Fail(QStringLiteral("непонятная строка"));
        // Other keywords (FLAGS, CDTEXTFILE, …) say nothing that a copy needs.
        return true;
    }

    CueSheet Finish()
    {
        // On a clean end, the open track must still have its INDEX 01; if not, Fail removes it.
        if (!sheet_.Fault && inTrack_)
            EndTrack();
        // Spans also runs after a fault, so the tracks kept before it get their spans.
        Spans();
        return std::move(sheet_);
    }

private:
    // With no open track, scratch_ gives the reference a target; Field then writes the disc field,
    // and Gap, Rem and ISRC check inTrack_ first.
    CueTrack &track() { return inTrack_ ? sheet_.Tracks.back() : scratch_; }

    QByteArray Text(QByteArrayView value) const
    {
        // utf8_ is set once for the whole sheet, so one invalid byte sends every text field
        // through Windows-1251.
        return utf8_ ? value.toByteArray() : Cp1251ToUtf8(value.toByteArray());
    }

    void Field(QByteArray &disc, QByteArray &own, QByteArrayView rest)
    {
        (inTrack_ ? own : disc) = Text(TextValue(rest));
    }

    bool Fail(QString what)
    {
        // Clearing inTrack_ keeps Finish from closing a removed track again.
        sheet_.Fault = ReadFault{line_, std::move(what)};
        // The track being read when the sheet broke off is kept when its start is known.
        if (inTrack_ && sheet_.Tracks.back().Index01 < 0)
            sheet_.Tracks.removeLast();
        inTrack_ = false;
        return false;
    }

    bool File(QByteArrayView rest)
    {
        const auto [name, type] = FileValue(rest);
        if (name.isEmpty())
            return Fail(QStringLiteral("в строке FILE нет имени файла"));
        // file_ and fileType_ stay in force until the next FILE; a track takes them at its INDEX
        // 01, not at TRACK.
        file_ = name.toByteArray();
        fileType_ = type;
        return true;
    }

    bool Track(QByteArrayView rest)
    {
        // Opening a track closes the one before it, which must already have INDEX 01.
        if (inTrack_ && !EndTrack())
            return false;
        if (file_.isEmpty())
            return Fail(QStringLiteral("TRACK стоит до первой строки FILE"));
        QByteArrayView mode;
        const QByteArrayView number = TakeValue(rest, &mode);
        if (!AllDigits(number))
            return Fail(QStringLiteral("у TRACK нет номера"));
        CueTrack track;
        track.Number = Number(number);
        // A missing mode stays empty, and Spans then marks the track as data, since only "AUDIO"
        // counts as sound.
        track.Mode = TakeValue(mode).toByteArray().toUpper();
        sheet_.Tracks.append(std::move(track));
        inTrack_ = true;
        return true;
    }

    // A track is whole once its start is known; where it was, the track before it ends.
    bool EndTrack()
    {
        const CueTrack &track = sheet_.Tracks.back();
        if (track.Index01 < 0)
            return Fail(QStringLiteral("у дорожки %1 нет INDEX 01").arg(track.Number));
        return true;
    }

    bool Index(QByteArrayView rest)
    {
        if (!inTrack_)
            return Fail(QStringLiteral("INDEX стоит до первой строки TRACK"));
        QByteArrayView timeText;
        const QByteArrayView number = TakeValue(rest, &timeText);
        // Both the index number and its time must be valid or the line faults; "INDEX 01 00:02:00"
        // gives 150 frames.
        const qint64 time = ParseTime(TakeValue(timeText));
        if (!AllDigits(number) || time < 0)
            return Fail(QStringLiteral("неверная строка INDEX"));
        CueTrack &track = sheet_.Tracks.back();
        const int n = Number(number);
        if (n == 0) {
            track.Index00 = time;
            // INDEX 00 keeps its own file, since the gap may lie at the end of the file before.
            track.Index00File = file_;
        } else if (n == 1) {
            if (track.Index01 >= 0)
                return Fail(QStringLiteral("второй INDEX 01 у дорожки %1").arg(track.Number));
            if (track.Index00 >= 0 && track.Index00File == file_ && track.Index00 > time)
                return Fail(QStringLiteral("INDEX 00 позже INDEX 01"));
            if (sheet_.Tracks.size() > 1) {
                const CueTrack &before = sheet_.Tracks[sheet_.Tracks.size() - 2];
                // A start earlier than the previous track's in the same file is a fault, so spans
                // within one file do not run backwards.
                if (before.File == file_ && before.Index01 > time)
                    return Fail(QStringLiteral("дорожка %1 начинается раньше предыдущей")
                                    .arg(track.Number));
            }
            track.Index01 = time;
            track.File = file_;
            track.FileType = fileType_;
        }
        // INDEX 02 and up mark places inside a track; a copy does not cut there.
        return true;
    }

    bool Gap(const QByteArray &keyword, QByteArrayView rest)
    {
        // PREGAP or POSTGAP before any TRACK is ignored without its time being checked.
        if (!inTrack_)
            return true;
        const qint64 time = ParseTime(TakeValue(rest));
        if (time < 0)
            return Fail(QStringLiteral("неверное время в строке %1").arg(QLatin1String(keyword)));
        (keyword == "PREGAP" ? track().Pregap : track().Postgap) = time;
        return true;
    }

    bool Rem(QByteArrayView rest)
    {
        QByteArrayView valueText;
        // The key is upper-cased and the value is converted like a title; unknown keys, and track
        // ReplayGain keys outside a track, are dropped.
        const QByteArray key = TakeValue(rest, &valueText).toByteArray().toUpper();
        const QByteArray value = Text(TextValue(valueText));
        if (key == "DATE")
            sheet_.Date = value;
        else if (key == "GENRE")
            sheet_.Genre = value;
        else if (key == "COMMENT")
            sheet_.Comment = value;
        else if (key == "DISCID")
            sheet_.DiscId = value;
        else if (key == "REPLAYGAIN_ALBUM_GAIN")
            sheet_.AlbumGain = value;
        else if (key == "REPLAYGAIN_ALBUM_PEAK")
            sheet_.AlbumPeak = value;
        else if (key == "REPLAYGAIN_TRACK_GAIN" && inTrack_)
            track().ReplayGain = value;
        else if (key == "REPLAYGAIN_TRACK_PEAK" && inTrack_)
            track().ReplayPeak = value;
        return true;
    }

    // Each track runs to the next one's INDEX 01 in the same file, or to the file's end.
    void Spans()
    {
        QList<CueTrack> &tracks = sheet_.Tracks;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            CueTrack &track = tracks[i];
            // Only the previous track's file is compared, so a sheet with one FILE per track
            // starts every track at 0.
            const bool firstInFile = i == 0 || tracks[i - 1].File != track.File;
            // A track first in its file starts at 0, keeping a hidden gap before its INDEX 01; a
            // later track starts at its INDEX 01, so the gap between INDEX 00 and 01 ends the
            // track before: track 2's INDEX 01 04:10:00 sets track 1's End to 18750.
            track.Start = firstInFile ? 0 : track.Index01;
            track.End = i + 1 < tracks.size() && tracks[i + 1].File == track.File
                            ? tracks[i + 1].Index01
                            : -1;
            // Any mode but "AUDIO", empty included, is data; an audio track whose file is BINARY
            // or MOTOROLA is raw disc data.
            if (track.Mode != "AUDIO")
                track.NotAudio = QStringLiteral("дорожка с данными (%1), а не звук")
                                     .arg(QString::fromLatin1(track.Mode));
            else if (track.FileType == "BINARY" || track.FileType == "MOTOROLA")
                track.NotAudio =
                    QStringLiteral("файл %1 — данные диска (%2), а не звуковой файл")
                        .arg(QuotedName(track.File), QString::fromLatin1(track.FileType));
        }
    }

    const bool utf8_;
    CueSheet sheet_;
    CueTrack scratch_; // where a track's field goes before any track
    bool inTrack_ = false;
    QByteArray file_, fileType_;
    qint64 line_ = 0;
};

} // namespace

bool LooksLikeCueSheet(QByteArrayView bytes)
{
    // Only the first kSniffBytes are decoded; a line cut at that point is still read.
    const QByteArray text = PlainText(bytes.first(std::min(bytes.size(), kSniffBytes)));
    // Disc means only blanks, REM and disc fields have been seen; AfterFile means a FILE line was
    // just seen.
    enum { Disc, AfterFile, Yes, No } state = Disc;
    ForEachLine(text, [&](QByteArrayView line, qint64) {
        const QByteArray keyword = SplitKeyword(line).first;
        if (keyword.isEmpty() || keyword == "REM")
            return true;
        if (state == AfterFile) {
            // After FILE, the very next keyword other than REM decides the answer.
            state = keyword == "TRACK" ? Yes : No;
        } else if (keyword == "FILE") {
            state = AfterFile;
        } else {
            static const QByteArrayView kDiscFields[] = {
                "TITLE",    "PERFORMER", "SONGWRITER", "CATALOG",  "CDTEXTFILE", "ARRANGER",
                "COMPOSER", "MESSAGE",   "DISC_ID",    "GENRE",    "UPC_EAN",    "FLAGS",
                "ISRC",     "TOC_INFO1", "TOC_INFO2",  "SIZE_INFO"};
            // Before any FILE, a keyword not in this list rules the bytes out.
            if (std::find(std::begin(kDiscFields), std::end(kDiscFields), keyword) ==
                std::end(kDiscFields))
                state = No;
        }
        // Once the answer is known, returning false ends the walk early.
        return state != Yes && state != No;
    });
    return state == Yes;
}

CueSheet ReadCueSheet(QByteArrayView bytes)
{
    const QByteArray text = PlainText(bytes);
    SheetReader reader(IsValidUtf8(text));
    ForEachLine(text,
                [&](QByteArrayView line, qint64 number) { return reader.Line(line, number); });
    return reader.Finish();
}

QByteArray CueTime(qint64 frames)
{
    // A negative time, such as End -1, gives an empty string.
    if (frames < 0)
        return {};
    // 15415 frames give 205 s and "03:25:40"; rightJustified pads but never cuts, so 100 minutes
    // print as "100:00:00".
    const qint64 seconds = frames / kFramesPerSecond;
    return QByteArray::number(seconds / 60).rightJustified(2, '0') + ':' +
           QByteArray::number(seconds % 60).rightJustified(2, '0') + ':' +
           QByteArray::number(frames % kFramesPerSecond).rightJustified(2, '0');
}

QByteArray CueTrackTitle(const CueSheet &sheet, const CueTrack &track)
{
    const QByteArray &performer = track.Performer.isEmpty() ? sheet.Performer : track.Performer;
    const QByteArray title =
        track.Title.isEmpty()
            ? QStringLiteral("Трек %1").arg(track.Number, 2, 10, QLatin1Char('0')).toUtf8()
            : track.Title;
    // With no performer on either level, the title stands alone; otherwise "Performer - Title".
    return performer.isEmpty() ? title : performer + " - " + title;
}
