/*
 * Turns XSPF tracks into entries as XmlPlaylistReader hands it elements. AcceptsRoot records the
 * root's namespace, and only elements in that same namespace are looked at afterwards.
 * StartElement follows trackList, opens a track and picks which depth-4 field collects text; Text
 * appends that text up to the line limit. EndElement stores the field at depth 4 through KeepField
 * and turns the track into an entry at depth 3 through AddTrack. BeforeFault adds a track cut off
 * by a fault.
 */
#include "playlist/XspfReader.h"

#include "playlist/LineSplitter.h"

#include <cmath>

namespace {

const QLatin1StringView kXspfNamespace("http://xspf.org/ns/0/");

int SecondsFromMilliseconds(const QByteArray &text)
{
    bool ok = false;
    const double ms = text.toDouble(&ok);
    // Non-numbers, infinities, NaN, negatives and values above 1e12 give -1, which keeps the
    // seconds within int; "215500" gives 215.5, which lround rounds to 216.
    if (!ok || !std::isfinite(ms) || ms < 0 || ms > 1e12)
        return -1;
    return int(std::lround(ms / 1000));
}

} // namespace

bool XspfReader::AcceptsRoot(const QXmlStreamReader &xml)
{
    // An empty namespace is accepted as well as the XSPF one.
    namespace_ = xml.namespaceUri().toString();
    return xml.name() == QLatin1StringView("playlist") &&
           (namespace_.isEmpty() || namespace_ == kXspfNamespace);
}

// playlist (1) > trackList (2) > track (3) > location, title, creator, duration (4); what a
// track's extension holds lies deeper and does not count.
void XspfReader::StartElement(const QXmlStreamReader &xml, int depth)
{
    if (depth > 4 || xml.namespaceUri() != namespace_)
        return;
    const QStringView name = xml.name();
    if (depth == 2) {
        // Set again at every depth-2 element, so a sibling after trackList turns track reading
        // off.
        inTrackList_ = name == QLatin1StringView("trackList");
    } else if (depth == 3 && inTrackList_ && name == QLatin1StringView("track")) {
        track_.emplace();
    } else if (depth == 4 && track_) {
        // An unknown depth-4 element gets None, so Text drops its text.
        field_ = name == QLatin1StringView("location")   ? Field::Location
                 : name == QLatin1StringView("title")    ? Field::Title
                 : name == QLatin1StringView("creator")  ? Field::Creator
                 : name == QLatin1StringView("duration") ? Field::Duration
                                                         : Field::None;
        // The buffer and cut flag start fresh for each field.
        text_.resize(0);
        textCut_ = false;
    }
}

void XspfReader::EndElement(int depth)
{
    if (depth == 4 && track_) {
        KeepField();
    } else if (depth == 3 && track_) {
        AddTrack();
        track_.reset();
    } else if (depth == 2) {
        inTrackList_ = false;
    }
}

void XspfReader::Text(QStringView text)
{
    if (field_ != Field::None)
        AppendCapped(text_, text, textCut_);
}

// The track being read when the file breaks off counts if its location was complete.
void XspfReader::BeforeFault()
{
    if (track_)
        AddTrack();
    // Reset after adding, so the track cannot be added a second time.
    track_.reset();
}

void XspfReader::KeepField()
{
    QByteArray value = text_.trimmed();
    text_.resize(0);
    XspfTrack &track = *track_;
    switch (std::exchange(field_, Field::None)) {
    case Field::Location:
        // The first location counts; an empty one is none.
        if (track.Location.isEmpty()) {
            track.Location = std::move(value);
            // The cut flag travels with the location, so the entry shows whether its path was
            // shortened.
            track.LocationCut = textCut_;
        }
        break;
    case Field::Title: track.Title = std::move(value); break;
    case Field::Creator: track.Creator = std::move(value); break;
    case Field::Duration: track.Duration = std::move(value); break;
    case Field::None: break;
    }
}

void XspfReader::AddTrack()
{
    XspfTrack &track = *track_;
    // A track without a location is dropped, at its end and at a fault alike.
    if (track.Location.isEmpty())
        return;
    ParsedEntry entry;
    if (!track.Creator.isEmpty() && !track.Title.isEmpty()) {
        // Kept within the line limit like every title, a character kept whole or not at all.
        entry.Title = track.Creator + " - " + track.Title;
        // If the byte at the limit is the second byte of a two-byte Cyrillic letter, keep steps
        // back by one and that letter is dropped whole.
        qsizetype keep = std::min(entry.Title.size(), LineSplitter::kMaxLineBytes);
        while (keep < entry.Title.size() && keep > 0 &&
               (static_cast<unsigned char>(entry.Title[keep]) & 0xC0) == 0x80)
            --keep;
        entry.Title.truncate(keep);
    } else if (!track.Title.isEmpty())
        entry.Title = std::move(track.Title);
    else
        entry.Title = FileNameTitle(track.Location, PathForm::UriReference);
    entry.Path = std::move(track.Location);
    entry.PathCut = track.LocationCut;
    entry.Form = PathForm::UriReference;
    // A missing duration is an empty text, which fails to parse and gives -1.
    entry.Duration = SecondsFromMilliseconds(track.Duration);
    Add(std::move(entry));
}
