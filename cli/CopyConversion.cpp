#include "cli/CopyConversion.h"

#include "cli/Console.h"
#include "cli/ConversionBackend.h"

#include <QLibrary>

struct CopyConversion::Impl {
    QCommandLineOption when{QStringLiteral("convert"), QString(), QStringLiteral("когда")};
    QCommandLineOption plays{QStringLiteral("plays"), QString(), QStringLiteral("кодеки")};
    QCommandLineOption quality{QStringLiteral("quality"), QString(), QStringLiteral("качество")};
    QCommandLineOption id3v1{QStringLiteral("id3v1"), QString(), QStringLiteral("кодировка")};
    QCommandLineOption noCovers{QStringLiteral("no-covers")};
    QCommandLineOption names{QStringLiteral("names"), QString(), QStringLiteral("откуда")};
    QCommandLineOption retag{QStringLiteral("retag")};
    QCommandLineOption level{QStringLiteral("level"), QString(), QStringLiteral("как")};
    QCommandLineOption loudness{QStringLiteral("loudness"), QString(), QStringLiteral("LUFS")};
    std::unique_ptr<ConversionBackend> backend; // only while a copy converts
};

namespace {

// Beside the program (in the build, and in the Windows program's folder), or under the library
// folder where a Linux package installs it. Never unloaded: what it made (the converter pool)
// lives as long as the copy. QLibrary adds the system's suffix (.so, .dll).
ConversionBackend *LoadBackend(QString *error)
{
    QStringList places{Console::ProgramFolder() + QStringLiteral("/listhauler-convert")};
#ifdef LISTHAULER_MODULE_DIR
    places << QStringLiteral(LISTHAULER_MODULE_DIR "/listhauler-convert");
#endif
    static QLibrary module; // kept for the life of the process
    for (const QString &place : places) {
        module.setFileName(place);
        if (!module.load()) {
            *error = module.errorString();
            continue;
        }
        if (auto make =
                reinterpret_cast<MakeConversionBackend>(module.resolve(kMakeConversionBackend)))
            return make();
        *error = module.errorString();
    }
    return nullptr;
}

} // namespace

CopyConversion::CopyConversion() : d_(std::make_unique<Impl>())
{
}
CopyConversion::~CopyConversion() = default;

QString CopyConversion::Help()
{
    return QStringLiteral(
        "  --convert=never|unsupported|all\n"
        "                   преобразовать в MP3: never — ничего (так и без параметра),\n"
        "                   unsupported — то, что устройство не воспроизводит (судя по\n"
        "                   кодеку в файле, а не по расширению), all — всё, кроме MP3\n"
        "  --plays=mp3,wma,aac,m4a,alac,flac,ogg,opus,wav\n"
        "                   что воспроизводит устройство (для unsupported; обычно mp3,wma)\n"
        "  --quality=v0|v2|v4|320|256|192|128\n"
        "                   качество MP3: VBR -V0, -V2 (так и без параметра), -V4 или\n"
        "                   постоянный поток в кбит/с\n"
        "  --id3v1=cp1251|latin1\n"
        "                   кодировка тега ID3v1 (cp1251 — для старых магнитол, так и без\n"
        "                   параметра); чего в ней нет, пишется латиницей\n"
        "  --no-covers      не вкладывать обложки в MP3\n"
        "  --retag          теги для старых магнитол и в MP3, которые копируются как есть:\n"
        "                   те же, что у преобразованных (ID3v2.3 в UTF-16, ID3v1.1,\n"
        "                   обложка до 500 пикселей); звук остаётся байт в байт, если\n"
        "                   громкость не выравнивается (--level)\n"
        "  --level=off|track|album\n"
        "                   выравнивать громкость (EBU R128): off — нет (так и без\n"
        "                   параметра), track — каждый трек, album — альбом целиком (тот же\n"
        "                   альбом и исполнитель альбома); пик не выше -1 dBTP (где нужно,\n"
        "                   громкость ниже). MP3, что копируются как есть, — без нового\n"
        "                   кодирования, шагами по 1,5 дБ\n"
        "  --loudness=-16   целевая громкость в LUFS, от -23 до -10 (так и без параметра -16)\n"
        "  --names=file|tags\n"
        "                   имена файлов: file — как у источника (так и без параметра),\n"
        "                   tags — «Исполнитель - Название» из тегов (где их нет — как у\n"
        "                   источника)\n");
}

QString CopyConversion::Usage()
{
    return QStringLiteral("                      [--convert=never|unsupported|all] [--plays=mp3,wma,...]\n"
                          "                      [--quality=v0|v2|v4|320|256|192|128]\n"
                          "                      [--id3v1=cp1251|latin1] [--no-covers] [--retag]\n"
                          "                      [--level=off|track|album] [--loudness=-16]\n"
                          "                      [--names=file|tags]\n");
}

QList<QCommandLineOption> CopyConversion::Options() const
{
    return {d_->when,  d_->plays, d_->quality, d_->id3v1,   d_->noCovers,
            d_->names, d_->retag, d_->level,   d_->loudness};
}

QString CopyConversion::Parse(const QCommandLineParser &parser,
                              const std::function<QString(const QString &)> &, bool writesPlaylist)
{
    const auto last = [&](const QCommandLineOption &o) {
        return parser.isSet(o) ? parser.values(o).constLast() : QString();
    };
    ConversionWords words;
    words.when = last(d_->when);
    words.plays = last(d_->plays);
    words.quality = last(d_->quality);
    words.id3v1 = last(d_->id3v1);
    words.names = last(d_->names);
    words.level = last(d_->level);
    words.loudness = last(d_->loudness);
    words.noCovers = parser.isSet(d_->noCovers);
    words.retag = parser.isSet(d_->retag);
    words.titles = writesPlaylist;
    const bool converts = !words.when.isEmpty() && words.when != QStringLiteral("never");
    // A value given is checked even when nothing uses it: a wrong call is said so.
    const bool needed = converts || !words.plays.isEmpty() || !words.quality.isEmpty() ||
                        !words.id3v1.isEmpty() || !words.names.isEmpty() || words.retag ||
                        !words.level.isEmpty() || !words.loudness.isEmpty();
    if (!needed && !writesPlaylist)
        return {}; // nothing converted and no tag read: the module is not needed
    QString error;
    d_->backend.reset(LoadBackend(&error));
    if (!d_->backend && !needed)
        return {}; // the written playlist keeps the list's titles
    if (!d_->backend)
        return QStringLiteral(
                   "преобразование недоступно: не загружается модуль listhauler-convert (") +
               error + QLatin1Char(')');
    return d_->backend->Parse(words);
}

QString CopyConversion::LoadForTracks()
{
    if (d_->backend)
        return {};
    QString error;
    d_->backend.reset(LoadBackend(&error));
    if (!d_->backend)
        return QStringLiteral("дорожки образа диска не копируются: не загружается модуль "
                              "listhauler-convert (") +
               error + QLatin1Char(')');
    return d_->backend->Parse({});
}

std::shared_ptr<ConversionStep> CopyConversion::Step() const
{
    return d_->backend ? d_->backend->Step() : nullptr;
}
