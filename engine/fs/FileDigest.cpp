#include "engine/fs/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

QByteArray HeadTailDigest(const QByteArray &path, qint64 size)
{
    constexpr qint64 kBlock = qint64(64) << 10;
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(f.read(kBlock));
    if (size > kBlock && f.seek(qMax(kBlock, size - kBlock)))
        hash.addData(f.read(kBlock));
    return hash.result().toHex().left(16);
}
