/*
 * Picks the media entries out of a WPL document for XmlPlaylistReader, which asks AcceptsRoot
 * about the root and calls StartElement for each opened element with its depth.
 */
#include "playlist/WplReader.h"

bool WplReader::AcceptsRoot(const QXmlStreamReader &xml)
{
    return xml.name() == QLatin1StringView("smil");
}

// smil (1) > body (2) > ... > seq > media
void WplReader::StartElement(const QXmlStreamReader &xml, int depth)
{
    // media must sit at depth 4 or deeper, under body at depth 2, with seq as its parent.
    if (depth < 4 || xml.name() != QLatin1StringView("media") ||
        OpenElement(2) != QLatin1StringView("body") ||
        OpenElement(depth - 1) != QLatin1StringView("seq"))
        return;
    ParsedEntry entry;
    AppendCapped(entry.Path, xml.attributes().value(QLatin1StringView("src")), entry.PathCut);
    // Trimming after the capped copy means a src of only blanks is skipped.
    entry.Path = entry.Path.trimmed();
    if (entry.Path.isEmpty())
        return;
    entry.Title = FileNameTitle(entry.Path);
    Add(std::move(entry));
}
