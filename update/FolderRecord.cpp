#include "update/FolderRecord.h"

#include "engine/CopyEngine.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>

namespace {

const QByteArray kHeader = "listhauler-record 1";

bool NeedsEscape(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || c == '\\';
}

// Appends the bytes with those below 0x20, DEL and the backslash as \xHH.
void AppendEscaped(QByteArray &out, QByteArrayView bytes)
{
    if (std::none_of(bytes.begin(), bytes.end(), NeedsEscape)) {
        out.append(bytes); // nearly every name: one copy
        return;
    }
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (NeedsEscape(c)) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
}

QByteArray Escape(const QByteArray &bytes)
{
    QByteArray out;
    AppendEscaped(out, bytes);
    return out;
}

std::optional<QByteArray> Unescape(QByteArrayView text)
{
    if (!text.contains('\\'))
        return text.toByteArray();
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

void AppendNumber(QByteArray &out, qint64 n)
{
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end - digits);
}

// seconds.nanoseconds, the nanoseconds in nine digits.
void AppendTime(QByteArray &out, qint64 sec, qint64 nsec)
{
    AppendNumber(out, sec);
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, nsec);
    out += '.';
    for (qsizetype pad = 9 - (end - digits); pad > 0; --pad)
        out += '0';
    out.append(digits, end - digits);
}

bool ParseTime(QByteArrayView text, qint64 &sec, qint64 &nsec)
{
    const qsizetype dot = text.indexOf('.');
    if (dot <= 0 || text.size() - dot - 1 != 9)
        return false;
    bool a = false, b = false;
    sec = text.first(dot).toLongLong(&a);
    nsec = text.sliced(dot + 1).toLongLong(&b);
    return a && b && nsec >= 0 && nsec < 1000000000;
}

// A name the record may hold: one entry of this folder, never a path that leads elsewhere.
bool IsPlainName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\0') && !name.contains('\\');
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

QByteArray FolderRecord::Text() const
{
    QByteArray text = "# Listhauler: the files it wrote into this folder. Changing this file "
                      "makes it forget them.\n" +
                      kHeader + '\n';
    text.reserve(text.size() + files.size() * 160);
    for (const RecordedFile &f : files) {
        text += f.kind == RecordedFile::Playlist ? "playlist\t" : "file\t";
        AppendEscaped(text, f.name);
        text += '\t';
        AppendNumber(text, f.size);
        text += '\t';
        AppendTime(text, f.mtimeSec, f.mtimeNsec);
        text += '\t';
        AppendEscaped(text, f.playlist);
        if (f.kind == RecordedFile::Playlist) {
            text += '\n';
            continue;
        }
        text += '\t';
        AppendEscaped(text, f.source);
        text += '\t';
        AppendNumber(text, f.sourceSize);
        text += '\t';
        AppendTime(text, f.sourceMtimeSec, f.sourceMtimeNsec);
        text += '\t';
        AppendEscaped(text, f.settings);
        if (!f.otherNames.isEmpty() || !f.sourceId.isEmpty() || !f.measure.isEmpty()) {
            QList<QByteArray> escaped;
            // '/' separates them, so the one in a staging folder's name is escaped too.
            for (const QByteArray &n : f.otherNames)
                escaped.append(Escape(n).replace('/', "\\x2f"));
            text += '\t' + escaped.join('/');
        }
        if (!f.sourceId.isEmpty() || !f.measure.isEmpty()) {
            text += '\t';
            AppendEscaped(text, f.sourceId);
        }
        if (!f.measure.isEmpty()) {
            text += '\t';
            AppendEscaped(text, f.measure);
        }
        text += '\n';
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
    record.files.reserve(text.count('\n'));
    bool headerSeen = false;
    for (qsizetype at = 0, n = 0; at <= text.size(); ++n) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(at, end - at);
        at = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!headerSeen) {
            if (line != kHeader)
                return fail(n + 1, QStringLiteral("неизвестный формат записи"));
            headerSeen = true;
            continue;
        }
        QVarLengthArray<QByteArrayView, 12> fields;
        for (qsizetype from = 0;;) {
            const qsizetype tab = line.indexOf('\t', from);
            fields.append(line.sliced(from, (tab < 0 ? line.size() : tab) - from));
            if (tab < 0)
                break;
            from = tab + 1;
        }
        RecordedFile f;
        const bool isPlaylist = fields[0] == "playlist";
        if (!(isPlaylist && fields.size() == 5) &&
            !(fields[0] == "file" && fields.size() >= 9 && fields.size() <= 12))
            return fail(n + 1, QStringLiteral("неверная строка"));
        f.kind = isPlaylist ? RecordedFile::Playlist : RecordedFile::Copy;
        bool sizeOk = false;
        const std::optional<QByteArray> name = Unescape(fields[1]);
        const std::optional<QByteArray> playlist = Unescape(fields[4]);
        f.size = fields[2].toLongLong(&sizeOk);
        if (!name || !IsPlainName(*name) || !playlist || !sizeOk || f.size < -1 ||
            !ParseTime(fields[3], f.mtimeSec, f.mtimeNsec))
            return fail(n + 1, QStringLiteral("неверное имя, размер или время"));
        f.name = *name;
        f.playlist = *playlist;
        if (!isPlaylist) {
            const std::optional<QByteArray> source = Unescape(fields[5]);
            const std::optional<QByteArray> settings = Unescape(fields[8]);
            f.sourceSize = fields[6].toLongLong(&sizeOk);
            if (!source || source->isEmpty() || !settings || !sizeOk ||
                !ParseTime(fields[7], f.sourceMtimeSec, f.sourceMtimeNsec))
                return fail(n + 1, QStringLiteral("неверный источник"));
            f.source = *source;
            f.settings = *settings;
            if (fields.size() >= 11) {
                const std::optional<QByteArray> id = Unescape(fields[10]);
                if (!id)
                    return fail(n + 1, QStringLiteral("неверный источник"));
                f.sourceId = *id;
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
                    const bool staged = o && o->startsWith(staging) &&
                                        IsPlainName(o->mid(staging.size()));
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
