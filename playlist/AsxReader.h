#pragma once
// Reads an ASX playlist the way players do, since most ASX files are not well-formed XML:
// tag and attribute names in any letter case, closing tags in another case than their
// opening, elements never closed, a bare '&' in a URL, no declaration, and bytes that are not
// UTF-8 (kept as they are and read as Windows-1251, as in M3U). Each entry's first ref href
// is an entry, entries inside repeat too, and each entryref href. Title: the entry's title,
// else the file name. Duration: the entry's duration value, hh:mm:ss(.ff).
#include "playlist/ParsedEntry.h"

#include <QList>

class AsxReader {
public:
    void Feed(QByteArrayView block);
    void Finish();
    QList<ParsedEntry> TakeEntries() { return std::exchange(entries_, {}); }

private:
    enum class State { Text, Tag, Comment };

    void Tag(QByteArrayView tag);
    void StartEntry();
    void EndEntry();
    void AddEntry(QByteArray href, bool hrefCut, QByteArray title, int duration);

    QList<ParsedEntry> entries_;
    State state_ = State::Text;
    QByteArray tag_; // between '<' and '>', kept within a limit
    bool tagCut_ = false;
    int dashes_ = 0; // in a comment: '-' seen in a row

    bool inEntry_ = false;
    bool inTitle_ = false; // the entry's title text is being read
    QByteArray href_;
    bool hrefCut_ = false;
    QByteArray title_;
    bool titleCut_ = false;
    int duration_ = -1;
};

// Seconds from an ASX duration: "hh:mm:ss", "mm:ss" or "ss", with an optional fraction of a
// second, rounded; -1 when it is none of these.
int AsxDurationSeconds(QByteArrayView text);
