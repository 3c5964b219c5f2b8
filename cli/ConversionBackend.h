#pragma once
// The conversion of `copy` as the module listhauler-convert provides it. The console loads the
// module only when a copy converts: FFmpeg, TagLib and ICU are over a hundred libraries, which
// every other run (a list, a copy, an update) would otherwise load at its start.
#include "engine/CopyEngine.h"
#include "update/FolderPlan.h"

#include <QString>

class ConversionBackend {
public:
    virtual ~ConversionBackend() = default;
    // The options' values as given (empty: not given). The Russian text of a wrong one, or empty.
    virtual QString Parse(const QString &when, const QString &plays, const QString &quality,
                          const QString &id3v1, bool noCovers) = 0;
    // False when the choice converts nothing.
    virtual bool Converts() const = 0;
    virtual void Plan(FolderPlanRequest &request) = 0;
    virtual void Apply(const FolderPlan &plan, const PlaylistEntries &entries,
                       CopyOptions &options) const = 0;
};

// What the module exports under this name.
using MakeConversionBackend = ConversionBackend *(*)();
inline constexpr const char *kMakeConversionBackend = "ListhaulerMakeConversionBackend";
