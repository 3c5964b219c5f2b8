#pragma once
// The window's rows, derived from the playlist's compact entries as they are painted: the
// title with the track picture, the path with its location as the tooltip, and the state text
// with its picture.
#include "platform/widgets/ListItems.h"
#include "playlist/PlaylistEntry.h"

class TPlaylistRows : public TListRows {
public:
    explicit TPlaylistRows(PlaylistEntries entries) : entries_(std::move(entries)) {}
    int Count() const override { return int(entries_.size()); }
    TListItem Item(int row) const override;

private:
    const PlaylistEntries entries_;
};
