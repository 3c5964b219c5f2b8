#pragma once
// The conversion step of a copy session, as the session sees it: which entries are converted
// (probed before the folder's plan, which names them .mp3), and what the engine needs for the
// sources of that plan. Implemented once, by convert::ChoiceConversion; the console reaches it
// through a module that it loads only when a copy converts, so this header names no codec.
struct CopyOptions;
class FolderPlan;
struct FolderPlanRequest;
class PlaylistEntries;

class ConversionStep {
public:
    virtual ~ConversionStep() = default;
    // Probes the request's present entries and names the converted ones in it (reads files).
    virtual void Plan(FolderPlanRequest &request) = 0;
    // The maker and, per source of the plan, what it makes.
    virtual void Apply(const FolderPlan &plan, const PlaylistEntries &entries,
                       CopyOptions &options) const = 0;
};
