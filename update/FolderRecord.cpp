#include "update/FolderRecord.h"

#include "engine/CopyEngine.h"

namespace {

const QByteArray kHeader = "listhauler-record 1";

QByteArray Escape(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '\\') {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QByteArray> Unescape(const QByteArray &text)
{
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
        const int b = text.mid(i + 2, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += char(b);
        i += 3;
    }
    return out;
}

QByteArray Time(qint64 sec, qint64 nsec)
{
    return QByteArray::number(sec) + '.' + QByteArray::number(nsec).rightJustified(9, '0');
}

bool ParseTime(const QByteArray &text, qint64 &sec, qint64 &nsec)
{
    const qsizetype dot = text.indexOf('.');
    if (dot <= 0 || text.size() - dot - 1 != 9)
        return false;
    bool a = false, b = false;
    sec = text.left(dot).toLongLong(&a);
    nsec = text.mid(dot + 1).toLongLong(&b);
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
    for (const RecordedFile &f : files) {
        const QByteArray common = Escape(f.name) + '\t' + QByteArray::number(f.size) + '\t' +
                                  Time(f.mtimeSec, f.mtimeNsec) + '\t' + Escape(f.playlist);
        if (f.kind == RecordedFile::Playlist) {
            text += "playlist\t" + common + '\n';
            continue;
        }
        text += "file\t" + common + '\t' + Escape(f.source) + '\t' +
                QByteArray::number(f.sourceSize) + '\t' +
                Time(f.sourceMtimeSec, f.sourceMtimeNsec) + '\t' + Escape(f.settings);
        if (!f.otherNames.isEmpty() || !f.sourceId.isEmpty() || !f.measure.isEmpty()) {
            QList<QByteArray> escaped;
            // '/' separates them, so the one in a staging folder's name is escaped too.
            for (const QByteArray &n : f.otherNames)
                escaped.append(Escape(n).replace('/', "\\x2f"));
            text += '\t' + escaped.join('/');
        }
        if (!f.sourceId.isEmpty() || !f.measure.isEmpty())
            text += '\t' + Escape(f.sourceId);
        if (!f.measure.isEmpty())
            text += '\t' + Escape(f.measure);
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
    const QList<QByteArray> lines = text.split('\n');
    bool headerSeen = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray &line = lines[n];
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!headerSeen) {
            if (line != kHeader)
                return fail(n + 1, QStringLiteral("неизвестный формат записи"));
            headerSeen = true;
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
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
                for (const QByteArray &other : fields[9].split('/')) {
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
        record.files.append(f);
    }
    if (!headerSeen)
        return fail(1, QStringLiteral("неизвестный формат записи"));
    return record;
}
