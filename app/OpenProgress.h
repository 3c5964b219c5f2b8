#pragma once
// Reads a playlist on a worker thread while the window goes on painting. When the read takes
// longer than about 300 ms, a window-modal dialog shows the entries checked of the entries
// found, with «Отмена», which stops the read within moments.
#include "playlist/PlaylistReader.h"

#include <optional>

class QWidget;

class TOpenProgress {
public:
    static constexpr int ShowAfterMs = 300; // TWorkProgress::ShowAfterMs

    // Returns once the read is over (a local event loop runs meanwhile); nullopt when the user
    // cancelled it.
    static std::optional<PlaylistReadResult> Read(QWidget *parent, const QByteArray &fileName);
};
