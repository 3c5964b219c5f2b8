#pragma once
// Cuts text, handed over in blocks of any size, into lines. A line ends at a line feed, a
// carriage return, or a carriage-return/line-feed pair (even when the pair straddles two
// blocks); a Ctrl-Z ends the input as the end of the file would. Memory stays bounded: a line
// longer than kMaxLineBytes keeps only its first kMaxLineBytes bytes and is reported as cut.
#include <QByteArray>
#include <QByteArrayView>

class LineSink {
public:
    virtual ~LineSink() = default;
    // text is valid only during the call. cut: the line was longer than kMaxLineBytes.
    virtual void Line(QByteArrayView text, bool cut) = 0;
};

// The line without the spaces and tabs before its first character, which do not change what
// a line is.
inline QByteArrayView SkipLeadingBlanks(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.sliced(i);
}

class LineSplitter {
public:
    static constexpr qsizetype kMaxLineBytes = 32 * 1024;

    explicit LineSplitter(LineSink &sink) : sink_(sink) {}

    void Feed(QByteArrayView block);
    // Hands over a last line that has no line end.
    void Finish();
    // A Ctrl-Z was met: what follows is not text of the playlist and need not be read.
    bool Ended() const { return ended_; }

private:
    void Keep(const char *begin, const char *end);
    void EmitPending();

    LineSink &sink_;
    QByteArray pending_; // the start of a line that continues in the next block
    bool pendingCut_ = false;
    bool afterCarriageReturn_ = false; // a line feed that comes next belongs to that line end
    bool ended_ = false;
};
