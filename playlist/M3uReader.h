#pragma once
// Reads the lines of an M3U or M3U8 playlist, extended or plain. A path line makes one entry;
// an #EXTINF line before it gives its title (the text after the first comma that stands
// outside double quotes); other lines that begin with '#' and blank lines are skipped, and
// spaces or tabs before a line's first character do not change what the line is.
#include "playlist/LineSplitter.h"
#include "playlist/ParsedEntry.h"
#include "playlist/ParsedEntrySink.h"

#include <QList>

class M3uReader : public LineSink {
public:
    void Line(QByteArrayView text, bool cut) override;
    QList<ParsedEntry> TakeEntries();
    // With a sink, each entry goes there as its path line is read instead of being kept.
    void SetSink(ParsedEntrySink *sink) { sink_ = sink; }

private:
    QList<ParsedEntry> entries_;
    ParsedEntrySink *sink_ = nullptr;
    QByteArray pendingTitle_; // from the last #EXTINF line, waiting for its path line
    bool hasPendingTitle_ = false;
    int pendingDuration_ = -1;
};

// The part of an #EXTINF line that is the title, or a null view when the line gives none.
QByteArrayView ExtinfTitle(QByteArrayView line);

// Whole seconds from a duration written as a decimal number ("215", "215.6"), rounded to the
// nearest; -1 for a negative value or text that is no number. Shared by the readers.
int DurationSeconds(QByteArrayView text);
