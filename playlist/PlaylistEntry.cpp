#include "playlist/PlaylistEntry.h"

#include "playlist/PlaylistEntriesBuilder.h"

#include <algorithm>

QByteArrayView PlaylistEntries::Title(qsizetype i) const
{
    const Record &r = d_->records[i];
    return QByteArrayView(d_->text.constData() + r.start, r.titleSize);
}

QByteArrayView PlaylistEntries::Path(qsizetype i) const
{
    const Record &r = d_->records[i];
    return QByteArrayView(d_->text.constData() + r.start + r.titleSize, r.pathSize);
}

bool PlaylistEntries::Present(qsizetype i) const
{
    return d_->records[i].location & kPresent;
}

int PlaylistEntries::Duration(qsizetype i) const
{
    return d_->records[i].duration;
}

void PlaylistEntries::AppendLocation(qsizetype i, QByteArray &out) const
{
    const quint32 location = d_->records[i].location;
    switch (location & kKindMask) {
    case Joined: out.append(d_->joinPrefix).append(Path(i)); break;
    case Own: out.append(d_->own[qsizetype(location >> kOwnShift)]); break;
    default: out.append(Path(i)); break;
    }
}

QByteArray PlaylistEntries::Location(qsizetype i) const
{
    const quint32 location = d_->records[i].location;
    if ((location & kKindMask) == Own)
        return d_->own[qsizetype(location >> kOwnShift)];
    QByteArray out;
    AppendLocation(i, out);
    return out;
}

PlaylistEntry PlaylistEntries::at(qsizetype i) const
{
    return {Title(i).toByteArray(), Path(i).toByteArray(), Present(i), Location(i), Duration(i)};
}

qsizetype PlaylistEntries::MissingCount() const
{
    if (!d_)
        return 0;
    return std::count_if(d_->records.cbegin(), d_->records.cend(),
                         [](const Record &r) { return !(r.location & kPresent); });
}

QByteArray PlaylistEntries::CopyList() const
{
    QByteArray list;
    for (qsizetype i = 0; i < size(); ++i) {
        if (Present(i)) {
            AppendLocation(i, list);
            list.append('\0');
        }
    }
    return list;
}

PlaylistEntriesBuilder::PlaylistEntriesBuilder(const QByteArray &baseDir, qint64 expectedTextBytes)
    : d_(std::make_shared<Data>())
{
    if (!baseDir.isEmpty())
        d_->joinPrefix = baseDir.endsWith('/') ? baseDir : QByteArray(baseDir + '/');
    // Growing in place is cheap (see Data); a small start saves the first few steps.
    d_->text.reserve(qsizetype(std::clamp<qint64>(expectedTextBytes, 0, qint64(1) << 20)));
}

void PlaylistEntriesBuilder::Append(const ParsedEntry &entry)
{
    Record r{};
    r.start = d_->text.size();
    r.titleSize = quint32(entry.Title.size());
    r.pathSize = quint32(entry.Path.size());
    r.duration = entry.Duration;
    r.location = PlaylistEntries::AsWritten;
    if (entry.PathCut)
        r.location |= PlaylistEntries::kPathCut;
    if (entry.Form == PathForm::UriReference)
        r.location |= PlaylistEntries::kUriReference;
    d_->text.append(entry.Title).append(entry.Path);
    d_->records.append(r);
}

QByteArrayView PlaylistEntriesBuilder::Path(qsizetype i) const
{
    const Record &r = d_->records[i];
    return QByteArrayView(d_->text.constData() + r.start + r.titleSize, r.pathSize);
}

PathForm PlaylistEntriesBuilder::Form(qsizetype i) const
{
    return d_->records[i].location & PlaylistEntries::kUriReference ? PathForm::UriReference
                                                                    : PathForm::Plain;
}

bool PlaylistEntriesBuilder::NeedsLookup(qsizetype i) const
{
    return !(d_->records[i].location & PlaylistEntries::kPathCut);
}

void PlaylistEntriesBuilder::SetLocation(qsizetype i, const PathLocation &found)
{
    Record &r = d_->records[i];
    const QByteArrayView path = Path(i);
    const QByteArrayView prefix = d_->joinPrefix;
    quint32 location = r.location & (PlaylistEntries::kPathCut | PlaylistEntries::kUriReference);
    if (found.Present)
        location |= PlaylistEntries::kPresent;
    if (found.Location == path) {
        location |= PlaylistEntries::AsWritten;
    } else if (!prefix.isEmpty() && found.Location.size() == prefix.size() + path.size() &&
               found.Location.startsWith(prefix) && found.Location.endsWith(path)) {
        location |= PlaylistEntries::Joined;
    } else {
        location |= PlaylistEntries::Own | quint32(d_->own.size()) << PlaylistEntries::kOwnShift;
        // A deep copy: the caller may hand a location that points into its own scratch bytes.
        d_->own.append(QByteArray(found.Location.constData(), found.Location.size()));
    }
    r.location = location;
}

void PlaylistEntriesBuilder::Clear()
{
    d_->text.resize(0);
    d_->records.clear();
    d_->own.clear();
}

PlaylistEntries PlaylistEntriesBuilder::Take()
{
    PlaylistEntries entries;
    entries.d_ = std::exchange(d_, std::make_shared<Data>());
    return entries;
}
