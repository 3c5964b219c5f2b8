#include "playlist/PlaylistReader.h"

PlaylistReadResult ReadPlaylist(const QByteArray &fileName)
{
    Q_UNUSED(fileName);
    return {};
}
