#include "cli/ProgressLine.h"

#include <QList>

#include <algorithm>

namespace {

int CharColumns(char32_t c)
{
    if (QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_Enclosing)
        return 0;
    // East Asian wide and full-width letters take two columns, as wcwidth() says.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// `text` cut to at most `columns`, from its end when `fromEnd`.
QString Cut(const QString &text, int columns, bool fromEnd)
{
    const QList<uint> chars = text.toUcs4();
    QList<uint> kept;
    int used = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const uint c = chars[fromEnd ? chars.size() - 1 - i : i];
        used += CharColumns(c);
        if (used > columns)
            break;
        kept.append(c);
    }
    if (fromEnd)
        std::reverse(kept.begin(), kept.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

// The name in `columns`, its start and its end (the extension, a track's number at the end)
// kept around «…».
QString ShortName(const QString &name, int columns)
{
    if (TextColumns(name) <= columns)
        return name;
    if (columns < 1)
        return {};
    const int tail = (columns - 1) / 3;
    return Cut(name, columns - 1 - tail, false) + QStringLiteral("…") + Cut(name, tail, true);
}

QString Bar(int percent, int width)
{
    if (width == 0)
        return QString::number(percent) + QStringLiteral("% ");
    const int filled = percent * width / 100;
    return QStringLiteral("[") + QString(filled, QLatin1Char('#')) +
           QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ") +
           QString::number(percent) + QStringLiteral("% ");
}

} // namespace

int TextColumns(const QString &text)
{
    int columns = 0;
    for (const uint c : text.toUcs4())
        columns += CharColumns(c);
    return columns;
}

QString FitProgressLine(const ProgressLineParts &line, int columns)
{
    // A name shorter than this says too little: the bar gets narrower first.
    constexpr int kShortestName = 12;
    QStringList parts = line.parts;
    for (const int width : {20, 10, 0}) {
        const QString head = Bar(line.percent, width) + parts.join(QStringLiteral(", "));
        const int room = columns - TextColumns(head) - 2;
        if (room >= std::min<int>(kShortestName, TextColumns(line.name)))
            return head + QStringLiteral("  ") + ShortName(line.name, room);
    }
    // Still too wide: without the name, and then without the parts in the middle (the bytes,
    // the audio, the speed) before the counts and the time left.
    for (;;) {
        const QString head = Bar(line.percent, 0) + parts.join(QStringLiteral(", "));
        if (TextColumns(head) <= columns || parts.size() <= 2)
            return Cut(head, columns, false);
        parts.removeAt(parts.size() - 2);
    }
}
