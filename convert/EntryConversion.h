#pragma once
// A playlist's copy with conversion, as the window and the console make it: which entries are
// converted (probed before the folder's plan, which names them .mp3), and what the copy's
// options need for the sources of that plan.
#include "convert/ConversionStep.h"
#include "convert/ConvertChoice.h"
#include "convert/ConvertPlan.h"
#include "engine/CopyEngine.h"
#include "playlist/PlaylistCopy.h"
#include "playlist/PlaylistEntry.h"
#include "update/FolderPlan.h"

#include <QList>

#include <atomic>
#include <memory>

class FolderPlan;
struct FolderPlanRequest;

namespace convert {

struct EntryConversion {
    QList<bool> convert;    // per entry of the playlist
    QList<MadeSource> made; // per entry: the estimates of its MP3
    int converted = 0;
    EntryNaming naming;               // from the tags, as the choice asks
    QList<media::ProbeResult> probes; // per entry, where the files were read
    std::shared_ptr<SourceMeasures> measures = std::make_shared<SourceMeasures>();
};

// Probes the present entries (none when the choice reads no file). A set cancel flag stops it.
EntryConversion PlanEntries(const PlaylistEntries &entries, const ConvertChoice &choice,
                            const std::atomic<bool> *cancel = nullptr);

// «Исполнитель - Название» from the tags, with the source's extension; empty when either is
// missing. A '/' in a tag cannot be in a name and becomes '-'; the rest is WindowsSafeName.
QByteArray NameFromTags(const media::ProbeResult &probe, const QByteArray &sourceName);

// Names the converted entries in the folder's plan request, with how they are made, and gives
// it the names and titles from the tags.
void NameConversions(const EntryConversion &conversion, const ConvertChoice &choice,
                     FolderPlanRequest &request);

// The maker and, per source of the plan, what it makes; a copy already in the folder is kept,
// not made again. With leveling, the maker asks a Leveler for each file's gain, which knows
// what the record or the tags say of each source's loudness. Nothing changes when nothing is
// made.
void UseConversion(const EntryConversion &conversion, const FolderPlan &plan,
                   const PlaylistEntries &entries, const ConvertChoice &choice,
                   CopyOptions &options, const PoolLimits &limits = {});

class Leveler;
// The gains of the plan's sources: albums grouped by album and album artist (with album
// leveling), each source's loudness as the record or its ReplayGain tags give it.
std::shared_ptr<Leveler> MakeLeveler(const EntryConversion &conversion, const FolderPlan &plan,
                                     const ConvertChoice &choice);

// The conversion step of a copy session for one choice: the window's kept settings or the
// console's options. The probes of Plan are kept for Apply. `limits`: how wide and far ahead
// the pool works, and where its temporary folder goes (the program takes the defaults).
class ChoiceConversion final : public ConversionStep {
public:
    explicit ChoiceConversion(ConvertChoice choice, PoolLimits limits = {})
        : choice_(std::move(choice)), limits_(std::move(limits))
    {
    }
    void Plan(FolderPlanRequest &request) override;
    void Apply(const FolderPlan &plan, const PlaylistEntries &entries,
               CopyOptions &options) const override;

private:
    ConvertChoice choice_;
    PoolLimits limits_;
    EntryConversion conversion_;
};

} // namespace convert
