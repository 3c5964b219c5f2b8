#pragma once
// Where a parser hands entries as soon as it is sure of them, so that looking them up can
// start while the rest of the file is still being read.
#include "playlist/ParsedEntry.h"

class ParsedEntrySink {
public:
    virtual ~ParsedEntrySink() = default;
    virtual void Entry(ParsedEntry &&entry) = 0;
    // The entries handed over so far are not entries after all: the text turned out to be
    // of another format, whose entries come later.
    virtual void DropAll() = 0;
};
