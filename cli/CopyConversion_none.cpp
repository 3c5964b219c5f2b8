// A build without the media libraries: copies are never converted, and the console offers no
// conversion options.
#include "cli/CopyConversion.h"

struct CopyConversion::Impl {};

CopyConversion::CopyConversion() = default;
CopyConversion::~CopyConversion() = default;

QString CopyConversion::Help()
{
    return {};
}

QString CopyConversion::Usage()
{
    return {};
}

QList<QCommandLineOption> CopyConversion::Options() const
{
    return {};
}

QString CopyConversion::Parse(const QCommandLineParser &,
                              const std::function<QString(const QString &)> &, bool)
{
    return {};
}

QString CopyConversion::LoadForTracks()
{
    return QStringLiteral("дорожки образа диска не копируются: эта сборка не преобразует звук");
}

std::shared_ptr<ConversionStep> CopyConversion::Step() const
{
    return nullptr;
}
