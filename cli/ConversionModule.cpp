// The module listhauler-convert: the console's conversion on top of convert/ and media/.
#include "cli/ConversionBackend.h"

#include "convert/EntryConversion.h"

#include <QtGlobal>

namespace {

class Backend : public ConversionBackend {
public:
    QString Parse(const QString &when, const QString &plays, const QString &quality,
                  const QString &id3v1, bool noCovers) override
    {
        QString error;
        if (!when.isEmpty() && !convert::ParseWhen(when, choice_.when, &error))
            return QStringLiteral("--convert: ") + error;
        if (!plays.isEmpty() && !convert::ParsePlays(plays, choice_.plays, &error))
            return QStringLiteral("--plays: ") + error;
        if (!quality.isEmpty() && !convert::ParseQuality(quality, choice_.media.quality, &error))
            return QStringLiteral("--quality: ") + error;
        if (!id3v1.isEmpty()) {
            if (id3v1 != QStringLiteral("cp1251") && id3v1 != QStringLiteral("latin1"))
                return QStringLiteral("--id3v1: неизвестное значение «") + id3v1 +
                       QStringLiteral("», нужно cp1251 или latin1");
            choice_.media.id3v1Cp1251 = id3v1 == QStringLiteral("cp1251");
        }
        choice_.media.covers = !noCovers;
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
