#pragma once
// What knows a file again by its bytes where its identity changed (a share, another disk):
// the SHA-1 of its first and last 64 KiB, the first 16 hex digits of it.
#include <QByteArray>
#include <QByteArrayView>

// The digest of the file at `path` whose size is `size`; empty when it cannot be opened.
QByteArray HeadTailDigest(const QByteArray &path, qint64 size);

// SHA-1, on the processor's SHA instructions where it has them (several times faster than
// the portable code: a copy of many small files digests every one of them), the same digest
// as QCryptographicHash otherwise.
class Sha1 {
public:
    // `instructions` false takes the portable code on any processor (to test it).
    explicit Sha1(bool instructions = true);
    void AddData(QByteArrayView data);
    // The 20 bytes of the digest; the object is spent afterwards.
    QByteArray Result();

private:
    void Blocks(const unsigned char *data, qsizetype count);

    quint32 state_[5];
    unsigned char pending_[64];
    qsizetype pendingSize_ = 0;
    quint64 length_ = 0; // bytes added
    bool instructions_;
};
