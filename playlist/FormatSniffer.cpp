/*
 * Decides a playlist's format with a state machine that reads one byte at a time, skips the XML
 * prolog and stops at the root element's name. Feed passes bytes to Step until decided_ leaves
 * Undecided, so no later byte is looked at, and Finish settles input that ended part-way. Step
 * switches on state_ and hands document types to DoctypeStep. Each finished prolog item goes back
 * to Blank through ItemEnded, which also records that markup was seen.
 */
#include "playlist/FormatSniffer.h"

namespace {

constexpr qsizetype kMaxName = 64; // longer than any root name that decides

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as name bytes, so a UTF-8 name passes byte by byte without
    // decoding.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

PlaylistFormat FormatSniffer::Feed(QByteArrayView block)
{
    for (qsizetype i = 0; i < block.size() && decided_ == PlaylistFormat::Undecided; ++i)
        Step(block[i]);
    return decided_;
}

PlaylistFormat FormatSniffer::Finish()
{
    if (decided_ != PlaylistFormat::Undecided)
        return decided_;
    // Input that ends in blank space or just after '<' is judged as if a non-markup byte had come;
    // input that ends inside the root name lets that name decide.
    if (state_ == State::Blank || state_ == State::Open)
        Decide(NotMarkup());
    else if (state_ == State::Name)
        DecideByName();
    else
        Decide(PlaylistFormat::OtherXml); // markup that never ends
    return decided_;
}

PlaylistFormat FormatSniffer::NotMarkup() const
{
    // Text after a prolog item, as in "<!-- x --> #EXTM3U", is malformed XML, not M3U.
    return markupSeen_ ? PlaylistFormat::OtherXml : PlaylistFormat::Text;
}

void FormatSniffer::ItemEnded()
{
    markupSeen_ = true;
    state_ = State::Blank;
}

void FormatSniffer::DecideByName()
{
    // The local name decides; a namespace prefix does not.
    const QByteArrayView name = QByteArrayView(name_).sliced(name_.lastIndexOf(':') + 1);
    // With no ':', lastIndexOf gives -1, so the slice starts at 0. A name cut at kMaxName never
    // matches, since its real end is unknown.
    if (nameLong_)
        Decide(PlaylistFormat::OtherXml);
    else if (name == "playlist")
        Decide(PlaylistFormat::Xspf);
    else if (name == "smil")
        Decide(PlaylistFormat::Wpl);
    else if (name.compare("asx", Qt::CaseInsensitive) == 0)
        Decide(PlaylistFormat::Asx);
    else
        Decide(PlaylistFormat::OtherXml);
}

// A document type's internal subset holds quoted literals and comments that may contain '>'.
void FormatSniffer::DoctypeStep(char c)
{
    if (inSubsetComment_) {
        // The count is checked before it is updated, so in "-->" the '>' sees the two dashes
        // before it.
        if (c == '>' && dashes_ >= 2)
            inSubsetComment_ = false;
        dashes_ = c == '-' ? dashes_ + 1 : 0;
        return;
    }
    if (quote_ != 0) {
        if (c == quote_)
            quote_ = 0;
        return;
    }
    // On a mismatch a '<' restarts the match at 1, so "<<!--" still opens a comment.
    commentMatch_ = c == "<!--"[commentMatch_] ? commentMatch_ + 1 : (c == '<' ? 1 : 0);
    if (commentMatch_ == 4) {
        inSubsetComment_ = true;
        dashes_ = 0;
        commentMatch_ = 0;
    } else if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '[') {
        ++brackets_;
    } else if (c == ']') {
        // Held at zero, so a stray ']' cannot leave the depth negative and stop every later '>'
        // from ending the document type.
        brackets_ = brackets_ > 0 ? brackets_ - 1 : 0;
    } else if (c == '>' && brackets_ == 0) {
        ItemEnded();
    }
}

void FormatSniffer::Step(char c)
{
    switch (state_) {
    case State::Blank:
        if (c == '<')
            state_ = State::Open;
        else if (!IsXmlBlank(c))
            Decide(NotMarkup());
        break;
    case State::Open:
        if (c == '?') {
            state_ = State::Pi;
            // Cleared so that the '?' of "<?" cannot pair with the next '>'; "<?>" stays open.
            previous_ = 0;
        } else if (c == '!') {
            state_ = State::Bang;
        } else if (IsNameStart(c)) {
            state_ = State::Name;
            name_ = QByteArray(1, c);
        } else {
            Decide(NotMarkup());
        }
        break;
    case State::Pi:
        if (previous_ == '?' && c == '>')
            ItemEnded();
        previous_ = c;
        break;
    case State::Bang:
    case State::BangDash:
        if (c == '-' && state_ == State::Bang) {
            state_ = State::BangDash;
        } else if (c == '-') {
            state_ = State::Comment;
            // Counting starts after "<!--", so "<!-->" does not end the comment.
            dashes_ = 0;
        } else {
            state_ = State::Doctype;
            DoctypeStep(c);
        }
        break;
    case State::Comment:
        if (c == '>' && dashes_ >= 2)
            ItemEnded();
        dashes_ = c == '-' ? dashes_ + 1 : 0;
        break;
    case State::Doctype: DoctypeStep(c); break;
    case State::Name:
        if (IsNameChar(c)) {
            // Bytes past kMaxName are dropped and only noted in nameLong_, which keeps name_
            // bounded however long the name runs.
            if (name_.size() < kMaxName)
                name_.append(c);
            else
                nameLong_ = true;
        } else if (IsXmlBlank(c) || c == '>' || c == '/') {
            DecideByName();
        } else {
            Decide(NotMarkup());
        }
        break;
    }
}
