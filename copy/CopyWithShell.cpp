/*
 * Copies through the shell's file operation, whose pFrom and pTo are paths each ended by a NUL,
 * with one more NUL ending the list. A copy with new names gives one destination per source under
 * FOF_MULTIDESTFILES; the playlist is made through pMadeFile, from the names the shell hands back.
 * The plan's copy also passes the update options through pUpdate.
 */
#include "copy/CopyWithShell.h"

#include "engine/CopyEngine.h"
#include "platform/shell/ShellApi.h"
#include "update/FolderPlan.h"

namespace {

// The bare name in the folder of each listed source, from what the shell hands back.
QList<QByteArray> NamesInFolder(const HANDLETOMAPPINGS &mappings)
{
    QList<QByteArray> names;
    // A null path gives an empty name, and a path with no '/' stays whole.
    for (UINT i = 0; i < mappings.uNumberOfMappings; ++i) {
        const char *path = mappings.lpSHNameMapping[i].pszNewPath;
        const QByteArray full = path ? QByteArray(path) : QByteArray();
        names.append(full.mid(full.lastIndexOf('/') + 1));
    }
    return names;
}

// pTo under FOF_MULTIDESTFILES: the folder joined with each name, NUL after each, one NUL more.
QByteArray Destinations(const QByteArray &folder, const QList<QByteArray> &names)
{
    // Folder "dest" with a.mp3 and b.mp3 gives "dest/a.mp3\0dest/b.mp3\0\0".
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    QByteArray list;
    for (const QByteArray &name : names)
        list += prefix + name + '\0';
    list.append('\0');
    return list;
}

} // namespace

// From is passed as given, so the caller ends its list with its own NULs.
int CopyWithShell(QByteArray From, QByteArray To)
{
    SHFILEOPSTRUCTA op{};
    op.hwnd = nullptr;
    op.wFunc = FO_COPY;
    op.pFrom = From.constData();
    To.append('\0'); // with the NUL that QByteArray keeps after its data: double-terminated
    op.pTo = To.constData();
    op.fFlags = 0;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = nullptr;
    return SHFileOperationA(&op);
}

int CopyWithShell(QByteArray From, QByteArray To, const PlaylistCopy &playlist)
{
    const PlaylistCopyOptions &options = playlist.Options();
    const bool renamed = !playlist.TargetNames().isEmpty();
    // Neither renamed nor with a playlist: the plain copy is enough.
    if (!renamed && !options.WritePlaylist)
        return CopyWithShell(std::move(From), std::move(To));
    SHFILEOPSTRUCTA op{};
    op.hwnd = nullptr;
    op.wFunc = FO_COPY;
    op.pFrom = From.constData();
    QByteArray destinations;
    if (renamed) {
        destinations = Destinations(To, playlist.TargetNames());
        op.fFlags |= FOF_MULTIDESTFILES;
    } else {
        // With the NUL QByteArray keeps after its data, the single folder is double-terminated.
        destinations = To + '\0';
    }
    op.pTo = destinations.constData();
    const QByteArray name = playlist.PlaylistName();
    // `name`, `made` and `destinations` live until SHFileOperationA returns, which their pointers
    // need.
    SHMADEFILEA made{name.constData(), playlist.PlaylistFile().constData(),
                     [&playlist](const HANDLETOMAPPINGS &mappings) {
                         return playlist.Playlist(NamesInFolder(mappings));
                     }};
    if (options.WritePlaylist)
        op.pMadeFile = &made;
    return SHFileOperationA(&op);
}

int CopyWithShell(QByteArray To, const FolderPlan &plan, const CopyOptions &update)
{
    QByteArray from;
    // Each of the plan's sources is NUL-ended, and the extra NUL ends the list.
    for (const QByteArray &source : plan.Sources())
        from += source + '\0';
    from.append('\0');
    SHFILEOPSTRUCTA op{};
    op.hwnd = nullptr;
    op.wFunc = FO_COPY;
    op.pFrom = from.constData();
    QByteArray destinations;
    if (!update.targetNames.isEmpty()) {
        destinations = Destinations(To, update.targetNames);
        op.fFlags |= FOF_MULTIDESTFILES;
    } else {
        destinations = To + '\0';
    }
    op.pTo = destinations.constData();
    const PlaylistCopy &playlist = plan.Copy();
    const QByteArray name = playlist.PlaylistName();
    SHMADEFILEA made{name.constData(), playlist.PlaylistFile().constData(),
                     [&playlist](const HANDLETOMAPPINGS &mappings) {
                         return playlist.Playlist(NamesInFolder(mappings));
                     }};
    if (playlist.Options().WritePlaylist)
        op.pMadeFile = &made;
    op.pUpdate = &update;
    return SHFileOperationA(&op);
}
