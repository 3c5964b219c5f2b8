#pragma once
// Where a parser hands entries as soon as it is sure of them, so that looking them up can
// start while the rest of the file is still being read.
#include "playlist/ParsedEntry.h"

#include <QByteArrayView>

// One entry as views into the parser's own text, valid only during the call.
struct ParsedEntryView {
    QByteArrayView Title;
    QByteArrayView Path;
    bool PathCut = false;
    PathForm Form = PathForm::Plain;
    int Duration = -1;

    static ParsedEntryView Of(const ParsedEntry &e)
    {
        return {e.Title, e.Path, e.PathCut, e.Form, e.Duration};
    }
};

class ParsedEntrySink {
public:
    virtual ~ParsedEntrySink() = default;
    virtual void Entry(const ParsedEntryView &entry) = 0;
    // The entries handed over so far are not entries after all: the text turned out to be
    // of another format, whose entries come later.
    virtual void DropAll() = 0;
};
