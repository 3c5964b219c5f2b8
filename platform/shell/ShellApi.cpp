/*
 * Provides SHFileOperationA's copy on top of CopyFiles. It checks the request, splits the sources
 * and, under FOF_MULTIDESTFILES, the per-source destinations, and wraps an optional made-file
 * callback. On the QApplication's thread it runs the engine on a worker thread, and DialogObserver
 * carries its questions back to dialogs. Elsewhere it runs silently. The caller gets a ShellResult
 * code, and optionally the report and name mappings, which NewMappings allocates and
 * SHFreeNameMappings frees.
 */
#include "platform/shell/ShellApi.h"

#include "engine/CopyEngine.h"
#include "engine/CopyText.h"
#include "platform/shell/CopyDialogs.h"
#include "platform/shell/CopyProgressDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <cstring>
#include <type_traits>

namespace {

// Runs `ask` on the thread of `context` and waits for its answer.
template <typename F> std::invoke_result_t<F> OnUiThread(QObject *context, F &&ask)
{
    // Must be called from a thread other than the context's: a blocking queued call into the
    // caller's own thread deadlocks in Qt.
    std::invoke_result_t<F> answer{};
    QMetaObject::invokeMethod(
        context, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

// Carries the engine's calls from its worker thread to the dialogs on the user-interface
// thread. A question blocks the worker until the user has answered; progress does not.
class DialogObserver : public CopyObserver {
public:
    explicit DialogObserver(CopyProgressDialog *progress) : progress_(progress) {}

    void Progress(const CopyProgress &p) override
    {
        // p is captured by value because the queued call runs later. The worker does not wait for
        // the repaint.
        QMetaObject::invokeMethod(
            progress_, [this, p] { progress_->ShowProgress(p); }, Qt::QueuedConnection);
    }

    // Reads the atomic flag straight from the worker thread, with no hop to the user-interface
    // thread.
    bool CancelRequested() override { return progress_->Cancelled(); }

    ClashAnswer AskClash(const ClashQuestion &q) override
    {
        return OnUiThread(progress_, [&] {
            ClashDialog dialog(q, progress_);
            dialog.exec();
            return dialog.answer();
        });
    }

    ErrorAnswer AskError(const ErrorQuestion &q) override
    {
        return OnUiThread(progress_, [&] {
            CopyErrorDialog dialog(q, progress_);
            dialog.exec();
            return dialog.answer();
        });
    }

    bool AskLowSpace(const SpaceQuestion &q) override
    {
        // Only choice 1 counts as going ahead; any other value, including the escape answer,
        // refuses.
        return Notice(CopyNoticeDialog::LowSpace, LowSpaceText(q)) == 1;
    }

    bool AskFatTooLarge(const QList<QByteArray> &files) override
    {
        // Only choice 2 agrees; any other value, including the escape answer, refuses.
        return Notice(CopyNoticeDialog::FatTooLarge, FatTooLargeText(files)) == 2;
    }

    FatNameAnswer AskFatNamesOn(const QList<QByteArray> &files, FileSystemKind kind) override
    {
        // Choice 1 renames and 2 skips; anything else, including the escape answer, cancels.
        switch (Notice(CopyNoticeDialog::FatNames, FatNamesText(files, kind))) {
        case 1: return FatNameAnswer::Rename;
        case 2: return FatNameAnswer::Skip;
        default: return FatNameAnswer::Cancel;
        }
    }

private:
    int Notice(CopyNoticeDialog::Kind kind, const QString &text)
    {
        return OnUiThread(progress_, [&] {
            CopyNoticeDialog dialog(kind, text, progress_);
            dialog.exec();
            return dialog.choice();
        });
    }

    CopyProgressDialog *progress_;
};

// The engine on a worker thread while this thread keeps the window painted and the progress
// dialog live; returns when the engine has finished and the summary has been seen.
CopyReport CopyWithDialogs(const QList<QByteArray> &sources, const QByteArray &destination,
                           const QString &title, const CopyOptions &options)
{
    // The dialog and the observer that points to it live on this stack frame. They outlive the
    // worker because the worker is waited for before this function returns.
    CopyProgressDialog progress(title);
    progress.setWindowModality(Qt::ApplicationModal);
    DialogObserver observer(&progress);
    CopyReport report;
    // The lambda captures by reference. report is written on the worker and read here only after
    // wait().
    QThread *worker =
        QThread::create([&] { report = CopyFiles(sources, destination, observer, options); });
    QEventLoop loop;
    // Connected before start(), so a fast finish cannot be missed. The local loop keeps events
    // flowing, which the worker's blocking questions need in order to be answered.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    progress.show();
    worker->start();
    loop.exec();
    // finished is emitted just before the thread ends, so wait() makes sure it has ended before it
    // is deleted.
    worker->wait();
    delete worker;
    progress.hide();
    // A cancel needs no summary, and an empty list has nothing to tell.
    if (report.result != CopyResult::Cancelled && report.result != CopyResult::EmptySource &&
        !SummaryLines(report).isEmpty()) {
        CopySummaryDialog summary(report);
        summary.exec();
    }
    return report;
}

ShellResult ShellResultOf(CopyResult result)
{
    switch (result) {
    case CopyResult::Ok: return ShellOk;
    case CopyResult::Cancelled: return ShellCancelled;
    case CopyResult::FilesFailed: return ShellFilesFailed;
    case CopyResult::BadRequest: return ShellBadRequest;
    case CopyResult::EmptySource: return ShellEmptySource;
    case CopyResult::BadDestination: return ShellBadDestination;
    case CopyResult::NotEnoughSpace: return ShellNotEnoughSpace;
    case CopyResult::FlushFailed: return ShellFlushFailed;
    case CopyResult::DeviceLost: return ShellDeviceLost;
    }
    // Reached only for a value outside the enumerators handled above.
    return ShellBadRequest;
}

HANDLETOMAPPINGS *NewMappings(const QList<FileOutcome> &files)
{
    // Copies the terminating NUL too, which QByteArray always keeps after its data. Each string is
    // freed with delete[] in SHFreeNameMappings.
    const auto copy = [](const QByteArray &path) {
        char *text = new char[size_t(path.size()) + 1];
        std::memcpy(text, path.constData(), size_t(path.size()) + 1);
        return text;
    };
    auto *mappings = new HANDLETOMAPPINGS{UINT(files.size()), new SHNAMEMAPPINGA[files.size()]};
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileOutcome &f = files[i];
        SHNAMEMAPPINGA &m = mappings->lpSHNameMapping[i];
        // Files with no name in the folder get a null new path and a length of 0.
        const bool there = !NameInFolder(f).isEmpty();
        m.pszOldPath = copy(f.source);
        m.cchOldPath = int(f.source.size());
        m.pszNewPath = there ? copy(f.target) : nullptr;
        m.cchNewPath = there ? int(f.target.size()) : 0;
    }
    return mappings;
}

// The paths of pTo under FOF_MULTIDESTFILES: one per source, all in one folder, which goes to
// `folder`, the bare names to `names`. False when they are not so.
bool SplitDestinations(const char *pTo, qsizetype sourceCount, QByteArray &folder,
                       QList<QByteArray> &names)
{
    // Example: "/m/a.mp3" and "/m/b.mp3" give folder "/m" and names "a.mp3" and "b.mp3"; "/x.mp3"
    // gives folder "/". A path without a slash fails.
    const QList<QByteArray> paths = SplitSourceList(pTo);
    if (paths.size() != sourceCount)
        return false;
    for (const QByteArray &path : paths) {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0)
            return false;
        const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
        // The first path sets folder; every later path must share it.
        if (!names.isEmpty() && parent != folder)
            return false;
        folder = parent;
        names.append(path.mid(slash + 1));
    }
    return true;
}

} // namespace

int SHFileOperationA(SHFILEOPSTRUCTA *lpFileOp)
{
    // Only FO_COPY is handled; anything else, or a missing list, is a bad request.
    if (!lpFileOp || lpFileOp->wFunc != FO_COPY || !lpFileOp->pFrom || !lpFileOp->pTo)
        return ShellBadRequest;
    const QList<QByteArray> sources = SplitSourceList(lpFileOp->pFrom);
    CopyOptions options = lpFileOp->pOptions ? *lpFileOp->pOptions : CopyOptions{};
    QByteArray destination(lpFileOp->pTo);
    if (lpFileOp->fFlags & FOF_MULTIDESTFILES) {
        // An empty source list is reported as such before the path count is compared.
        if (sources.isEmpty())
            return ShellEmptySource;
        destination.clear();
        // Cleared because SplitDestinations appends to it.
        options.targetNames.clear();
        if (!SplitDestinations(lpFileOp->pTo, sources.size(), destination, options.targetNames))
            return ShellBadRequest;
    }
    if (destination.isEmpty())
        return ShellBadDestination;
    if (const SHMADEFILEA *made = lpFileOp->pMadeFile) {
        if (!made->pszName || !made->make)
            return ShellBadRequest;
        // The lambda keeps the caller's pointer, so the SHMADEFILEA must stay valid until this
        // call returns.
        options.madeFile = MadeFile{made->pszName, made->pszOrigin ? made->pszOrigin : "",
                                    [made](const QList<FileOutcome> &files) {
                                        // Each call builds fresh mappings and frees them once make
                                        // returns, so make must not keep pointers into them.
                                        HANDLETOMAPPINGS *mappings = NewMappings(files);
                                        auto content = made->make(*mappings);
                                        SHFreeNameMappings(mappings);
                                        return content;
                                    }};
        options.madeFile->own = options.own.contains(options.madeFile->name);
    }

    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    CopyReport report;
    // Dialogs need a QApplication and its thread; a QCoreApplication, or a call from another
    // thread, runs silently.
    if (app && QThread::currentThread() == app->thread()) {
        const QString title = lpFileOp->lpszProgressTitle
                                  ? QString::fromUtf8(lpFileOp->lpszProgressTitle)
                                  : QStringLiteral("Копирование");
        report = CopyWithDialogs(sources, destination, title, options);
    } else {
        // Nobody to ask: a clash is an error for that file, too little space refuses the copy,
        // unless the caller's options decided otherwise.
        CopyObserver quiet;
        // Caller-supplied options are used as given; these defaults apply only when there are
        // none.
        if (!lpFileOp->pOptions) {
            options.clashes = ClashPolicy::Fail;
            options.preStart = PreStartPolicy::Refuse;
        }
        report = CopyFiles(sources, destination, quiet, options);
    }
    // Any result but Ok, FilesFailed included, counts as aborted.
    lpFileOp->fAnyOperationsAborted = report.result != CopyResult::Ok;
    // The caller owns these mappings and frees them with SHFreeNameMappings.
    if (lpFileOp->fFlags & FOF_WANTMAPPINGHANDLE)
        lpFileOp->hNameMappings = NewMappings(report.files);
    if (lpFileOp->pReport)
        *lpFileOp->pReport = report;
    return ShellResultOf(report.result);
}

void SHFreeNameMappings(LPVOID hNameMappings)
{
    auto *mappings = static_cast<HANDLETOMAPPINGS *>(hNameMappings);
    if (!mappings)
        return;
    // pszNewPath may be null; delete[] on null does nothing.
    for (UINT i = 0; i < mappings->uNumberOfMappings; ++i) {
        delete[] mappings->lpSHNameMapping[i].pszOldPath;
        delete[] mappings->lpSHNameMapping[i].pszNewPath;
    }
    delete[] mappings->lpSHNameMapping;
    delete mappings;
}
