#include "cli/CopyConversion.h"

#include "convert/EntryConversion.h"

struct CopyConversion::Impl {
    convert::ConvertChoice choice;
    convert::EntryConversion conversion;
    QCommandLineOption when{QStringLiteral("convert"), QString(), QStringLiteral("когда")};
    QCommandLineOption plays{QStringLiteral("plays"), QString(), QStringLiteral("кодеки")};
    QCommandLineOption quality{QStringLiteral("quality"), QString(), QStringLiteral("качество")};
    QCommandLineOption id3v1{QStringLiteral("id3v1"), QString(), QStringLiteral("кодировка")};
    QCommandLineOption noCovers{QStringLiteral("no-covers")};
};

CopyConversion::CopyConversion() : d_(std::make_unique<Impl>()) {}
CopyConversion::~CopyConversion() = default;

QString CopyConversion::Help()
{
    return QStringLiteral(
        "  --convert=never|unsupported|all\n"
        "                   преобразовать в MP3: never — ничего (так и без параметра),\n"
        "                   unsupported — то, что устройство не воспроизводит (судя по\n"
        "                   кодеку в файле, а не по расширению), all — всё, кроме MP3\n"
        "  --plays=mp3,wma,aac,flac,ogg,opus,wav\n"
        "                   что воспроизводит устройство (для unsupported; обычно mp3,wma)\n"
        "  --quality=v0|v2|v4|320|256|192|128\n"
        "                   качество MP3: VBR -V0, -V2 (так и без параметра), -V4 или\n"
        "                   постоянный поток в кбит/с\n"
        "  --id3v1=cp1251|latin1\n"
        "                   кодировка тега ID3v1 (cp1251 — для старых магнитол, так и без\n"
        "                   параметра); чего в ней нет, пишется латиницей\n"
        "  --no-covers      не вкладывать обложки в MP3\n");
}

QList<QCommandLineOption> CopyConversion::Options() const
{
    return {d_->when, d_->plays, d_->quality, d_->id3v1, d_->noCovers};
}

QString CopyConversion::Parse(const QCommandLineParser &parser,
                              const std::function<QString(const QString &)> &shown)
{
    QString error;
    const auto last = [&](const QCommandLineOption &o) { return parser.values(o).constLast(); };
    if (parser.isSet(d_->when) && !convert::ParseWhen(last(d_->when), d_->choice.when, &error))
        return QStringLiteral("--convert: ") + error;
    if (parser.isSet(d_->plays) && !convert::ParsePlays(last(d_->plays), d_->choice.plays, &error))
        return QStringLiteral("--plays: ") + error;
    if (parser.isSet(d_->quality) &&
        !convert::ParseQuality(last(d_->quality), d_->choice.media.quality, &error))
        return QStringLiteral("--quality: ") + error;
    if (parser.isSet(d_->id3v1)) {
        const QString value = last(d_->id3v1);
        if (value != QStringLiteral("cp1251") && value != QStringLiteral("latin1"))
            return QStringLiteral("--id3v1: неизвестное значение «") + shown(value) +
                   QStringLiteral("», нужно cp1251 или latin1");
        d_->choice.media.id3v1Cp1251 = value == QStringLiteral("cp1251");
    }
    d_->choice.media.covers = !parser.isSet(d_->noCovers);
    return {};
}

void CopyConversion::Plan(FolderPlanRequest &request)
{
    d_->conversion = convert::PlanEntries(request.entries, d_->choice);
    convert::NameConversions(d_->conversion, d_->choice, request);
}

void CopyConversion::Apply(const FolderPlan &plan, const PlaylistEntries &entries,
                           CopyOptions &options) const
{
    convert::UseConversion(d_->conversion, plan, entries, d_->choice, options);
}
