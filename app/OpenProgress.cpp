/*
 * Hands ReadPlaylist to TWorkProgress, sharing ReadControl's found, checked and cancel atomics
 * with its progress dialog.
 */
#include "app/OpenProgress.h"

#include "app/WorkProgress.h"

std::optional<PlaylistReadResult> TOpenProgress::Read(QWidget *parent, const QByteArray &fileName)
{
    ReadControl control;
    PlaylistReadResult result;
    const bool done = TWorkProgress::Run(
        parent, QStringLiteral("Открытие списка"),
        {control.found, control.checked, control.cancel},
        [&] { result = ReadPlaylist(fileName, &control); });
    // Either the dialog's cancel or the reader's own Cancelled flag throws the partial result
    // away.
    if (!done || result.Cancelled)
        return std::nullopt;
    return result;
}
