#pragma once
// The window's conversion to MP3: the «Преобразование» group of «Параметры», kept with the
// other options under Convert/*, and what a copy from the window needs of it. A build without
// the media libraries has none of it (ConversionSettings_none.cpp).
#include "engine/CopyEngine.h"
#include "update/FolderPlan.h"

#include <memory>

class QWidget;

class ConversionSettings {
public:
    ConversionSettings();
    ~ConversionSettings();

    // The group for the options dialog, filled from the kept settings; null without media.
    QWidget *MakeGroup(QWidget *parent);
    // Keeps what the group shows.
    void SaveGroup(QWidget *group);
    // Before the folder's plan: the entries that are converted, from the kept settings.
    void Plan(FolderPlanRequest &request);
    void Apply(const FolderPlan &plan, const PlaylistEntries &entries, CopyOptions &options) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
