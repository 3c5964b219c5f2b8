#include "playlist/PathLocation.h"

#include "core/Cp1251.h"
#include "core/DisplayText.h"
#include "core/FileKind.h"
#include "playlist/PathSystem.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return begin == 0 && end == text.size() ? text : text.sliced(begin, end - begin);
}

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(char c)
{
    return IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "scheme://" with a scheme of two characters or more, so that "C://" stays a drive letter.
bool HasScheme(QByteArrayView text)
{
    if (text.isEmpty() || !IsAsciiAlpha(text[0]))
        return false;
    qsizetype i = 1;
    while (i < text.size() && IsSchemeChar(text[i]))
        ++i;
    return i >= 2 && text.sliced(i).startsWith("://");
}

bool IsFileUri(QByteArrayView text)
{
    return text.size() >= 6 && (text[0] == 'f' || text[0] == 'F') &&
           QByteArrayView(text.first(5)).compare("file:", Qt::CaseInsensitive) == 0 &&
           text[5] == '/';
}

bool IsStream(QByteArrayView text)
{
    return HasScheme(text) && !IsFileUri(text);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX becomes its byte; a '%' not followed by two hex digits stays as written.
QByteArray PercentDecode(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// file:///a, file://localhost/a and file:/a name the local /a; what another host names is the
// system's to say (PathSystem), empty when it is not reachable as a path.
QByteArray LocalPathOfFileUri(QByteArrayView uri)
{
    QByteArrayView rest = uri.sliced(5);
    QByteArrayView host;
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        host = slash < 0 ? rest : rest.first(slash);
        rest = slash < 0 ? QByteArrayView() : rest.sliced(slash);
    }
    return PathSystem::FileUriPath(host, PercentDecode(rest));
}

QByteArray Absolute(const QByteArray &path, const QByteArray &baseDir)
{
    if (path.isEmpty() || PathSystem::IsAbsolute(path) || baseDir.isEmpty())
        return path;
    QByteArray joined;
    joined.reserve(baseDir.size() + 1 + path.size());
    joined.append(baseDir);
    if (!PathSystem::IsSeparator(baseDir.back()))
        joined.append(PathSystem::SeparatorFor(baseDir));
    return joined.append(path);
}

qsizetype LastSeparator(const QByteArray &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (PathSystem::IsSeparator(path[i]))
            return i;
    return -1;
}

// The path without "." and empty parts, and without "name/.." where that names the same file
// (PathSystem::StepsBackByName): "lists/../lib/a.mp3" as "lib/a.mp3", so that messages and
// the folder's record show one spelling; through a symbolic link folder the ".." stays, since
// the system takes it from the link's target. A path already clean is returned as it is.
QByteArray CleanedPath(const QByteArray &path)
{
    const qsizetype root = PathSystem::RootLength(path);
    const QByteArrayView rest = QByteArrayView(path).sliced(root);
    const bool clean = !rest.startsWith("./") && !rest.startsWith("../") && !rest.contains("//") &&
                       !rest.contains("/./") && !rest.contains("/../") && !rest.endsWith("/.") &&
                       !rest.endsWith("/..") && rest != "." && rest != "..";
    if (clean)
        return path;
    QByteArray out = path.left(root);
    QList<qsizetype> starts; // where each kept part starts in `out`
    qsizetype from = 0;
    while (from <= rest.size()) {
        qsizetype to = rest.indexOf('/', from);
        if (to < 0)
            to = rest.size();
        const QByteArrayView part = rest.sliced(from, to - from);
        from = to + 1;
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (starts.isEmpty() && root > 0)
                continue; // ".." of the root is the root
            const bool back = !starts.isEmpty() &&
                              QByteArrayView(out).sliced(starts.last()) != ".." &&
                              PathSystem::StepsBackByName(out);
            if (back) {
                out.truncate(std::max(root, starts.takeLast() - 1));
                if (starts.isEmpty())
                    out.truncate(root);
                continue;
            }
        }
        if (out.size() > root)
            out.append('/');
        starts.append(out.size());
        out.append(part.data(), part.size());
    }
    return out.isEmpty() ? QByteArray(".") : out;
}

PathLocation LocateAsWritten(const QByteArray &path, const QByteArray &baseDir, PathForm form,
                             SeenFile *seen)
{
    const QByteArray trimmed = TrimBlanks(path);
    if (IsStream(trimmed))
        return {path, false};
    const QByteArray first = Absolute(path, baseDir);
    // A file:// URI names no file as written: its tries start at its local path.
    const bool fileUri = IsFileUri(trimmed);
    if (!fileUri && IsRegularFile(first, seen))
        return {first, true};

    // Each try builds on the one before; a try that changes nothing is not tested again.
    QByteArray candidate = fileUri ? trimmed : path;
    PathLocation found;
    const auto tryNext = [&](QByteArray next) {
        if (next == candidate)
            return false;
        candidate = std::move(next);
        found.Location = Absolute(candidate, baseDir);
        return found.Present = IsRegularFile(found.Location, seen);
    };
    if (!fileUri && tryNext(trimmed))
        return found;
    // A missing entry written as a URI was looked for at its decoded path, and says so.
    QByteArray missing = first;
    if (fileUri || form == PathForm::UriReference) {
        if (tryNext(fileUri ? LocalPathOfFileUri(candidate) : PercentDecode(candidate)))
            return found;
        if (!candidate.isEmpty() && !candidate.contains('\0'))
            missing = Absolute(candidate, baseDir);
    }
    if (tryNext(QByteArray(candidate).replace('\\', '/')) ||
        (!IsValidUtf8(candidate) && tryNext(Cp1251ToUtf8(candidate))))
        return found;
    return {missing, false};
}

QByteArray PlaylistFolderAsWritten(const QByteArray &playlistFileName)
{
    const qsizetype slash = LastSeparator(playlistFileName);
    const qsizetype root = PathSystem::RootLength(playlistFileName);
    QByteArray folder =
        slash < 0 ? playlistFileName.left(root) : playlistFileName.left(std::max(slash, root));
    if (PathSystem::IsAbsolute(folder))
        return folder;
    const QByteArray here = PathSystem::CurrentFolder();
    if (here.isEmpty())
        return folder; // relative paths then stay relative to the working directory
    return folder.isEmpty() ? here : Absolute(folder, here);
}

} // namespace

PathLocation LocatePath(const QByteArray &path, const QByteArray &baseDir, PathForm form,
                        SeenFile *seen)
{
    SeenFile own;
    PathLocation found = LocateAsWritten(path, baseDir, form, seen ? seen : &own);
    // A stream keeps its location as written.
    if (!IsStream(TrimBlanks(path)))
        found.Location = CleanedPath(PathSystem::Carried(std::move(found.Location)));
    // The copy takes the file's own name, not the list's spelling of it.
    if (found.Present)
        found.Location = SpelledOnDisk(found.Location, seen ? seen : &own);
    return found;
}

QByteArray PlaylistFolder(const QByteArray &playlistFileName)
{
    return PathSystem::Carried(PlaylistFolderAsWritten(playlistFileName));
}

QByteArray FileNameTitle(const QByteArray &path, PathForm form)
{
    QByteArray name = TrimBlanks(path);
    if (IsFileUri(name) || form == PathForm::UriReference) {
        const QByteArray local = IsFileUri(name) ? LocalPathOfFileUri(name) : PercentDecode(name);
        if (!local.isEmpty() && !local.contains('\0'))
            name = local;
    }
    const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    if (cut >= 0 && cut + 1 < name.size())
        return name.sliced(cut + 1);
    return name.isEmpty() ? path : name;
}
