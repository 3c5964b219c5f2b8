#include "update/FolderRecord.h"

#include "engine/CopyEngine.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

const QByteArray kHeader = "listhauler-record 1";

constexpr bool NeedsEscape(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || c == '\\';
}

// Per byte: 1 when it is written escaped, 2 when it is only where '/' is escaped too.
constexpr std::array<unsigned char, 256> kEscapes = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = NeedsEscape(char(b)) ? 1 : 0;
    table[size_t('/')] = 2;
    return table;
}();

bool Contains(QByteArrayView text, char c)
{
    return !text.isEmpty() && std::memchr(text.data(), c, size_t(text.size())) != nullptr;
}

std::optional<QByteArray> Unescape(QByteArrayView text)
{
    if (!Contains(text, '\\'))
        return text.isEmpty() ? QByteArray() : QByteArray(text.data(), text.size());
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        bool ok = false;
        const int b = text.sliced(i + 2, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += char(b);
        i += 3;
    }
    return out;
}

// A number as the record writes it (plain digits, maybe a minus) read at once; anything else
// as Qt reads a number, so that a record a person edited reads as it always did.
qint64 ParseNumber(QByteArrayView text, bool *ok)
{
    // Up to 18 digits cannot overflow: nearly every size and time, read digit by digit.
    if (!text.isEmpty() && text.size() <= 18) {
        qint64 n = 0;
        bool digits = true;
        for (const char c : text) {
            digits = digits && c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        if (digits) {
            *ok = true;
            return n;
        }
    }
    qint64 n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && !text.isEmpty()) {
        *ok = true;
        return n;
    }
    return text.toLongLong(ok);
}

bool ParseTime(QByteArrayView text, qint64 &sec, qint64 &nsec)
{
    // The nine digits of the nanoseconds end the field.
    const qsizetype dot = text.size() - 10;
    if (dot <= 0 || text[dot] != '.')
        return false;
    bool a = false, b = false;
    sec = ParseNumber(text.first(dot), &a);
    nsec = ParseNumber(text.sliced(dot + 1), &b);
    return a && b && nsec >= 0 && nsec < 1000000000;
}

// A name the record may hold: one entry of this folder, never a path that leads elsewhere.
bool IsPlainName(QByteArrayView name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\0' || c == '\\'; });
}

// The tab-separated fields of a line, as views into it.
void SplitFields(QByteArrayView line, QVarLengthArray<QByteArrayView, 12> &fields)
{
    const char *at = line.data();
    const char *const end = line.data() + line.size();
    for (;;) {
        const auto *tab = static_cast<const char *>(std::memchr(at, '\t', size_t(end - at)));
        fields.append(QByteArrayView(at, (tab ? tab : end) - at));
        if (!tab)
            return;
        at = tab + 1;
    }
}

} // namespace

QByteArray PlaylistKey(const QByteArray &playlistPath)
{
    return playlistPath.mid(playlistPath.lastIndexOf('/') + 1);
}

QByteArray PlaylistIdentity(const QByteArray &playlistPathOrKey)
{
    const QByteArray name = PlaylistKey(playlistPathOrKey);
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

namespace {

// The record's text written straight into one buffer: a record of many thousand files is
// written after every run, and a QByteArray append per field costs more than the writing.
class TextWriter {
public:
    explicit TextWriter(QByteArray &out) : out_(out) {}
    ~TextWriter() { out_.truncate(used_); }

    // Room for `bytes` more.
    void Reserve(qsizetype bytes)
    {
        if (out_.size() - used_ >= bytes)
            return;
        out_.resize(std::max(out_.size() * 2, used_ + bytes));
    }
    void Put(char c) { out_.data()[used_++] = c; }
    void Put(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return; // an empty field has no bytes to copy, maybe not even an address
        memcpy(out_.data() + used_, bytes.data(), size_t(bytes.size()));
        used_ += bytes.size();
    }
    // Bytes below 0x20, DEL and the backslash as \xHH; with `slash`, '/' too.
    void PutEscaped(QByteArrayView bytes, bool slash = false)
    {
        const unsigned char mask = slash ? 3 : 1;
        if (std::none_of(bytes.begin(), bytes.end(), [mask](char c) {
                return kEscapes[static_cast<unsigned char>(c)] & mask;
            })) {
            Put(bytes); // nearly every name
            return;
        }
        static const char hex[] = "0123456789abcdef";
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (NeedsEscape(c) || (slash && c == '/')) {
                char *at = out_.data() + used_;
                at[0] = '\\';
                at[1] = 'x';
                at[2] = hex[b >> 4];
                at[3] = hex[b & 15];
                used_ += 4;
            } else {
                out_.data()[used_++] = c;
            }
        }
    }
    void PutNumber(qint64 n)
    {
        used_ = std::to_chars(out_.data() + used_, out_.data() + out_.size(), n).ptr - out_.data();
    }
    // seconds.nanoseconds, the nanoseconds in nine digits.
    void PutTime(qint64 sec, qint64 nsec)
    {
        PutNumber(sec);
        Put('.');
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, nsec);
        for (qsizetype pad = 9 - (end - digits); pad > 0; --pad)
            Put('0');
        Put(QByteArrayView(digits, end - digits));
    }

private:
    QByteArray &out_;
    qsizetype used_ = 0;
};

// The most a line of `f` takes: every byte escaped, every number at its longest.
qsizetype LineBound(const RecordedFile &f)
{
    qsizetype bytes = f.name.size() + f.playlist.size() + f.source.size() + f.settings.size() +
                      f.sourceId.size() + f.measure.size();
    for (const QByteArray &n : f.otherNames)
        bytes += n.size() + 1;
    return 4 * bytes + 5 * 30 + 32;
}

} // namespace

QByteArray FolderRecord::Text() const
{
    const QByteArray head = "# Listhauler: the files it wrote into this folder. Changing this file "
                            "makes it forget them.\n" +
                            kHeader + '\n';
    QByteArray text;
    {
        TextWriter w(text);
        w.Reserve(head.size() + files.size() * 200);
        w.Put(head);
        for (const RecordedFile &f : files) {
            w.Reserve(LineBound(f));
            w.Put(f.kind == RecordedFile::Playlist ? QByteArrayView("playlist\t")
                                                   : QByteArrayView("file\t"));
            w.PutEscaped(f.name);
            w.Put('\t');
            w.PutNumber(f.size);
            w.Put('\t');
            w.PutTime(f.mtimeSec, f.mtimeNsec);
            w.Put('\t');
            w.PutEscaped(f.playlist);
            if (f.kind == RecordedFile::Playlist) {
                w.Put('\n');
                continue;
            }
            w.Put('\t');
            w.PutEscaped(f.source);
            w.Put('\t');
            w.PutNumber(f.sourceSize);
            w.Put('\t');
            w.PutTime(f.sourceMtimeSec, f.sourceMtimeNsec);
            w.Put('\t');
            w.PutEscaped(f.settings);
            if (!f.otherNames.isEmpty() || !f.sourceId.isEmpty() || !f.measure.isEmpty()) {
                w.Put('\t');
                // '/' separates them, so the one in a staging folder's name is escaped too.
                for (qsizetype i = 0; i < f.otherNames.size(); ++i) {
                    if (i > 0)
                        w.Put('/');
                    w.PutEscaped(f.otherNames[i], true);
                }
            }
            if (!f.sourceId.isEmpty() || !f.measure.isEmpty()) {
                w.Put('\t');
                w.PutEscaped(f.sourceId);
            }
            if (!f.measure.isEmpty()) {
                w.Put('\t');
                w.PutEscaped(f.measure);
            }
            w.Put('\n');
        }
    }
    return text;
}

std::optional<FolderRecord> FolderRecord::Parse(const QByteArray &text, QString *why)
{
    const auto fail = [why](qsizetype line, const QString &what) {
        if (why)
            *why = QStringLiteral("строка %1: %2").arg(line).arg(what);
        return std::nullopt;
    };
    FolderRecord record;
    qsizetype lines = 0;
    for (const char *p = text.constData(), *end = p + text.size();
         (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))); ++p)
        ++lines;
    record.files.reserve(lines);
    bool headerSeen = false;
    const char *const textEnd = text.constData() + text.size();
    qsizetype n = 0; // the line's number less one, for the message
    for (const char *at = text.constData(), *end = nullptr; at; at = end ? end + 1 : nullptr, ++n) {
        end = static_cast<const char *>(std::memchr(at, '\n', size_t(textEnd - at)));
        const QByteArrayView line(at, (end ? end : textEnd) - at);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!headerSeen) {
            if (line != kHeader)
                return fail(n + 1, QStringLiteral("неизвестный формат записи"));
            headerSeen = true;
            continue;
        }
        QVarLengthArray<QByteArrayView, 12> fields;
        SplitFields(line, fields);
        RecordedFile f;
        const bool isPlaylist = fields[0] == "playlist";
        if (!(isPlaylist && fields.size() == 5) &&
            !(fields[0] == "file" && fields.size() >= 9 && fields.size() <= 12))
            return fail(n + 1, QStringLiteral("неверная строка"));
        f.kind = isPlaylist ? RecordedFile::Playlist : RecordedFile::Copy;
        bool sizeOk = false;
        std::optional<QByteArray> name = Unescape(fields[1]);
        // Every line of a list names its playlist: one shared text instead of one per line.
        const QByteArray *lastPlaylist =
            record.files.isEmpty() ? nullptr : &record.files.last().playlist;
        std::optional<QByteArray> playlist =
            lastPlaylist && !Contains(fields[4], '\\') && *lastPlaylist == fields[4]
                ? std::optional<QByteArray>(*lastPlaylist)
                : Unescape(fields[4]);
        f.size = ParseNumber(fields[2], &sizeOk);
        if (!name || !IsPlainName(*name) || !playlist || !sizeOk || f.size < -1 ||
            !ParseTime(fields[3], f.mtimeSec, f.mtimeNsec))
            return fail(n + 1, QStringLiteral("неверное имя, размер или время"));
        f.name = std::move(*name);
        f.playlist = std::move(*playlist);
        if (!isPlaylist) {
            std::optional<QByteArray> source = Unescape(fields[5]);
            std::optional<QByteArray> settings = Unescape(fields[8]);
            f.sourceSize = ParseNumber(fields[6], &sizeOk);
            if (!source || source->isEmpty() || !settings || !sizeOk ||
                !ParseTime(fields[7], f.sourceMtimeSec, f.sourceMtimeNsec))
                return fail(n + 1, QStringLiteral("неверный источник"));
            f.source = std::move(*source);
            f.settings = std::move(*settings);
            if (fields.size() >= 11) {
                std::optional<QByteArray> id = Unescape(fields[10]);
                if (!id)
                    return fail(n + 1, QStringLiteral("неверный источник"));
                f.sourceId = std::move(*id);
            }
            if (fields.size() == 12) {
                const std::optional<QByteArray> measure = Unescape(fields[11]);
                if (!measure)
                    return fail(n + 1, QStringLiteral("неверная строка"));
                f.measure = *measure;
            }
            if (fields.size() >= 10 && !fields[9].isEmpty()) {
                for (const QByteArray &other : fields[9].toByteArray().split('/')) {
                    const std::optional<QByteArray> o = Unescape(other);
                    // A name in the folder, or in the staging folder where a stopped run left it.
                    const QByteArray staging = QByteArray(kStagingFolder) + '/';
                    const bool staged =
                        o && o->startsWith(staging) && IsPlainName(o->mid(staging.size()));
                    if (!o || (!IsPlainName(*o) && !staged))
                        return fail(n + 1, QStringLiteral("неверное имя"));
                    f.otherNames.append(*o);
                }
            }
        }
        record.files.append(std::move(f));
    }
    if (!headerSeen)
        return fail(1, QStringLiteral("неизвестный формат записи"));
    return record;
}
