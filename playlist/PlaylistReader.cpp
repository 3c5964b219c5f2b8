#include "playlist/PlaylistReader.h"

#include "core/CheckPool.h"
#include "core/ErrorText.h"
#include "playlist/CueEntries.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistEntriesBuilder.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistParser.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr qsizetype kBlockBytes = 256 * 1024;
constexpr qint64 kCueSniffBytes = 64 * 1024;

PlaylistReadResult Failure(QString error)
{
    PlaylistReadResult result;
    result.Error = std::move(error);
    return result;
}

QString OpenError(const QByteArray &fileName, int err)
{
    return FileErrorText(QStringLiteral("Не удалось открыть файл"), fileName, err);
}

// Opens a regular file for reading, or says in Russian why not.
bool OpenPlaylist(const QByteArray &fileName, PlaylistFile &file, QString &error)
{
    int err = 0;
    switch (file.Open(fileName, err)) {
    case PlaylistFile::Opened::Yes: return true;
    case PlaylistFile::Opened::Failed: error = OpenError(fileName, err); return false;
    case PlaylistFile::Opened::NotRegular:
        // A device or a pipe may never end: reading /dev/zero would fill the memory.
        error = FileErrorText(QStringLiteral("Не удалось открыть файл"), fileName,
                              QStringLiteral("это не обычный файл"));
        return false;
    }
    return false;
}

// Entries from the parser go into the compact list, and their lookups onto the pool, a block
// of the file at a time; lookups run while the next block is parsed.
class EntryChecker : public ParsedEntrySink {
public:
    EntryChecker(const QByteArray &baseDir, ReadControl &control)
        : baseDir_(baseDir), entries_(baseDir), control_(control),
          pool_([this](qsizetype first, qsizetype end) { Check(first, end); },
                control.threads > 0 ? control.threads : CheckPool::DefaultThreads(),
                &control.cancel)
    {
        if (control.keepSeen)
            entries_.KeepSeen();
    }

    // Staged without the lock, and moved into the compact list a block of the file at a time:
    // taking the lock per entry would keep the pool waiting for it.
    void Entry(const ParsedEntryView &entry) override
    {
        // One resize and two plain copies: this runs once per entry, on the reading thread.
        const qsizetype at = stageText_.size();
        stageText_.resize(at + entry.Title.size() + entry.Path.size());
        char *to = stageText_.data() + at;
        if (!entry.Title.isEmpty())
            std::memcpy(to, entry.Title.data(), size_t(entry.Title.size()));
        if (!entry.Path.isEmpty())
            std::memcpy(to + entry.Title.size(), entry.Path.data(), size_t(entry.Path.size()));
        staged_.push_back(
            {entry.Title.size(), entry.Path.size(), entry.PathCut, entry.Form, entry.Duration});
    }
    void DropAll() override
    {
        stageText_.resize(0);
        staged_.clear();
        pool_.Reset();
        const std::lock_guard lock(mutex_);
        entries_.Clear();
        control_.found = 0;
        control_.checked = 0;
    }
    // Hands what the parser gave since the last call to the pool.
    void Publish(QList<ParsedEntry> more = {})
    {
        qsizetype size = 0;
        {
            const std::lock_guard lock(mutex_);
            entries_.AppendRun(stageText_, staged_);
            for (const ParsedEntry &entry : std::as_const(more))
                entries_.Append(ParsedEntryView::Of(entry));
            size = entries_.Size();
        }
        stageText_.resize(0); // keeps its buffer for the next block
        staged_.clear();
        control_.found = size;
        pool_.Publish(size);
    }
    PlaylistEntries Finish()
    {
        pool_.Finish();
        return entries_.Take();
    }

private:
    // Copies the batch's paths out under the lock, looks them up without it, and stores what
    // was found under it again; the list may grow in between.
    void Check(qsizetype first, qsizetype end)
    {
        struct Job {
            qsizetype index;
            qsizetype offset, size;
            PathForm form;
        };
        QVarLengthArray<Job, 64> jobs;
        QByteArray paths;
        {
            const std::lock_guard lock(mutex_);
            for (qsizetype i = first; i < end; ++i) {
                if (!entries_.NeedsLookup(i))
                    continue; // the location stays the path as written
                const QByteArrayView path = entries_.Path(i);
                const qsizetype at = paths.size();
                jobs.append({i, at, path.size(), entries_.Form(i)});
                // Each ends in a NUL, as stat() wants.
                paths.resize(at + path.size() + 1);
                if (!path.isEmpty())
                    std::memcpy(paths.data() + at, path.data(), size_t(path.size()));
                paths[at + path.size()] = '\0';
            }
        }
        QVarLengthArray<PathLocation, 64> found;
        QVarLengthArray<SeenFile, 64> seen;
        for (const Job &job : jobs) {
            if (control_.cancel.load(std::memory_order_relaxed))
                return;
            // No copy of the path: LocatePath only reads it, and it is NUL-terminated here.
            const QByteArray path =
                QByteArray::fromRawData(paths.constData() + job.offset, job.size);
            seen.append({});
            found.append(LocatePath(path, baseDir_, job.form, &seen.back()));
        }
        {
            const std::lock_guard lock(mutex_);
            for (qsizetype k = 0; k < jobs.size(); ++k)
                entries_.SetLocation(jobs[k].index, found[k], seen[k]);
        }
        control_.checked.fetch_add(end - first, std::memory_order_relaxed);
    }

    const QByteArray baseDir_;
    std::mutex mutex_; // guards entries_, which the pool reads while the reader appends
    PlaylistEntriesBuilder entries_;
    using Staged = PlaylistEntriesBuilder::Staged;
    QByteArray stageText_; // the entries of the block being parsed, not yet in entries_
    std::vector<Staged> staged_;
    ReadControl &control_;
    CheckPool pool_;
};

// Up to `limit` bytes from the start of the file; false with err set on a read error.
bool ReadHead(PlaylistFile &file, qint64 limit, QByteArray &head, int &err)
{
    head.resize(qsizetype(std::clamp<qint64>(file.Size() + 1, 1, limit)));
    qsizetype got = 0;
    while (got < head.size()) {
        const qint64 n = file.Read(head.data() + got, head.size() - got, err);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    head.resize(got);
    return true;
}

// A CUE sheet: read whole (sheets are small), its tracks looked up one after another.
PlaylistReadResult ReadSheet(const QByteArray &fileName, PlaylistFile &file, QByteArray bytes,
                             ReadControl &control)
{
    int err = 0;
    QByteArray rest;
    if (!ReadHead(file, kMaxSheetBytes - bytes.size() + 1, rest, err))
        return Failure(FileErrorText(QStringLiteral("Не удалось прочитать файл"), fileName, err));
    bytes.append(rest);
    const CueSheet sheet =
        ReadCueSheet(bytes.first(std::min<qsizetype>(bytes.size(), kMaxSheetBytes)));
    PlaylistReadResult result;
    const SheetTracks tracks = SheetEntries(fileName, sheet);
    result.Entries = PlaylistEntries::FromList(tracks.entries, tracks.tracks);
    control.found = result.Entries.size();
    control.checked = result.Entries.size();
    result.Opened = true;
    result.NonEmpty = !bytes.isEmpty();
    if (sheet.Fault)
        result.Warning = DamagedPlaylistText(fileName, *sheet.Fault);
    return result;
}

// Reads the file in large blocks into the parser; false with err set on a read error, or
// on a cancel.
bool ReadAll(PlaylistFile &file, PlaylistParser &parser, EntryChecker &checker,
             const ReadControl &control, int &err)
{
    const qint64 fileSize = file.Size();
    // A small playlist needs no large buffer; one byte more finds the end in one read.
    QByteArray block(qsizetype(std::clamp<qint64>(fileSize + 1, 4096, kBlockBytes)),
                     Qt::Uninitialized);
    while (!parser.Ended()) {
        if (control.cancel.load(std::memory_order_relaxed))
            return false;
        const qint64 got = file.Read(block.data(), block.size(), err);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        parser.Feed(QByteArrayView(block.constData(), got));
        checker.Publish();
    }
    return true;
}

} // namespace

PlaylistReadResult ReadPlaylist(const QByteArray &fileName, ReadControl *control)
{
    ReadControl ownControl;
    ReadControl &steer = control ? *control : ownControl;
    QString error;
    PlaylistFile file;
    if (!OpenPlaylist(fileName, file, error))
        return Failure(error);

    // A sheet is told by its first lines; whatever else the file is, they are its first block.
    int readErrno = 0;
    QByteArray head;
    if (!ReadHead(file, kCueSniffBytes, head, readErrno))
        return Failure(
            FileErrorText(QStringLiteral("Не удалось прочитать файл"), fileName, readErrno));
    if (LooksLikeCueSheet(head))
        return ReadSheet(fileName, file, std::move(head), steer);

    PlaylistParser parser;
    const QByteArray baseDir = PlaylistFolder(fileName);
    EntryChecker checker(baseDir, steer);
    parser.SetEntrySink(&checker);
    parser.Feed(head);
    checker.Publish();
    head = QByteArray();
    const bool read = ReadAll(file, parser, checker, steer, readErrno);
    if (read)
        checker.Publish(parser.Finish());
    PlaylistEntries entries = ExpandSheets(checker.Finish(), baseDir);
    if (steer.cancel) {
        PlaylistReadResult result;
        result.Cancelled = true;
        return result;
    }
    if (!read)
        return Failure(
            FileErrorText(QStringLiteral("Не удалось прочитать файл"), fileName, readErrno));
    if (parser.NotAPlaylist())
        return Failure(NotAPlaylistText(fileName));

    PlaylistReadResult result;
    result.Opened = true;
    result.NonEmpty = parser.NonEmpty();
    if (const std::optional<ReadFault> fault = parser.Fault())
        result.Warning = DamagedPlaylistText(fileName, *fault);
    result.Entries = std::move(entries);
    return result;
}
