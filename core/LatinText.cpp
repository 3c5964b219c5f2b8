#include "core/LatinText.h"

namespace {

// Small letters from а (U+0430) to я (U+044F), by BGN/PCGN.
constexpr const char *kRussian[32] = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k",  "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "\"", "y", "'", "e", "yu", "ya",
};

// The other Cyrillic letters a Russian-speaking user's library holds (Ukrainian, Belarusian).
struct Extra {
    char16_t small;
    const char *latin;
};
constexpr Extra kOtherCyrillic[] = {
    {u'є', "ye"}, {u'і', "i"}, {u'ї', "yi"}, {u'ґ', "g"}, {u'ў', "w"}, {u'ѣ', "e"},
};

// Latin letters that have no decomposition into a base letter and a mark.
constexpr Extra kLatinLetters[] = {
    {u'ß', "ss"}, {u'æ', "ae"}, {u'ø', "o"},  {u'œ', "oe"}, {u'ł', "l"},
    {u'đ', "d"},  {u'ð', "d"},  {u'þ', "th"}, {u'ı', "i"},  {u'ŧ', "t"},
};

bool IsCyrillic(QChar c)
{
    return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF;
}

// е and ё are iotated here: at a word's start, after a vowel, й, ъ or ь.
bool IotatesE(QChar before)
{
    static const QString kAfter = QStringLiteral("аеёиоуыэюяйъь");
    return !before.isLetter() || kAfter.contains(before.toLower());
}

// The small form's romanisation, or nullptr for a character that is not in the tables.
const char *SmallLatin(char16_t small)
{
    if (small >= u'а' && small <= u'я')
        return kRussian[small - u'а'];
    if (small == u'ё')
        return "e";
    for (const Extra &e : kOtherCyrillic)
        if (e.small == small)
            return e.latin;
    for (const Extra &e : kLatinLetters)
        if (e.small == small)
            return e.latin;
    return nullptr;
}

// How a capital's romanisation is written: «Zh» before a small letter, «ZH» otherwise (as ICU
// writes it); a Latin ligature always in capitals («Æ» → «AE»).
QString Cased(const char *latin, const QString &text, qsizetype i)
{
    QString out = QString::fromLatin1(latin);
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    if (!IsCyrillic(text[i]) || !next.isLower())
        return out.toUpper();
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

QString Romanise(const QString &text, bool forFileName)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        const char16_t small = c.toLower().unicode();
        const char *latin = SmallLatin(small);
        if (latin && (small == u'е' || small == u'ё') && IotatesE(i > 0 ? text[i - 1] : QChar()))
            latin = "ye";
        if (latin && forFileName && small == u'ъ')
            latin = "'";
        if (latin) {
            out += c.isUpper() ? Cased(latin, text, i) : QString::fromLatin1(latin);
            continue;
        }
        if (IsCyrillic(c)) {
            out += c; // a letter of another language, left to the caller
            continue;
        }
        // A Latin letter with marks: its base letter (a Greek one stays as it is). Ligatures and
        // compatibility forms («ﬁ», full-width letters, «…») decompose into what they stand for.
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
        QString base;
        bool ascii = true;
        for (const QChar d : decomposed) {
            if (d.category() == QChar::Mark_NonSpacing)
                continue;
            base += d;
            ascii = ascii && d.unicode() < 0x80;
        }
        out += base.isEmpty() || !ascii ? QString(c) : base;
    }
    return out;
}

} // namespace

QString LatinLetters(const QString &text)
{
    return Romanise(text, false);
}

QString LatinFileName(const QString &name)
{
    return Romanise(name, true);
}
