#pragma once
// Tells a playlist's format from its first bytes, whatever the file is called. An XML
// document's root element decides, after any XML declaration, processing instructions,
// comments, document type and blank space: "playlist" is XSPF, "smil" is WPL, "asx" in any
// letter case is ASX, another root is XML that is no playlist. Anything that does not begin
// with markup is text, read as M3U or PLS. Fed in blocks of any size; each byte is looked at
// once.
#include <QByteArray>
#include <QByteArrayView>

enum class PlaylistFormat { Undecided, Text, Xspf, Wpl, Asx, OtherXml };

class FormatSniffer {
public:
    // The next bytes of the text (UTF-8, without a byte-order mark); Undecided while the
    // part that decides has not ended. Once decided, the answer stays.
    PlaylistFormat Feed(QByteArrayView block);
    // No more text follows: decides with what came.
    PlaylistFormat Finish();

private:
    enum class State { Blank, Open, Pi, Bang, BangDash, Comment, Doctype, Name };

    void Step(char c);
    void DoctypeStep(char c);
    void Decide(PlaylistFormat format) { decided_ = format; }
    void DecideByName();
    void ItemEnded();
    PlaylistFormat NotMarkup() const;

    State state_ = State::Blank;
    PlaylistFormat decided_ = PlaylistFormat::Undecided;
    bool markupSeen_ = false; // a declaration, comment or document type came before
    char previous_ = 0;       // in a processing instruction: was the last byte '?'
    int dashes_ = 0;          // in a comment: '-' seen in a row
    char quote_ = 0;          // in a document type: the quote of the literal we are in
    int brackets_ = 0;        // in a document type: depth in its internal subset
    int commentMatch_ = 0;    // in a document type: how much of "<!--" was just seen
    bool inSubsetComment_ = false;
    QByteArray name_; // the root element's name, as far as it has come (kept short)
    bool nameLong_ = false;
};
