#pragma once
// Answers real modal dialogs from inside their own event loops, deterministically. A driver is
// armed before the action that opens its dialog and takes only a dialog of its type that is
// shown after that, caught at the dialog's show event; it answers from a call queued on the
// dialog's loop, and is gone with its handle, so that no driver outlives its test and none
// answers another test's dialog. EndOfModalTest(), called from each test's cleanup(), disarms
// whatever is left, closes a dialog left open and, when the test failed, names every modal
// dialog the test saw and who answered it.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace modal_driver {

// A dialog as a person would name it: class, title and the texts it shows.
inline QString Describe(const QWidget *dialog)
{
    QString text = QString::fromLatin1(dialog->metaObject()->className());
    if (!dialog->objectName().isEmpty())
        text += u'#' + dialog->objectName();
    text += QStringLiteral(" «%1»").arg(dialog->windowTitle());
    QStringList shown;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isHidden() && !label->text().isEmpty() && shown.size() < 4)
            shown << label->text().left(200);
    }
    if (!shown.isEmpty())
        text += QStringLiteral(": ") + shown.join(QStringLiteral(" | "));
    return text;
}

inline void Close(QWidget *dialog)
{
    if (auto *d = qobject_cast<QDialog *>(dialog))
        d->reject();
    else
        dialog->close();
}

class Driver;

// The one application event filter that sees every modal window shown and hands it to the
// first armed driver that takes it: drivers of one dialog in the order they were armed, then
// drivers of every dialog of a kind. It also keeps the test's record of modal dialogs.
class Hub : public QObject {
public:
    static Hub &Instance()
    {
        static QPointer<Hub> hub;
        if (!hub)
            hub = new Hub;
        return *hub;
    }
    static Hub *Existing();

    void Add(Driver *driver) { drivers_.append(driver); }
    void Remove(Driver *driver, const QString &unanswered);
    void Watch(int seconds);
    void EndTest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Hub(); // a child of the application, gone with it
    void Dispatch(QWidget *dialog);
    void Tick();

    struct Shown {
        QPointer<QWidget> dialog;
        QString what, answeredBy;
    };
    QList<Driver *> drivers_;
    QList<Shown> shown_;     // this test's modal dialogs
    QStringList unanswered_; // this test's drivers that answered nothing
    QTimer watchdog_;
    int watchdogMs_ = 0;
    QPointer<QWidget> watched_;
    QElapsedTimer watchedFor_;
};

// One armed answer: `takes` says whether a newly shown modal window is its dialog, `answer`
// runs on it from the dialog's own loop. A dialog still open netMs after its answer is
// rejected, so that a wrong answer fails the test instead of hanging it.
class Driver : public QObject {
public:
    Driver(QString kind, bool every, std::function<bool(QWidget *)> takes,
           std::function<void(QWidget *)> answer, int netMs)
        : kind_(std::move(kind)), every_(every), takes_(std::move(takes)),
          answer_(std::move(answer)), netMs_(netMs)
    {
        Hub::Instance().Add(this);
    }
    ~Driver() override
    {
        if (Hub *hub = Hub::Existing(); hub && live_)
            hub->Remove(this, answered_ ? QString() : kind_);
    }

    const QString &Kind() const { return kind_; }
    bool Every() const { return every_; }
    bool Answered() const { return answered_; }
    bool Takes(QWidget *dialog) const { return live_ && takes_(dialog); }
    void Disarm() { live_ = false; }

    void Claim(QWidget *dialog)
    {
        const QPointer<QWidget> target(dialog);
        QMetaObject::invokeMethod(
            this,
            [this, target] {
                if (!live_ || !target || !target->isVisible())
                    return; // the test is over, or the dialog closed before its answer
                answered_ = true;
                answer_(target);
                QTimer::singleShot(netMs_, this, [this, target] {
                    if (live_ && target && target->isVisible()) {
                        qWarning("%s: the dialog is still open %d ms after its answer; "
                                 "rejecting %s",
                                 qPrintable(kind_), netMs_, qPrintable(Describe(target)));
                        Close(target);
                    }
                });
            },
            Qt::QueuedConnection);
    }

private:
    QString kind_;
    bool every_;
    std::function<bool(QWidget *)> takes_;
    std::function<void(QWidget *)> answer_;
    int netMs_;
    bool live_ = true, answered_ = false;
};

inline Hub::Hub() : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(&watchdog_, &QTimer::timeout, this, &Hub::Tick);
}

inline Hub *Hub::Existing()
{
    // None once the application is gone.
    return qApp ? &Instance() : nullptr;
}

inline void Hub::Remove(Driver *driver, const QString &unanswered)
{
    drivers_.removeOne(driver);
    if (!unanswered.isEmpty())
        unanswered_ << unanswered;
}

inline bool Hub::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->isModal())
            Dispatch(widget);
    }
    return false;
}

inline void Hub::Dispatch(QWidget *dialog)
{
    Shown shown{dialog, Describe(dialog), QString()};
    const QList<Driver *> armed = drivers_;
    for (const bool every : {false, true}) {
        for (Driver *driver : armed) {
            if (driver->Every() != every || !driver->Takes(dialog))
                continue;
            shown.answeredBy = driver->Kind();
            if (!every)
                drivers_.removeOne(driver); // one dialog each
            driver->Claim(dialog);
            shown_ << shown;
            return;
        }
    }
    shown_ << shown;
}

inline void Hub::Watch(int seconds)
{
    watchdogMs_ = seconds * 1000;
    watchdog_.start(1000);
}

inline void Hub::Tick()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != watched_) {
        watched_ = modal;
        watchedFor_.start();
    } else if (modal && watchedFor_.elapsed() >= watchdogMs_) {
        qWarning("no answer for %d s to the modal dialog %s; rejecting it", watchdogMs_ / 1000,
                 qPrintable(Describe(modal)));
        Close(modal);
        watchedFor_.start();
    }
}

inline void Hub::EndTest()
{
    for (Driver *driver : std::as_const(drivers_)) {
        driver->Disarm();
        if (!driver->Answered())
            unanswered_ << driver->Kind();
    }
    drivers_.clear();
    if (QTest::currentTestFailed()) {
        QStringList lines;
        for (const Shown &s : std::as_const(shown_))
            lines << QStringLiteral("  %1, answered by %2%3")
                         .arg(s.what,
                              s.answeredBy.isEmpty() ? QStringLiteral("no driver") : s.answeredBy,
                              s.dialog && s.dialog->isVisible() ? QStringLiteral(", still open")
                                                                : QString());
        for (const QString &kind : std::as_const(unanswered_))
            lines << QStringLiteral("  %1 answered no dialog").arg(kind);
        qWarning("the modal dialogs of the failed test:\n%s",
                 lines.isEmpty() ? "  none" : qPrintable(lines.join(u'\n')));
    }
    // A dialog that outlives its test would take the next test's events.
    for (int left = 0; QWidget *modal = QApplication::activeModalWidget(); ++left) {
        if (left == 8)
            break;
        qWarning("a modal dialog is still open at the end of the test; closing %s",
                 qPrintable(Describe(modal)));
        Close(modal);
    }
    shown_.clear();
    unanswered_.clear();
}

} // namespace modal_driver

// A handle on one armed driver: the driver is gone with it. *answer is true once the driver
// has answered its dialog.
class ModalAnswer {
public:
    ModalAnswer() = default;
    explicit ModalAnswer(std::unique_ptr<modal_driver::Driver> driver) : driver_(std::move(driver))
    {
    }
    bool operator*() const { return driver_ && driver_->Answered(); }
    explicit operator bool() const { return bool(driver_); }

private:
    std::unique_ptr<modal_driver::Driver> driver_;
};

namespace modal_driver {
template <class T>
ModalAnswer Arm(const char *verb, bool every, std::function<void(T *)> answer, int netMs,
                std::function<bool(T *)> takes)
{
    const QString kind = QStringLiteral("%1<%2>").arg(
        QLatin1String(verb), QLatin1String(T::staticMetaObject.className()));
    return ModalAnswer(std::make_unique<Driver>(
        kind, every,
        [takes](QWidget *w) {
            T *dialog = qobject_cast<T *>(w);
            return dialog && (!takes || takes(dialog));
        },
        [answer](QWidget *w) { answer(static_cast<T *>(w)); }, netMs));
}
} // namespace modal_driver

// Runs `answer` once, on the first modal dialog of type T (and, with `takes`, one it accepts)
// shown after this call. A dialog still open timeoutMs after the answer is rejected, as a net:
// a minute, so that a single busy core under the sanitizers never trips it while a copy's
// progress is up.
template <class T>
ModalAnswer WhenModal(std::function<void(T *)> answer, int timeoutMs = 60000,
                      std::function<bool(T *)> takes = {})
{
    return modal_driver::Arm<T>("WhenModal", false, std::move(answer), timeoutMs, std::move(takes));
}

// Runs `answer` on every modal dialog of type T (that `takes` accepts) shown while the handle
// lives and that no WhenModal driver took.
template <class T>
ModalAnswer EveryModal(std::function<void(T *)> answer, std::function<bool(T *)> takes = {},
                       int timeoutMs = 60000)
{
    return modal_driver::Arm<T>("EveryModal", true, std::move(answer), timeoutMs, std::move(takes));
}

// Types the path into the file dialog's name box and presses its accept button, as a person
// would; the dialog checks the choice itself (an existing file, a folder).
inline void ChooseInFileDialog(QFileDialog *dialog, const QString &path)
{
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    static_cast<QDialog *>(dialog)->accept();
}

// A net under the answers above: a modal dialog that nobody answers for `seconds` is rejected
// with a warning naming it, so a test that missed a dialog fails instead of hanging until its
// timeout. Two minutes: longer than any copy of a test's takes on one busy core.
inline void InstallModalWatchdog(int seconds = 120)
{
    modal_driver::Hub::Instance().Watch(seconds);
}

// For each test's cleanup(): every driver of the test disarmed, a dialog left open closed,
// and, when the test failed, its modal dialogs named with who answered each.
inline void EndOfModalTest()
{
    modal_driver::Hub::Instance().EndTest();
}
