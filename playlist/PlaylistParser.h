#pragma once
// Turns the bytes of a playlist, handed over in blocks of any size, into its entries, before
// any path is looked up. A UTF-8 byte-order mark is dropped and UTF-16 text with a byte-order
// mark is converted to UTF-8 first. The format is chosen by content: a "[playlist]" line
// before any "FileN=" line makes the file PLS, anything else is read as M3U.
#include "playlist/LineSplitter.h"
#include "playlist/M3uReader.h"
#include "playlist/ParsedEntry.h"
#include "playlist/ParsedEntrySink.h"
#include "playlist/PlsReader.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <optional>

class QIODevice;

class PlaylistParser : private LineSink {
public:
    PlaylistParser() : lines_(*this) {}

    void Feed(QByteArrayView block);
    QList<ParsedEntry> Finish();
    // Entries that are certain while the text is read go to the sink at once; Finish() then
    // returns only the rest.
    void SetEntrySink(ParsedEntrySink *sink)
    {
        sink_ = sink;
        m3u_.SetSink(sink);
    }
    // A Ctrl-Z ended the text: the rest of the file need not be read.
    bool Ended() const { return lines_.Ended(); }
    // At least one byte came before the end of the text (the end of the file or a Ctrl-Z).
    bool NonEmpty() const { return nonEmpty_; }

    // Reads a whole device; for callers that hold the playlist in memory.
    static QList<ParsedEntry> Parse(QIODevice &device);
    static QList<ParsedEntry> Parse(QByteArrayView bytes);

private:
    enum class Format { Undecided, M3u, Pls };

    void Line(QByteArrayView text, bool cut) override;
    void Decode(QByteArrayView block);
    void StartText();

    LineSplitter lines_;
    M3uReader m3u_;
    PlsReader pls_;
    Format format_ = Format::Undecided;
    ParsedEntrySink *sink_ = nullptr;
    QByteArray head_; // the first bytes, held until the byte-order mark can be told
    bool started_ = false;
    bool nonEmpty_ = false;
    std::optional<QStringDecoder> utf16_;
    QString heldSurrogate_;
};
