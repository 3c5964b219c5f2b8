#pragma once
// Turns the bytes of a playlist, handed over in blocks of any size, into its entries, before
// any path is looked up. A UTF-8 byte-order mark is dropped and UTF-16 text with a byte-order
// mark is converted to UTF-8 first. The format is chosen by content (FormatSniffer): an XML
// root element makes the file XSPF, WPL or ASX, or XML that is no playlist; other text is PLS
// when a "[playlist]" line comes before any "FileN=" line, and M3U otherwise.
#include "playlist/AsxReader.h"
#include "playlist/FormatSniffer.h"
#include "playlist/LineSplitter.h"
#include "playlist/M3uReader.h"
#include "playlist/ParsedEntry.h"
#include "playlist/ParsedEntrySink.h"
#include "playlist/PlsReader.h"
#include "playlist/XmlPlaylistReader.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <memory>
#include <optional>

class QIODevice;

class PlaylistParser : private LineSink {
public:
    // The text held to tell the format: a prolog longer than this decides as it stands.
    static constexpr qsizetype kMaxSniffBytes = 256 * 1024;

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
    // The rest of the file need not be read: a Ctrl-Z ended the text, an XML playlist broke
    // off at a fault, or the file is XML that is no playlist.
    bool Ended() const;
    // At least one byte came before the end of the text (the end of the file or a Ctrl-Z).
    bool NonEmpty() const { return nonEmpty_; }
    // After Finish: the file is XML whose root element belongs to no playlist format.
    bool NotAPlaylist() const;
    // After Finish: where an XML playlist broke off and why, when it did.
    std::optional<ReadFault> Fault() const;

    // Reads a whole device; for callers that hold the playlist in memory.
    static QList<ParsedEntry> Parse(QIODevice &device);
    static QList<ParsedEntry> Parse(QByteArrayView bytes);

private:
    enum class Format { Undecided, M3u, Pls };

    void Line(QByteArrayView text, bool cut) override;
    void Decode(QByteArrayView block);
    void StartText();
    void Route(QByteArrayView text);
    void Choose(PlaylistFormat format);
    void Deliver(QByteArrayView text);

    LineSplitter lines_;
    M3uReader m3u_;
    PlsReader pls_;
    Format format_ = Format::Undecided; // of a text playlist
    FormatSniffer sniffer_;
    PlaylistFormat content_ = PlaylistFormat::Undecided;
    QByteArray sniffed_; // the text held until the format is known
    std::unique_ptr<XmlPlaylistReader> xml_;
    AsxReader asx_;
    ParsedEntrySink *sink_ = nullptr;
    QByteArray head_; // the first bytes, held until the byte-order mark can be told
    bool started_ = false;
    bool nonEmpty_ = false;
    bool byteOrderMark_ = false;
    std::optional<QStringDecoder> utf16_;
    QString heldSurrogate_;
};

// «Файл «…» повреждён …»: the warning for an XML playlist that broke off, naming the file,
// the line and what is wrong.
QString DamagedPlaylistText(const QByteArray &fileName, const ReadFault &fault);
// «Файл «…» не является списком воспроизведения».
QString NotAPlaylistText(const QByteArray &fileName);
