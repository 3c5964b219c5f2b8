#include "cli/CopyConversion.h"

#include "cli/ConversionBackend.h"

#include <QFileInfo>
#include <QLibrary>

struct CopyConversion::Impl {
    QCommandLineOption when{QStringLiteral("convert"), QString(), QStringLiteral("когда")};
    QCommandLineOption plays{QStringLiteral("plays"), QString(), QStringLiteral("кодеки")};
    QCommandLineOption quality{QStringLiteral("quality"), QString(), QStringLiteral("качество")};
    QCommandLineOption id3v1{QStringLiteral("id3v1"), QString(), QStringLiteral("кодировка")};
    QCommandLineOption noCovers{QStringLiteral("no-covers")};
    std::unique_ptr<ConversionBackend> backend; // only while a copy converts
};

namespace {

// Beside the program in the build, under the library folder when installed. Never unloaded:
// what it made (the converter pool) lives as long as the copy.
ConversionBackend *LoadBackend(QString *error)
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QStringList places{QFileInfo(program).absolutePath() +
                                 QStringLiteral("/listhauler-convert.so"),
                             QStringLiteral(LISTHAULER_MODULE_DIR "/listhauler-convert.so")};
    static QLibrary module; // kept for the life of the process
    for (const QString &place : places) {
        module.setFileName(place);
        if (!module.load()) {
            *error = module.errorString();
            continue;
        }
        if (auto make = reinterpret_cast<MakeConversionBackend>(
                module.resolve(kMakeConversionBackend)))
            return make();
        *error = module.errorString();
    }
    return nullptr;
}

} // namespace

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

QString CopyConversion::Usage()
{
    return QStringLiteral("                      [--convert=never|unsupported|all] [--plays=mp3,wma,...]\n"
                          "                      [--quality=v0|v2|v4|320|256|192|128]\n"
                          "                      [--id3v1=cp1251|latin1] [--no-covers]\n");
}

QList<QCommandLineOption> CopyConversion::Options() const
{
    return {d_->when, d_->plays, d_->quality, d_->id3v1, d_->noCovers};
}

QString CopyConversion::Parse(const QCommandLineParser &parser,
                              const std::function<QString(const QString &)> &)
{
    const auto last = [&](const QCommandLineOption &o) {
        return parser.isSet(o) ? parser.values(o).constLast() : QString();
    };
    const QString when = last(d_->when);
    const bool converts = !when.isEmpty() && when != QStringLiteral("never");
    // A wrong value is a wrong call whether or not the option would take effect, so the module
    // checks the values whenever one is given; a run that converts nothing needs it for no more.
    const bool valuesGiven =
        !last(d_->plays).isEmpty() || !last(d_->quality).isEmpty() || !last(d_->id3v1).isEmpty();
    if (!converts && !valuesGiven)
        return {};
    QString error;
    d_->backend.reset(LoadBackend(&error));
    if (!d_->backend && !converts)
        return {}; // nothing to convert with, and nothing converted: the values cannot matter
    if (!d_->backend)
        return QStringLiteral("преобразование недоступно: не загружается модуль listhauler-convert (") +
               error + QLatin1Char(')');
    return d_->backend->Parse(when, last(d_->plays), last(d_->quality), last(d_->id3v1),
                              parser.isSet(d_->noCovers));
}

std::shared_ptr<ConversionStep> CopyConversion::Step() const
{
    return d_->backend ? d_->backend->Step() : nullptr;
}
