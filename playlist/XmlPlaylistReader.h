#pragma once
// What the XSPF and WPL readers share: QXmlStreamReader fed block by block, each element
// handed to the format's handlers as it comes, so a file of any size is read in bounded
// memory. Input that would make the reader hold much (a single text, tag or document type
// longer than kMaxPendingBytes, elements nested deeper than kMaxDepth, a document type that
// declares entities) stops the reading as a fault, like malformed XML; entity expansion is
// bounded besides, and no external entity or DTD is ever loaded. On a fault the entries read before
// it are kept, and Fault() says where and what, in Russian.
#include "playlist/ParsedEntry.h"
#include "playlist/Utf8Repair.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>
#include <optional>
#include <vector>

struct ReadFault {
    qint64 Line = 0;
    QString What; // in Russian, without the file name
};

class XmlPlaylistReader {
public:
    static constexpr qsizetype kChunkBytes = 64 * 1024;
    static constexpr qsizetype kMaxPendingBytes = 16 * kChunkBytes;
    static constexpr int kMaxDepth = 256;
    static constexpr int kEntityExpansionLimit = 4096;
    static constexpr qsizetype kMaxNameChars = 64; // of an element's name, kept for messages

    // utf8: the text is UTF-8 whatever its XML declaration says (it had a byte-order mark).
    // Otherwise the declaration tells; text in UTF-8 (declared so, or not declared) that holds
    // bytes that are not UTF-8 has those read as Windows-1251, as in M3U.
    explicit XmlPlaylistReader(bool utf8);
    virtual ~XmlPlaylistReader() = default;
    XmlPlaylistReader(const XmlPlaylistReader &) = delete;
    XmlPlaylistReader &operator=(const XmlPlaylistReader &) = delete;

    void Feed(QByteArrayView block);
    void Finish();
    QList<ParsedEntry> TakeEntries() { return std::exchange(entries_, {}); }
    const std::optional<ReadFault> &Fault() const { return fault_; }
    // The root element belongs to no playlist of this format.
    bool NotAPlaylist() const { return notAPlaylist_; }
    // A fault or a root that is no playlist: the rest of the file need not be read.
    bool Stopped() const { return fault_.has_value() || notAPlaylist_; }

protected:
    // depth counts from 1 for the root. AcceptsRoot decides whether the document is a playlist.
    virtual bool AcceptsRoot(const QXmlStreamReader &xml) = 0;
    virtual void StartElement(const QXmlStreamReader &xml, int depth) = 0;
    virtual void EndElement(int depth) = 0;
    virtual void Text(QStringView) {}
    // The reading stops on a fault: keep what is complete so far.
    virtual void BeforeFault() {}

    void Add(ParsedEntry entry) { entries_.append(std::move(entry)); }
    // The local name of the open element at a depth, 1 (the root) to the current one.
    QStringView OpenElement(int depth) const
    {
        const OpenName &name = names_[size_t(depth - 1)];
        return QStringView(name.Text, name.Size);
    }

private:
    // A fixed slot per depth: copying a name costs no allocation, element after element.
    struct OpenName {
        char16_t Text[kMaxNameChars];
        qsizetype Size = 0;
    };

    bool ChooseEncoding(bool atEnd);
    void Push(QByteArrayView block);
    void FeedXml(QByteArrayView block);
    void Drain();
    void Fail(QString what);

    QXmlStreamReader xml_;
    QList<ParsedEntry> entries_;
    std::optional<ReadFault> fault_;
    bool notAPlaylist_ = false;
    bool rootClosed_ = false;
    std::vector<OpenName> names_; // of the open elements, the root first; kMaxDepth slots
    int depth_ = 0;
    bool leading_ = true; // still in the blank space before the first markup
    bool utf8_;           // a byte-order mark said UTF-8
    bool encodingChosen_ = false;
    QByteArray held_; // the start of the text, until its XML declaration has been read
    std::optional<Utf8Repair> repair_;      // for UTF-8 text
    bool cp1251_ = false;                   // declared Windows-1251: the program's own table
    std::optional<QStringDecoder> decoder_; // for text in another declared encoding
    qint64 skippedLines_ = 0; // line ends in that blank space, which the XML reader never sees
    qint64 fed_ = 0;
    bool tokenInChunk_ = false;
    int quietChunks_ = 0; // whole chunks fed without a complete token
};

// Appends UTF-8 text to a field kept within the line limit; cut is set when text was lost.
void AppendCapped(QByteArray &field, QStringView text, bool &cut);
