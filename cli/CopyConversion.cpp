/*
 * Implements the conversion options of `copy` for a build with the media libraries. Impl holds the
 * option objects, the parsed ConvertChoice and, once loaded, the module's backend. Help and Usage
 * fill their texts with the words each option's table accepts. Parse must run on a parser that
 * already knows the options from Options: it fills the choice and loads the module only when a
 * value asks for conversion or a playlist will be written. LoadForTracks loads the module later if
 * it is still absent, and Step passes the choice to the backend, giving null while no module is
 * loaded.
 */
#include "cli/CopyConversion.h"

#include "cli/Console.h"
#include "cli/ConversionBackend.h"

#include <QLibrary>

struct CopyConversion::Impl {
    // The third argument is the value name that the parser's own help would show; the texts below
    // are built by hand from the option tables instead.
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
    // Filled by Parse and read by Step; a field whose option was not given keeps its default.
    convert::ConvertChoice choice;
};

namespace {

// Beside the program (in the build, and in the Windows program's folder), or under the library
// folder where a Linux package installs it. Never unloaded: what it made (the converter pool)
// lives as long as the copy. QLibrary adds the system's suffix (.so, .dll).
ConversionBackend *LoadBackend(QString *error)
{
    // The program's folder is tried first, so a module beside the program is chosen over an
    // installed one.
    QStringList places{Console::ProgramFolder() + QStringLiteral("/listhauler-convert")};
#ifdef LISTHAULER_MODULE_DIR
    places << QStringLiteral(LISTHAULER_MODULE_DIR "/listhauler-convert");
#endif
    // Static, so the one object is reused by every call and the module it loaded outlives
    // LoadBackend.
    static QLibrary module; // kept for the life of the process
    for (const QString &place : places) {
        module.setFileName(place);
        // A place that fails keeps its reason and the next place is tried; at the end, `error`
        // holds the reason of the last place tried.
        if (!module.load()) {
            *error = module.errorString();
            continue;
        }
        // A module that loads but has no factory also counts as a failure, with resolve's reason;
        // the backend that make() returns is owned by the caller.
        if (auto make =
                reinterpret_cast<MakeConversionBackend>(module.resolve(kMakeConversionBackend)))
            return make();
        *error = module.errorString();
    }
    // Reached only after every place has failed, so `*error` is always set here: the list holds at
    // least one place.
    return nullptr;
}

// The words an option takes, from its table: "never|unsupported|all".
template <class Row> QString Words(std::span<const Row> rows, QChar between = u'|')
{
    // With a '|' separator, rows with the words never, unsupported and all give
    // "never|unsupported|all"; no rows give an empty string.
    QStringList words;
    for (const Row &row : rows)
        words.append(QLatin1String(row.word));
    return words.join(between);
}

} // namespace

// Each object gets its own options and an empty backend; the module is loaded later, in Parse or
// LoadForTracks.
CopyConversion::CopyConversion() : d_(std::make_unique<Impl>())
{
}
CopyConversion::~CopyConversion() = default;

// Each %N takes one table's words; the codecs are joined with commas because --plays takes a list,
// and --loudness has no table, so its range is written in the text.
QString CopyConversion::Help()
{
    return QStringLiteral(
               "  --convert=%1\n"
               "                   преобразовать в MP3: never — ничего (так и без параметра),\n"
               "                   unsupported — то, что устройство не воспроизводит (судя по\n"
               "                   кодеку в файле, а не по расширению), all — всё, кроме MP3\n"
               "  --plays=%2\n"
               "                   что воспроизводит устройство (для unsupported; обычно mp3,wma)\n"
               "  --quality=%3\n"
               "                   качество MP3: VBR -V0, -V2 (так и без параметра), -V4 или\n"
               "                   постоянный поток в кбит/с\n"
               "  --id3v1=%4\n"
               "                   кодировка тега ID3v1 (cp1251 — для старых магнитол, так и без\n"
               "                   параметра); чего в ней нет, пишется латиницей\n"
               "  --no-covers      не вкладывать обложки в MP3\n"
               "  --retag          теги для старых магнитол и в MP3, которые копируются как есть:\n"
               "                   те же, что у преобразованных (ID3v2.3 в UTF-16, ID3v1.1,\n"
               "                   обложка до 500 пикселей); звук остаётся байт в байт, если\n"
               "                   громкость не выравнивается (--level)\n"
               "  --level=%5\n"
               "                   выравнивать громкость (EBU R128): off — нет (так и без\n"
               "                   параметра), track — каждый трек, album — альбом целиком (тот "
               "же\n"
               "                   альбом и исполнитель альбома); пик не выше -1 dBTP (где нужно,\n"
               "                   громкость ниже). MP3, что копируются как есть, — без нового\n"
               "                   кодирования, шагами по 1,5 дБ\n"
               "  --loudness=-16   целевая громкость в LUFS, от -23 до -10 (так и без параметра "
               "-16)\n"
               "  --names=%6\n"
               "                   имена файлов: file — как у источника (так и без параметра),\n"
               "                   tags — «Исполнитель - Название» из тегов (где их нет — как у\n"
               "                   источника)\n")
        .arg(Words(convert::Whens()), Words(media::Codecs(), u','), Words(media::Qualities()),
             Words(media::Id3v1CodePages()), Words(media::Levels()), Words(convert::NameSources()));
}

// Uses the same tables as Help, except that --plays shows an example list instead of every codec.
QString CopyConversion::Usage()
{
    return QStringLiteral("                      [--convert=%1] [--plays=mp3,wma,...]\n"
                          "                      [--quality=%2]\n"
                          "                      [--id3v1=%3] [--no-covers] [--retag]\n"
                          "                      [--level=%4] [--loudness=-16]\n"
                          "                      [--names=%5]\n")
        .arg(Words(convert::Whens()), Words(media::Qualities()), Words(media::Id3v1CodePages()),
             Words(media::Levels()), Words(convert::NameSources()));
}

// Parse queries the parser with these same objects, so they must be added to the parser before it
// parses.
QList<QCommandLineOption> CopyConversion::Options() const
{
    return {d_->when,  d_->plays, d_->quality, d_->id3v1,   d_->noCovers,
            d_->names, d_->retag, d_->level,   d_->loudness};
}

QString CopyConversion::Parse(const QCommandLineParser &parser,
                              const std::function<QString(const QString &)> &, bool writesPlaylist)
{
    // When an option is repeated, only its last value counts; an option that is absent, or given
    // with an empty value, yields empty text and is skipped below.
    const auto last = [&](const QCommandLineOption &o) {
        return parser.isSet(o) ? parser.values(o).constLast() : QString();
    };
    // Each value against its option's table; the text of a wrong one names the option.
    convert::ConvertChoice &c = d_->choice;
    // Pairs each option with the parser that writes into its field of the choice. When several
    // values are wrong, the first one in this order is the one reported.
    const struct {
        const QCommandLineOption &option;
        std::function<bool(const QString &, QString *)> parse;
    } values[] = {
        {d_->when, [&c](const QString &t, QString *e) { return convert::ParseWhen(t, c.when, e); }},
        {d_->plays,
         [&c](const QString &t, QString *e) { return convert::ParsePlays(t, c.plays, e); }},
        {d_->quality, [&c](const QString &t,
                           QString *e) { return convert::ParseQuality(t, c.media.quality, e); }},
        {d_->names,
         [&c](const QString &t, QString *e) { return convert::ParseNames(t, c.namesFromTags, e); }},
        {d_->level,
         [&c](const QString &t, QString *e) { return convert::ParseLevel(t, c.media.level, e); }},
        {d_->loudness, [&c](const QString &t,
                            QString *e) { return convert::ParseLoudness(t, c.media.loudness, e); }},
        {d_->id3v1, [&c](const QString &t,
                         QString *e) { return convert::ParseId3v1(t, c.media.id3v1Cp1251, e); }},
    };
    // A value given is checked even when nothing uses it: a wrong call is said so.
    bool given = parser.isSet(d_->retag);
    // For example, --convert=never alone leaves `given` false, while --quality=-V0 alone makes it
    // true.
    for (const auto &v : values) {
        const QString text = last(v.option);
        if (text.isEmpty())
            continue;
        QString error;
        // The first wrong value ends Parse; the choice may already hold the values parsed before
        // it.
        if (!v.parse(text, &error))
            return QStringLiteral("--") + v.option.names().constFirst() + QStringLiteral(": ") +
                   error;
        // --convert=never alone converts nothing, as without it.
        given = given || &v.option != &d_->when || c.when != convert::When::Never;
    }
    // These flags take no value and are set whether or not anything else was given.
    c.media.covers = !parser.isSet(d_->noCovers);
    c.media.retagMp3 = parser.isSet(d_->retag);
    c.titlesFromTags = writesPlaylist;
    // With no conversion option and no playlist to write, no module is loaded, and Step returns
    // null unless LoadForTracks loads one later.
    if (!given && !writesPlaylist)
        return {}; // nothing converted and no tag read: the module is not needed
    QString error;
    d_->backend.reset(LoadBackend(&error));
    if (!d_->backend && !given)
        return {}; // the written playlist keeps the list's titles
    // A conversion option was given, so a module that cannot be loaded is an error that carries
    // the loader's reason.
    if (!d_->backend)
        return QStringLiteral(
                   "преобразование недоступно: не загружается модуль listhauler-convert (") +
               error + QLatin1Char(')');
    return {};
}

// Keeps a backend that Parse already loaded; otherwise it tries now, whatever the options asked.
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
    return {};
}

// The backend builds the step from the choice as it stands at the time of the call.
std::shared_ptr<ConversionStep> CopyConversion::Step() const
{
    return d_->backend ? d_->backend->Step(d_->choice) : nullptr;
}
