#pragma once
// Makes text that should be UTF-8 valid UTF-8, block by block: well-formed sequences pass as
// they are, and each byte that is not part of one is read as Windows-1251, the code page of
// the older Russian playlists. A sequence cut by the end of a block waits for the next one,
// so any block sizes give the same text.
#include <QByteArray>
#include <QByteArrayView>

class Utf8Repair {
public:
    // last: no more text follows, so a sequence left incomplete is repaired now. The view is
    // valid until the next call; text that needs no repair is handed back as it came.
    QByteArrayView Feed(QByteArrayView block, bool last = false);

private:
    QByteArray pending_; // the start of a sequence that the next block may complete
    QByteArray out_;
};
