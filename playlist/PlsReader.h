#pragma once
// Reads the lines of a PLS playlist: FileN= gives the path of entry N, TitleN= its title (the
// file name when absent). Keys are matched in any case, entries come in the order of N, and
// an entry without a FileN key is dropped. Only keys of the [playlist] section count.
#include "playlist/LineSplitter.h"
#include "playlist/ParsedEntry.h"

#include <QList>
#include <map>

class PlsReader : public LineSink {
public:
    void Line(QByteArrayView text, bool cut) override;
    QList<ParsedEntry> TakeEntries();

private:
    struct Slot {
        ParsedEntry Entry;
        bool HasFile = false;
        bool HasTitle = false;
    };
    // Entry numbers as digit strings without leading zeros, ordered as numbers, so that any
    // number of digits works without overflow.
    struct NumberLess {
        bool operator()(const QByteArray &a, const QByteArray &b) const
        {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };
    std::map<QByteArray, Slot, NumberLess> slots_;
    bool inPlaylistSection_ = false;
};

// A "[playlist]" line, in any case, blanks around it allowed.
bool IsPlsSectionLine(QByteArrayView line);

// A "FileN=" line, in any case: where a PLS file's entries start.
bool IsPlsFileLine(QByteArrayView line);
