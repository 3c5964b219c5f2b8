// The file writer on Windows. A new file is written under a hidden temporary name in the
// destination, flushed, and only then given its name with MoveFileExW (write-through); an old
// file is replaced with ReplaceFileW, so it stays whole until the new one is complete. On FAT
// a new file is written in place (the folder keeps playlist order) and removed if its copy
// fails, as on Linux.
#include "engine/fs/FileWriter.h"

#include "engine/fs/FileSystem.h"
#include "engine/fs/FileSystemKind.h"
#include "engine/fs/SystemSide.h"
#include "engine/fs/Win32Files.h"

#include "core/DisplayText.h"
#include "core/ErrorText.h"
#include "core/WidePath.h"
#include "core/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace fsside;
using namespace win32files;

namespace fsside {

qint64 CurrentProcess()
{
    return qint64(GetCurrentProcessId());
}

bool ProcessAlive(qint64 pid)
{
    if (pid <= 0 || pid > qint64(0xFFFFFFFFu))
        return false; // no process here has such an id
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

} // namespace fsside

namespace {

// Where the bytes come from: an open file, or content the operation made itself.
struct Source {
    HANDLE file = INVALID_HANDLE_VALUE;
    const QByteArray *content = nullptr;
    qsizetype offset = 0;

    // How many bytes were read into `data`, 0 at the end, -1 with err set.
    qint64 Read(char *data, qint64 size, int &err)
    {
        if (content) {
            const qint64 n = std::min<qint64>(size, content->size() - offset);
            std::memcpy(data, content->constData() + offset, size_t(n));
            offset += n;
            return n;
        }
        DWORD n = 0;
        if (!ReadFile(file, data, DWORD(std::min<qint64>(size, 1 << 30)), &n, nullptr)) {
            err = LastWin32Error();
            return -1;
        }
        return n;
    }
};

} // namespace

class FileWriter::Impl {
public:
    Impl(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
         QByteArray tempFolder);

    WriteOutcome Write(Source &src, const FileStat &st, const QByteArray &source,
                       const QByteArray &name, bool replace, const BlockCallback &onBlock);
    WriteMethod Method() const { return method_; }

private:
    WriteOutcome WriteHidden(Source &src, const QByteArray &source, const QByteArray &name,
                             bool replace, const BlockCallback &onBlock);
    WriteOutcome WriteDirect(Source &src, const QByteArray &source, const QByteArray &name,
                             const BlockCallback &onBlock);
    WriteOutcome FillFile(Source &src, HANDLE dst, const QByteArray &source,
                          const QByteArray &target, const BlockCallback &onBlock);
    WriteOutcome CheckUnchanged(Source &src, qint64 copied, const QByteArray &source) const;
    int Publish(const std::wstring &temp, const std::wstring &target, bool replace);
    QByteArray NewTempName();
    // Where the next temporary file goes: in the temporary sub-folder when there is one.
    QByteArray TempPlace();

    Folder &folder_;
    WriteMethod method_;
    qint64 blockSize_;
    qint64 maxBlockSize_;
    FileStat st_; // the source being copied
    std::vector<char> buffer_;
    int tempCounter_ = 0;
    QByteArray tempFolder_; // empty: temporary files go into the folder itself
    bool tempFolderMade_ = false;
};

FileWriter::FileWriter(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
                       QByteArray tempFolder)
    : impl_(std::make_unique<Impl>(folder, method, blockSize, maxBlockSize, std::move(tempFolder)))
{
}

FileWriter::~FileWriter() = default;

WriteOutcome FileWriter::Write(const QByteArray &source, const QByteArray &name, bool replace,
                               const BlockCallback &onBlock)
{
    if (source.isEmpty() || source.contains('\0'))
        return Fail(source.isEmpty() ? ENOENT : EINVAL, kOpenText, source);
    // Others may go on reading the source; one that writes it or renames over it meanwhile is
    // caught by the second look after the last byte. A folder opens only with backup
    // semantics, and is then refused as a folder rather than with «нет доступа».
    const OwnedHandle file(
        CreateFileW(WidePath(source).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid())
        return Fail(LastWin32Error(), kOpenText, source);
    FileStat st;
    if (const int err = StatHandle(file.Get(), st))
        return Fail(err, kOpenText, source);
    if (!st.regular)
        return NotAFile(st.directory, source);
    Source src{file.Get(), nullptr, 0};
    return impl_->Write(src, st, source, name, replace, onBlock);
}

WriteOutcome FileWriter::WriteContent(const QByteArray &content, const QByteArray &name,
                                      bool replace, const BlockCallback &onBlock)
{
    FileStat st;
    st.ok = st.regular = true;
    st.size = content.size();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FromFileTime(now, st.mtimeSec, st.mtimeNsec);
    Source src{INVALID_HANDLE_VALUE, &content, 0};
    return impl_->Write(src, st, name, name, replace, onBlock);
}

WriteMethod FileWriter::Method() const
{
    return impl_->Method();
}

FileWriter::Impl::Impl(Folder &folder, WriteMethod method, qint64 blockSize, qint64 maxBlockSize,
                       QByteArray tempFolder)
    : folder_(folder), method_(method), blockSize_(blockSize),
      maxBlockSize_(std::max(blockSize, maxBlockSize))
{
    // Windows cannot name an unnamed file: a hidden temporary name does that work here.
    if (method_ == WriteMethod::TmpFileEmptyPath || method_ == WriteMethod::TmpFileProc ||
        method_ == WriteMethod::Auto)
        method_ = WriteMethod::HiddenTemp;
    if (folder.Kind() != FileSystemKind::Ordinary)
        tempFolder_ = std::move(tempFolder);
}

QByteArray FileWriter::Impl::NewTempName()
{
    return TempName(qint64(GetCurrentProcessId()), ++tempCounter_);
}

QByteArray FileWriter::Impl::TempPlace()
{
    if (!tempFolder_.isEmpty() && !tempFolderMade_) {
        const std::wstring wide = WideTarget(folder_, tempFolder_);
        tempFolderMade_ =
            CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
        if (tempFolderMade_)
            SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN);
        else
            tempFolder_.clear(); // a full root folder: the folder itself, as on other disks
    }
    const QByteArray temp = NewTempName();
    return tempFolder_.isEmpty() ? temp : tempFolder_ + '/' + temp;
}

WriteOutcome FileWriter::Impl::Write(Source &src, const FileStat &st, const QByteArray &source,
                                     const QByteArray &name, bool replace,
                                     const BlockCallback &onBlock)
{
    st_ = st;
    if (const int err = CheckName(name))
        return Fail(err, kCreateText, folder_.Target(name));
    if (method_ == WriteMethod::Direct && !replace)
        return WriteDirect(src, source, name, onBlock);
    return WriteHidden(src, source, name, replace, onBlock);
}

// Copies up to the size the source had at the open, never further: a source that grows
// meanwhile is caught by the second look, and one that shrinks ends early.
WriteOutcome FileWriter::Impl::FillFile(Source &src, HANDLE dst, const QByteArray &source,
                                        const QByteArray &target, const BlockCallback &onBlock)
{
    if (buffer_.empty())
        buffer_.resize(size_t(std::min<qint64>(std::max<qint64>(blockSize_, 64 * 1024),
                                               std::max<qint64>(maxBlockSize_, 64 * 1024))));
    qint64 done = 0;
    for (;;) {
        if (done > 0 && done >= st_.size)
            break;
        if (!onBlock(done))
            return {WriteOutcome::Cancelled, ECANCELED, {}, {}, {}, {}};
        const qint64 left = st_.size - done;
        if (left <= 0)
            break;
        int err = 0;
        const qint64 n =
            src.Read(buffer_.data(), std::min<qint64>(qint64(buffer_.size()), left), err);
        if (n < 0)
            return Fail(err, kReadText, source);
        if (n == 0)
            break; // the end came early: the second look tells why
        for (qint64 off = 0; off < n;) {
            DWORD written = 0;
            if (!WriteFile(dst, buffer_.data() + off, DWORD(n - off), &written, nullptr)) {
                const int werr = LastWin32Error();
                return Fail(werr, kWriteText, target);
            }
            off += written;
        }
        done += n;
    }
    WriteOutcome outcome = CheckUnchanged(src, done, source);
    if (outcome.status != WriteOutcome::Done)
        return outcome;
    // The source's time, as on Linux; best effort, since it is only the time.
    const FILETIME time = ToFileTime(st_.mtimeSec, st_.mtimeNsec);
    SetFileTime(dst, nullptr, nullptr, &time);
    // On the device before it gets its name: a replace must never leave the old file gone and
    // the new one unwritten, and Folder::Sync has no volume-wide flush to rely on.
    if (!FlushFileBuffers(dst))
        return Fail(LastWin32Error(), kWriteText, target);
    return {};
}

// The second look at the open source, after its last byte: a copy is of one version only if
// every byte of that version arrived and nothing about the file moved meanwhile. The file index
// and the link count catch a file renamed over it or a removal even where times are coarse.
WriteOutcome FileWriter::Impl::CheckUnchanged(Source &src, qint64 copied,
                                              const QByteArray &source) const
{
    if (src.content)
        return copied == st_.size ? WriteOutcome{} : Fail(EIO, kReadText, source);
    BY_HANDLE_FILE_INFORMATION now{};
    FileStat then;
    if (const int err = StatHandle(src.file, then))
        return Fail(err, kReadText, source);
    bool same = copied == st_.size && then.size == st_.size && then.mtimeSec == st_.mtimeSec &&
                then.mtimeNsec == st_.mtimeNsec && then.inode == st_.inode;
    // The link count of the open file, and whether it is still the file at its path.
    if (same && GetFileInformationByHandle(src.file, &now)) {
        FileStat atPath;
        same = now.nNumberOfLinks >= 1 && StatPath(source, atPath) == 0 && atPath.SameFile(then);
    }
    if (same)
        return {};
    return ChangedWhileCopied(source);
}

int FileWriter::Impl::Publish(const std::wstring &temp, const std::wstring &target, bool replace)
{
    if (!replace) {
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD code = GetLastError();
        return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? EEXIST
                                                                         : ErrorFromWin32(code);
    }
    // The old file stays whole, under its name, until the new one takes its place. A link
    // there is replaced itself, not what it points to.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr))
            return 0;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND)
            return ErrorFromWin32(code);
        // Gone meanwhile: a plain rename then.
    }
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return LastWin32Error();
}

WriteOutcome FileWriter::Impl::WriteHidden(Source &src, const QByteArray &source,
                                           const QByteArray &name, bool replace,
                                           const BlockCallback &onBlock)
{
    const QByteArray target = folder_.Target(name);
    const std::wstring wideTarget = WideTarget(folder_, name);
    std::wstring temp;
    OwnedHandle dst;
    for (int attempt = 0; attempt < 100 && !dst.Valid(); ++attempt) {
        const bool inSubFolder = !tempFolder_.isEmpty();
        temp = WideTarget(folder_, TempPlace());
        // No sharing: nobody reads a file that is not complete yet.
        dst.Reset(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        const DWORD code = dst.Valid() ? 0 : GetLastError();
        // The sub-folder was removed meanwhile (the engine does so between its phases).
        if (code == ERROR_PATH_NOT_FOUND && inSubFolder) {
            tempFolderMade_ = false;
            continue;
        }
        if (!dst.Valid() && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            return Fail(ErrorFromWin32(code), kCreateText, target);
    }
    if (!dst.Valid())
        return Fail(EEXIST, kCreateText, target);
    WriteOutcome outcome = FillFile(src, dst.Get(), source, target, onBlock);
    const int closeErr = dst.Close();
    if (outcome.status == WriteOutcome::Done && closeErr)
        outcome = Fail(closeErr, kWriteText, target);
    if (outcome.status == WriteOutcome::Done) {
        // Complete and on the device: it may be seen now, under its real name a moment later.
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        const int err = Publish(temp, wideTarget, replace);
        if (err == EEXIST)
            outcome = NameTaken(target);
        else if (err)
            outcome = Fail(err, kWriteText, target);
    }
    if (outcome.status != WriteOutcome::Done) {
        DeleteFileW(temp.c_str());
        // Nothing of a failed file stays, not even the sub-folder it was written in (unless
        // something else waits there); the next file makes it again.
        if (tempFolderMade_ && RemoveDirectoryW(WideTarget(folder_, tempFolder_).c_str()))
            tempFolderMade_ = false;
    }
    return outcome;
}

WriteOutcome FileWriter::Impl::WriteDirect(Source &src, const QByteArray &source,
                                           const QByteArray &name, const BlockCallback &onBlock)
{
    const QByteArray target = folder_.Target(name);
    const std::wstring wide = WideTarget(folder_, name);
    // CREATE_NEW: the name is ours alone, so removing it on failure removes nothing of the
    // user's.
    OwnedHandle dst(CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!dst.Valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
            return NameTaken(target);
        return Fail(ErrorFromWin32(code), kCreateText, target);
    }
    // No preallocation: a file cut short by a crash keeps a smaller size than its source, and
    // its time is set only once the content is complete, so it never passes as identical.
    WriteOutcome outcome = FillFile(src, dst.Get(), source, target, onBlock);
    const int closeErr = dst.Close();
    if (outcome.status == WriteOutcome::Done && closeErr)
        outcome = Fail(closeErr, kWriteText, target);
    if (outcome.status != WriteOutcome::Done)
        DeleteFileW(wide.c_str());
    return outcome;
}
