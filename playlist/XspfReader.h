#pragma once
// Reads an XSPF playlist: each track of the trackList with a non-empty location is an entry,
// its first such location as written (a URI reference). Title: "creator - title" when the
// track has both, its title alone, else the file name of the decoded location. Duration: the
// track's duration in milliseconds, rounded to seconds. The root is "playlist" in the XSPF
// namespace, or in none, as some players write it.
#include "playlist/XmlPlaylistReader.h"

// What a track gives as its elements end.
struct XspfTrack {
    QByteArray Location;
    bool LocationCut = false;
    QByteArray Title;
    QByteArray Creator;
    QByteArray Duration;
};

class XspfReader : public XmlPlaylistReader {
public:
    using XmlPlaylistReader::XmlPlaylistReader;

protected:
    bool AcceptsRoot(const QXmlStreamReader &xml) override;
    void StartElement(const QXmlStreamReader &xml, int depth) override;
    void EndElement(int depth) override;
    void Text(QStringView text) override;
    void BeforeFault() override;

private:
    enum class Field { None, Location, Title, Creator, Duration };

    void KeepField();
    void AddTrack();

    QString namespace_; // the root's: the elements that count are in it
    bool inTrackList_ = false;
    std::optional<XspfTrack> track_;
    Field field_ = Field::None;
    QByteArray text_;
    bool textCut_ = false;
};
