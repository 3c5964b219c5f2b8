#pragma once
// What knows a file again by its bytes where its identity changed (a share, another disk):
// the SHA-1 of its first and last 64 KiB, the first 16 hex digits of it.
#include <QByteArray>

// The digest of the file at `path` whose size is `size`; empty when it cannot be opened.
QByteArray HeadTailDigest(const QByteArray &path, qint64 size);
