#pragma once
// Where a playlist's path points: the one place that turns a path as written into the
// file-system path that is tested and copied. Paths stay bytes throughout.
#include "core/FileKind.h"

#include <QByteArray>

// How a playlist writes its locations: as paths (M3U, PLS, WPL, ASX), or as URI references
// (XSPF), where a relative location is percent-encoded too.
enum class PathForm { Plain, UriReference };

struct PathLocation {
    // What was tested. For a missing entry: the path as written, or for a location written as
    // a URI its decoded path, taken against the playlist's folder.
    QByteArray Location;
    bool Present = false;
};

// Tries, in order, each keeping the changes of the ones before it, and stops at the first that
// names a regular file: the path as written; without the spaces and tabs around it; a file://
// URI (file:///a, file://localhost/a, file:/a) as its local path, percent-decoding included
// (a URI names no file as written, so it skips the first two tries),
// and in the URI-reference form any other location percent-decoded; with '\' turned into '/';
// read as Windows-1251 and re-encoded as UTF-8 when it is not valid UTF-8. A relative path is
// taken against baseDir. Streams (http://, https://, mms://, rtsp:// and any other scheme) are
// never present, and keep their location as written. A present file's name is as its folder
// spells it (SpelledOnDisk).
// `seen` (when given) gets what the test saw of a present file.
PathLocation LocatePath(const QByteArray &path, const QByteArray &baseDir,
                        PathForm form = PathForm::Plain, SeenFile *seen = nullptr);

// The absolute folder of a playlist file, against which its relative paths are taken.
QByteArray PlaylistFolder(const QByteArray &playlistFileName);

// The title players show for an entry that has none: the file-name part of its path, decoded
// when the path is a file:// URI or written in the URI-reference form.
QByteArray FileNameTitle(const QByteArray &path, PathForm form = PathForm::Plain);
