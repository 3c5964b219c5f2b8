// A build without the media libraries: the window converts nothing and offers no options.
#include "app/ConversionSettings.h"

struct ConversionSettings::Impl {};

ConversionSettings::ConversionSettings() = default;
ConversionSettings::~ConversionSettings() = default;

QWidget *ConversionSettings::MakeGroup(QWidget *)
{
    return nullptr;
}

void ConversionSettings::SaveGroup(QWidget *) {}

std::shared_ptr<ConversionStep> ConversionSettings::Step() const
{
    return nullptr;
}
