#include "convert/ConvertChoice.h"

#include "playlist/PlaylistCopy.h"

namespace convert {

bool ParseWhen(const QString &text, When &when, QString *error)
{
    const QString word = text.trimmed().toLower();
    if (word == u"never")
        when = When::Never;
    else if (word == u"unsupported")
        when = When::Unsupported;
    else if (word == u"all")
        when = When::All;
    else {
        if (error)
            *error = QStringLiteral("Неизвестный режим преобразования «%1»: допустимы never, "
                                    "unsupported и all")
                         .arg(text);
        return false;
    }
    return true;
}

bool ParsePlays(const QString &text, QList<media::Codec> &plays, QString *error)
{
    QList<media::Codec> codecs;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const std::optional<media::Codec> codec = media::CodecFromName(part.trimmed());
        if (!codec) {
            if (error)
                *error =
                    QStringLiteral(
                        "Неизвестный формат «%1» в списке того, что играет "
                        "устройство: допустимы mp3, wma, aac, m4a, alac, flac, ogg, opus и wav")
                        .arg(part.trimmed());
            return false;
        }
        if (!codecs.contains(*codec))
            codecs.append(*codec);
    }
    if (codecs.isEmpty()) {
        if (error)
            *error = QStringLiteral("Не указано ни одного формата, который играет устройство");
        return false;
    }
    plays = codecs;
    return true;
}

bool ParseLevel(const QString &text, media::Level &level, QString *error)
{
    const std::optional<media::Level> l = media::LevelFromName(text.trimmed());
    if (!l) {
        if (error)
            *error = QStringLiteral("Неизвестный способ выравнивать громкость «%1»: допустимы "
                                    "off, track и album")
                         .arg(text);
        return false;
    }
    level = *l;
    return true;
}

bool ParseLoudness(const QString &text, double &lufs, QString *error)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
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
    const QString word = text.trimmed().toLower();
    if (word != u"file" && word != u"tags") {
        if (error)
            *error = QStringLiteral("Неизвестный способ называть файлы «%1»: допустимы file и tags")
                         .arg(text);
        return false;
    }
    fromTags = word == u"tags";
    return true;
}

bool ParseQuality(const QString &text, media::Quality &quality, QString *error)
{
    const std::optional<media::Quality> q = media::QualityFromName(text.trimmed());
    if (!q) {
        if (error)
            *error = QStringLiteral("Неизвестное качество MP3 «%1»: допустимы v0, v2, v4, 320, "
                                    "256, 192 и 128")
                         .arg(text);
        return false;
    }
    quality = *q;
    return true;
}

bool CheckConvert(const ConvertChoice &choice, const media::ProbeResult &probe)
{
    switch (choice.when) {
    case When::Never: return false;
    case When::Unsupported: return !probe.ok || !choice.plays.contains(probe.codec);
    case When::All: return !probe.ok || probe.codec != media::Codec::Mp3;
    }
    return false;
}

QByteArray Mp3Name(const QByteArray &name)
{
    return WithExtension(name, ".mp3");
}

} // namespace convert
