// The listed files' acts through the run's gate (ActGate.h), once the targets are planned and
// before anything in the folder changes; the removals pass it one by one in RemoveFiles.
#include "engine/CopyRun.h"

namespace copyengine {

bool CopyRun::Gated(const FolderAct &act)
{
    return !options_.gate || options_.gate->Pass(act);
}

void CopyRun::GateActs()
{
    if (!options_.gate)
        return;
    for (Item &item : items_) {
        if (item.action != Action::Write && item.action != Action::Replace)
            continue;
        if (item.move) {
            // A copy already in the folder, renamed to its new name; left as it is when skipped.
            if (Gated({FolderAct::Rename, item.name, item.have}))
                continue;
            item.move = false;
            item.direct = false;
            item.staged.clear();
        } else if (Gated({item.action == Action::Replace ? FolderAct::Replace : FolderAct::Copy,
                          item.name, item.source})) {
            continue;
        }
        item.action = Action::Skip;
    }
}

} // namespace copyengine
