// The module listhauler-convert: the console's conversion on top of convert/ and media/.
#include "cli/ConversionBackend.h"

#include "convert/EntryConversion.h"

#include <QtGlobal>

namespace {

class Backend : public ConversionBackend {
public:
    QString Parse(const ConversionWords &w) override
    {
        QString error;
        if (!w.when.isEmpty() && !convert::ParseWhen(w.when, choice_.when, &error))
            return QStringLiteral("--convert: ") + error;
        if (!w.plays.isEmpty() && !convert::ParsePlays(w.plays, choice_.plays, &error))
            return QStringLiteral("--plays: ") + error;
        if (!w.quality.isEmpty() &&
            !convert::ParseQuality(w.quality, choice_.media.quality, &error))
            return QStringLiteral("--quality: ") + error;
        if (!w.names.isEmpty() && !convert::ParseNames(w.names, choice_.namesFromTags, &error))
            return QStringLiteral("--names: ") + error;
        if (!w.level.isEmpty() && !convert::ParseLevel(w.level, choice_.media.level, &error))
            return QStringLiteral("--level: ") + error;
        if (!w.loudness.isEmpty() &&
            !convert::ParseLoudness(w.loudness, choice_.media.loudness, &error))
            return QStringLiteral("--loudness: ") + error;
        if (!w.id3v1.isEmpty()) {
            if (w.id3v1 != QStringLiteral("cp1251") && w.id3v1 != QStringLiteral("latin1"))
                return QStringLiteral("--id3v1: неизвестное значение «") + w.id3v1 +
                       QStringLiteral("», нужно cp1251 или latin1");
            choice_.media.id3v1Cp1251 = w.id3v1 == QStringLiteral("cp1251");
        }
        choice_.media.covers = !w.noCovers;
        choice_.media.retagMp3 = w.retag;
        choice_.titlesFromTags = w.titles;
        return {};
    }

    std::shared_ptr<ConversionStep> Step() const override
    {
        return std::make_shared<convert::ChoiceConversion>(choice_);
    }

private:
    convert::ConvertChoice choice_;
};

} // namespace

extern "C" Q_DECL_EXPORT ConversionBackend *ListhaulerMakeConversionBackend()
{
    return new Backend;
}
