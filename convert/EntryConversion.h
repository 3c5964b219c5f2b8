#pragma once
// A playlist's copy with conversion, as the window and the console make it: which entries are
// converted (probed before the folder's plan, which names them .mp3), and what the copy's
// options need for the sources of that plan.
#include "convert/ConversionStep.h"
#include "convert/ConvertChoice.h"
#include "engine/CopyEngine.h"
#include "playlist/PlaylistEntry.h"

#include <QList>

#include <atomic>

class FolderPlan;
struct FolderPlanRequest;

namespace convert {

struct EntryConversion {
    QList<bool> convert;    // per entry of the playlist
    QList<MadeSource> made; // per entry: the estimates of its MP3
    int converted = 0;
};

// Probes the present entries (none under When::Never).
EntryConversion PlanEntries(const PlaylistEntries &entries, const ConvertChoice &choice,
                            const std::atomic<bool> *cancel = nullptr);

// Names the converted entries in the folder's plan request, with how they are made.
void NameConversions(const EntryConversion &conversion, const ConvertChoice &choice,
                     FolderPlanRequest &request);

// The maker and, per source of the plan, what it makes; a copy already in the folder is kept,
// not made again. Nothing changes when nothing is converted.
void UseConversion(const EntryConversion &conversion, const FolderPlan &plan,
                   const PlaylistEntries &entries, const ConvertChoice &choice,
                   CopyOptions &options);

// The conversion step of a copy session for one choice: the window's kept settings or the
// console's options. The probes of Plan are kept for Apply.
class ChoiceConversion final : public ConversionStep {
public:
    explicit ChoiceConversion(ConvertChoice choice) : choice_(std::move(choice)) {}
    bool Converts() const override { return choice_.when != When::Never; }
    void Plan(FolderPlanRequest &request) override;
    void Apply(const FolderPlan &plan, const PlaylistEntries &entries,
               CopyOptions &options) const override;

private:
    ConvertChoice choice_;
    EntryConversion conversion_;
};

} // namespace convert
