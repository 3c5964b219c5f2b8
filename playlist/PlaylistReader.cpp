#include "playlist/PlaylistReader.h"

#include "platform/core/ErrorText.h"
#include "playlist/PathLocation.h"
#include "playlist/PlaylistParser.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kBlockBytes = 256 * 1024;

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

// Closes the descriptor on every way out; a failed close of a file only read loses nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Opens a regular file for reading; fileSize is its size at the time. O_NONBLOCK keeps a FIFO given
// by mistake from hanging the open; reads from a regular file are not affected by it.
int OpenPlaylist(const QByteArray &fileName, qint64 &fileSize, QString &error)
{
    if (fileName.contains('\0')) {
        error = OpenError(fileName, EINVAL);
        return -1;
    }
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = OpenError(fileName, errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = OpenError(fileName, errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = OpenError(fileName, EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        // A device or a pipe may never end: reading /dev/zero would fill the memory.
        error = FileErrorText(QStringLiteral("Не удалось открыть файл"), fileName,
                              QStringLiteral("это не обычный файл"));
    } else {
        fileSize = st.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}

// Reads the file in large blocks into the parser; false with errno set on a read error.
bool ReadAll(int fd, qint64 fileSize, PlaylistParser &parser)
{
    // A small playlist needs no large buffer; one byte more finds the end in one read.
    QByteArray block(qsizetype(std::clamp<qint64>(fileSize + 1, 4096, kBlockBytes)),
                     Qt::Uninitialized);
    while (!parser.Ended()) {
        const ssize_t got = ::read(fd, block.data(), size_t(block.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        parser.Feed(QByteArrayView(block.constData(), got));
    }
    return true;
}

void AddEntries(QList<ParsedEntry> parsed, const QByteArray &baseDir, PlaylistReadResult &result)
{
    result.Entries.reserve(parsed.size());
    for (ParsedEntry &item : parsed) {
        PlaylistEntry entry;
        entry.Title = std::move(item.Title);
        entry.Path = std::move(item.Path);
        entry.Duration = item.Duration;
        if (item.PathCut) {
            entry.Location = entry.Path; // no file system takes a path this long
        } else {
            PathLocation found = LocatePath(entry.Path, baseDir, item.Form);
            entry.Location = std::move(found.Location);
            entry.Present = found.Present;
        }
        if (entry.Present) {
            result.CopyList.append(entry.Location);
            result.CopyList.append('\0');
        }
        result.Entries.append(std::move(entry));
        item = ParsedEntry(); // the parsed copy goes as the entry is built
    }
}

} // namespace

PlaylistReadResult ReadPlaylist(const QByteArray &fileName)
{
    QString error;
    qint64 fileSize = 0;
    const FileDescriptor fd(OpenPlaylist(fileName, fileSize, error));
    if (fd.Get() < 0)
        return Failure(error);
    PlaylistParser parser;
    if (!ReadAll(fd.Get(), fileSize, parser))
        return Failure(FileErrorText(QStringLiteral("Не удалось прочитать файл"), fileName, errno));

    QList<ParsedEntry> parsed = parser.Finish();
    if (parser.NotAPlaylist())
        return Failure(NotAPlaylistText(fileName));
    PlaylistReadResult result;
    result.Opened = true;
    result.NonEmpty = parser.NonEmpty();
    if (const std::optional<ReadFault> fault = parser.Fault())
        result.Warning = DamagedPlaylistText(fileName, *fault);
    AddEntries(std::move(parsed), PlaylistFolder(fileName), result);
    return result;
}
