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

void ConversionSettings::Plan(FolderPlanRequest &) {}

void ConversionSettings::Apply(const FolderPlan &, const PlaylistEntries &, CopyOptions &) const {}
