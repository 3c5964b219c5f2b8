#include "engine/fs/FileDigest.h"

#include "engine/fs/SystemSide.h"

#include <QCryptographicHash>
#include <QFile>

QByteArray HeadTailDigest(const QByteArray &path, qint64 size)
{
    constexpr qint64 kBlock = qint64(64) << 10;
    // By the path's bytes as the program carries them, through the system's own call: Qt's
    // file names on Windows are the ANSI code page's, which neither UTF-8 nor a long path fits.
    QFile f;
    if (!fsside::OpenToRead(path, f))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(f.read(kBlock));
    if (size > kBlock && f.seek(qMax(kBlock, size - kBlock)))
        hash.addData(f.read(kBlock));
    return hash.result().toHex().left(16);
}
