#pragma once
// Reads a Windows Media Player playlist (WPL): each media element of the body's seq, in
// document order, with a non-empty src, as written (a path, often with backslashes). Title:
// the file name.
#include "playlist/XmlPlaylistReader.h"

class WplReader : public XmlPlaylistReader {
public:
    using XmlPlaylistReader::XmlPlaylistReader;

protected:
    bool AcceptsRoot(const QXmlStreamReader &xml) override;
    void StartElement(const QXmlStreamReader &xml, int depth) override;
    void EndElement(int) override {}
};
