#include "session/CopySession.h"

#include "engine/CopyText.h"

CopySession::CopySession(CopySessionRequest request) : request_(std::move(request)) {}
CopySession::~CopySession() = default;

QString CopySession::Problem(const CopySessionRequest &request)
{
    return PlaylistCopy::ProblemOf(request.entries, request.playlistFile, request.options);
}

bool CopySession::Plan(PlanControl *control)
{
    FolderPlanRequest plan;
    if (control) {
        control->found = request_.entries.size() - request_.entries.MissingCount();
        plan.checked = &control->checked;
        plan.cancel = &control->cancel;
    }
    const auto cancelled = [control] { return control && control->cancel.load(); };
    plan.entries = request_.entries;
    plan.playlistFile = request_.playlistFile;
    plan.options = request_.options;
    plan.update = request_.options.Update;
    plan.damaged = request_.damaged;
    plan.folder = request_.folder;
    if (request_.conversion)
        request_.conversion->Plan(plan);
    if (cancelled())
        return false;
    auto planned = std::make_unique<FolderPlan>(std::move(plan));
    if (cancelled())
        return false;
    plan_ = std::move(planned);
    return true;
}

QString CopySession::Counts() const
{
    const FolderPlan::Counts &c = plan_->Plan();
    return QStringLiteral("скопировать %1 (%2), переименовать %3, оставить %4, удалить %5 (%6)")
        .arg(c.copy)
        .arg(FormatSize(c.copyBytes))
        .arg(c.rename)
        .arg(c.keep)
        .arg(c.remove)
        .arg(FormatSize(c.freedBytes));
}

QString CopySession::RemovalQuestion() const
{
    return QStringLiteral("Удалить из папки %1 (%2)?")
        .arg(FilesCount(plan_->Plan().remove))
        .arg(FormatSize(plan_->Plan().freedBytes));
}

CopyOptions CopySession::Options(CopyOptions base) const
{
    CopyOptions options = plan_->Options(std::move(base));
    if (request_.conversion)
        request_.conversion->Apply(*plan_, request_.entries, options);
    return options;
}
