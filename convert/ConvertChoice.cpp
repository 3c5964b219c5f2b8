/*
 * Turns the console's words into conversion settings and decides, per probed file, what happens to
 * it. Each option is a table of rows, each pairing a value with its console word and a Russian
 * description. Most parsers go through ParseWord, which looks the word up and, for an unknown one,
 * lists the known words in the error. CheckConvert gives the mode's verdict, and HandlingOf
 * combines it with whether the probe found MP3.
 */
#include "convert/ConvertChoice.h"

#include "playlist/PlaylistCopy.h"

namespace convert {

namespace {

// The words here are the only ones ParseWhen accepts.
constexpr media::OptionRow<When> kWhens[] = {
    {When::Never, "never", "не преобразовывать"},
    {When::Unsupported, "unsupported", "только то, что устройство не воспроизводит"},
    {When::All, "all", "все файлы"},
};

// false keeps the source's own name and true names files from their tags; ParseNames writes the
// value into namesFromTags.
constexpr media::OptionRow<bool> kNameSources[] = {
    {false, "file", "как у источника"},
    {true, "tags", "Исполнитель - Название"},
};

// The value of the row whose word is `text`, or false with the error `what` followed by the
// words it knows.
template <class Row, class T>
bool ParseWord(std::span<const Row> rows, const QString &text, T &value, const QString &what,
               QString *error)
{
    // A null row means the word is not in the table.
    const Row *row = media::RowOfWord(rows, text);
    if (!row) {
        if (error)
            *error = what.arg(text) + QStringLiteral(": допустимы ") + media::WordList(rows);
        return false;
    }
    // The output is written only on success, so a failed parse leaves the caller's earlier value
    // in place.
    value = row->value;
    return true;
}

} // namespace

std::span<const media::OptionRow<When>> Whens()
{
    return kWhens;
}

std::span<const media::OptionRow<bool>> NameSources()
{
    return kNameSources;
}

bool ParseWhen(const QString &text, When &when, QString *error)
{
    return ParseWord(Whens(), text, when, QStringLiteral("Неизвестный режим преобразования «%1»"),
                     error);
}

bool ParsePlays(const QString &text, QList<media::Codec> &plays, QString *error)
{
    QList<media::Codec> codecs;
    // Empty parts are skipped, so a trailing or doubled comma is harmless, and each part is
    // trimmed. Duplicates keep their first position: "wma, mp3,wma" gives [Wma, Mp3].
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        media::Codec codec = media::Codec::Unknown;
        if (!ParseWord(media::Codecs(), part.trimmed(), codec,
                       QStringLiteral("Неизвестный формат «%1» в списке того, что играет "
                                      "устройство"),
                       error))
            return false;
        if (!codecs.contains(codec))
            codecs.append(codec);
    }
    // A text with no codec at all, such as "" or ",", is rejected rather than giving an empty
    // list.
    if (codecs.isEmpty()) {
        if (error)
            *error = QStringLiteral("Не указано ни одного формата, который играет устройство");
        return false;
    }
    // `plays` is assigned only after every part has parsed, so the first unknown word leaves it
    // untouched.
    plays = codecs;
    return true;
}

QString PlaysText(const QList<media::Codec> &plays)
{
    QStringList words;
    for (const media::Codec codec : plays)
        words.append(media::CodecName(codec));
    return words.join(u',');
}

bool ParseLevel(const QString &text, media::Level &level, QString *error)
{
    return ParseWord(media::Levels(), text, level,
                     QStringLiteral("Неизвестный способ выравнивать громкость «%1»"), error);
}

bool ParseLoudness(const QString &text, double &lufs, QString *error)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The bounds are inclusive, so "-10" passes and "-9.5" fails; the negated test also rejects a
    // NaN.
    if (!ok || !(value >= media::kMinLoudness && value <= media::kMaxLoudness)) {
        if (error)
            *error = QStringLiteral("Громкость «%1» вне допустимого: от -23 до -10 LUFS").arg(text);
        return false;
    }
    lufs = value;
    return true;
}

bool ParseNames(const QString &text, bool &fromTags, QString *error)
{
    return ParseWord(NameSources(), text, fromTags,
                     QStringLiteral("Неизвестный способ называть файлы «%1»"), error);
}

bool ParseQuality(const QString &text, media::Quality &quality, QString *error)
{
    return ParseWord(media::Qualities(), text, quality,
                     QStringLiteral("Неизвестное качество MP3 «%1»"), error);
}

bool ParseId3v1(const QString &text, bool &cp1251, QString *error)
{
    const auto rows = media::Id3v1CodePages();
    if (const auto *row = media::RowOfWord(rows, text)) {
        cp1251 = row->value;
        return true;
    }
    // Said as the console's other two-word options say it.
    if (error)
        *error = QStringLiteral("неизвестное значение «%1», нужно %2 или %3")
                     .arg(text, QLatin1String(rows[0].word), QLatin1String(rows[1].word));
    return false;
}

bool CheckConvert(const ConvertChoice &choice, const media::ProbeResult &probe)
{
    // For example, take a FLAC file with plays {Mp3, Wma}: it is converted under Unsupported. A
    // WMA file is kept under Unsupported but converted under All.
    switch (choice.when) {
    case When::Never: return false;
    case When::Unsupported: return !probe.ok || !choice.plays.contains(probe.codec);
    case When::All: return !probe.ok || probe.codec != media::Codec::Mp3;
    }
    // Reached only for a value outside the enum.
    return false;
}

media::Handling HandlingOf(const ConvertChoice &choice, const media::ProbeResult &probe)
{
    // The last argument is true only for a file that probed as MP3, which lets HandlingOf keep its
    // frames instead of converting it.
    return media::HandlingOf(choice.media, CheckConvert(choice, probe),
                             probe.ok && probe.codec == media::Codec::Mp3);
}

QByteArray Mp3Name(const QByteArray &name)
{
    return WithExtension(name, ".mp3");
}

} // namespace convert
