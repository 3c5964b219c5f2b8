#include "engine/CopyText.h"

#include "core/DisplayText.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

QString FileList(const QList<QByteArray> &files)
{
    QStringList lines;
    for (const QByteArray &f : files)
        lines << QuotedName(f);
    return lines.join(QLatin1Char('\n'));
}

enum class Rounding { Nearest, Up, Down };

QString SizeText(qint64 bytes, Rounding rounding)
{
    static const QString units[] = {QStringLiteral("КБ"), QStringLiteral("МБ"),
                                    QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" байт");
    double value = static_cast<double>(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value < 10 && value != static_cast<qint64>(value) ? 1 : 0;
    const double scale = decimals ? 10 : 1;
    if (rounding == Rounding::Up)
        value = std::ceil(value * scale) / scale;
    else if (rounding == Rounding::Down)
        value = std::floor(value * scale) / scale;
    const QLocale russian(QLocale::Russian);
    return russian.toString(value, 'f', decimals) + QLatin1Char(' ') + units[unit];
}

} // namespace

QString FormatSize(qint64 bytes)
{
    return SizeText(bytes, Rounding::Nearest);
}

QString FormatDate(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString FormatDuration(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

int ProgressPermille(const CopyProgress &p)
{
    const auto permille = [](qint64 done, qint64 total) {
        return total > 0 ? static_cast<int>(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
    };
    return p.workTotal > 0 ? permille(p.workDone, p.workTotal)
                           : permille(p.bytesDone, p.bytesTotal);
}

QString AudioProgressText(const CopyProgress &p)
{
    if (p.audioMsTotal <= 0)
        return {};
    return QStringLiteral("звук ") + FormatDuration(p.audioMsDone / 1000) + QStringLiteral(" из ") +
           FormatDuration(p.audioMsTotal / 1000);
}

QString SpeedText(const CopyProgress &p)
{
    if (p.audioMsTotal > 0 || p.elapsedMs <= 0)
        return {};
    const qint64 speed = p.bytesDone * 1000 / p.elapsedMs;
    return speed > 0 ? FormatSize(speed) + QStringLiteral("/с") : QString();
}

QString RemainingText(const CopyProgress &p)
{
    if (p.remainingMs < 0)
        return {};
    return QStringLiteral("осталось ") + FormatDuration((p.remainingMs + 500) / 1000);
}

QString FilesCount(qint64 count)
{
    const qint64 tens = count % 100, ones = count % 10;
    const QString word = ones == 1 && tens != 11                              ? QStringLiteral("файл")
                         : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? QStringLiteral("файла")
                                                                              : QStringLiteral("файлов");
    return QString::number(count) + QLatin1Char(' ') + word;
}

QString LowSpaceText(const SpaceQuestion &q)
{
    return QStringLiteral("Недостаточно места в ") + QuotedName(q.destination) +
           // Up and down: rounded to the nearest, 30.2 and 29.8 MB would both read «30 МБ».
           QStringLiteral(": нужно ") + SizeText(q.needed, Rounding::Up) +
           QStringLiteral(", свободно ") + SizeText(q.available, Rounding::Down) +
           QStringLiteral(".");
}

QString FatTooLargeText(const QList<QByteArray> &files)
{
    return QStringLiteral("Эти файлы не меньше 4 ГБ, а диск FAT не может хранить такие файлы:\n") +
           FileList(files);
}

QString FileSystemName(FileSystemKind kind)
{
    return kind == FileSystemKind::ExFat ? QStringLiteral("exFAT") : QStringLiteral("FAT");
}

QString FatNamesText(const QList<QByteArray> &files, FileSystemKind kind)
{
    return QStringLiteral("В именах этих файлов есть знаки, которые диск ") + FileSystemName(kind) +
           QStringLiteral(" не допускает (\" * : < > ? \\ |):\n") + FileList(files);
}

QStringList SummaryLines(const CopyReport &report)
{
    QStringList lines;
    if (!report.error.isEmpty())
        lines << report.error;
    for (const FileOutcome &f : report.files) {
        if (f.result == FileResult::Skipped)
            lines << QStringLiteral("Пропущен: ") + QuotedName(f.source);
        else if (f.result == FileResult::Failed)
            lines << f.reason;
        else if (f.result == FileResult::NotCopied && report.error.isEmpty())
            lines << QStringLiteral("Не скопирован (отмена): ") + QuotedName(f.source);
    }
    if (report.madeFile && report.madeFile->result == FileResult::Skipped)
        lines << QStringLiteral("Не записан: ") + QuotedName(report.madeFile->source);
    else if (report.madeFile && report.madeFile->result == FileResult::Failed)
        lines << report.madeFile->reason;
    return lines;
}
