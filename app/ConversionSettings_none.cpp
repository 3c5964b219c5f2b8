// A build without the media libraries: the window converts nothing and offers no options.
#include "app/ConversionSettings.h"

struct ConversionGroup::Fields {};
ConversionGroup::~ConversionGroup() = default;

struct ConversionSettings::Impl {};

ConversionSettings::ConversionSettings() = default;
ConversionSettings::~ConversionSettings() = default;

ConversionGroup *ConversionSettings::MakeGroup(QWidget *)
{
    return nullptr;
}

void ConversionSettings::SaveGroup(const ConversionGroup *)
{
}

std::shared_ptr<ConversionStep> ConversionSettings::Step() const
{
    return nullptr;
}
