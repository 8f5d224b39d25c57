#include "platform/widgets/messagebox_qt.h"

#include "platform/widgets/helpwindow.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> refused{false};

// One lock and one condition for every waiting worker: requests are rare and
// a refusal must wake them all.
std::mutex requestMutex;
std::condition_variable requestDone;

struct UiRequest {
    enum class State { queued, running, done, abandoned };
    std::function<int()> ui;
    State state = State::queued;
    int result = 0;
    std::exception_ptr error;
};

std::deque<std::shared_ptr<UiRequest>> queuedRequests;  // guarded by requestMutex

QEvent::Type requestEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Runs the queued requests of workers on the user-interface thread.
class RequestPump : public QObject {
protected:
    void customEvent(QEvent*) override
    {
        for (;;) {
            std::shared_ptr<UiRequest> request;
            {
                std::lock_guard lock(requestMutex);
                if (queuedRequests.empty())
                    return;
                request = std::move(queuedRequests.front());
                queuedRequests.pop_front();
                if (request->state != UiRequest::State::queued)
                    continue;  // its worker gave up when requests were refused
                request->state = UiRequest::State::running;
            }
            int result = 0;
            std::exception_ptr error;
            try {
                result = request->ui();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(requestMutex);
                request->result = result;
                request->error = error;
                request->state = UiRequest::State::done;
            }
            requestDone.notify_all();
        }
    }
};

RequestPump* requestPump()
{
    static RequestPump* pump = [] {
        auto* created = new RequestPump;
        created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return pump;
}

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

struct ButtonSet {
    std::vector<QMessageBox::StandardButton> buttons;  // in the request's order
    QMessageBox::StandardButton escape;
};

ButtonSet buttonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::ok:
        return {{QMessageBox::Ok}, QMessageBox::Ok};
    case MessageButtons::okCancel:
        return {{QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Cancel};
    case MessageButtons::yesNo:
        return {{QMessageBox::Yes, QMessageBox::No}, QMessageBox::No};
    case MessageButtons::retryCancel:
        return {{QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Cancel};
    }
    return {{QMessageBox::Ok}, QMessageBox::Ok};
}

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::none: return QMessageBox::NoIcon;
    case MessageIcon::information: return QMessageBox::Information;
    case MessageIcon::warning: return QMessageBox::Warning;
    case MessageIcon::error: return QMessageBox::Critical;
    case MessageIcon::query: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

MessageResult resultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return MessageResult::ok;
    case QMessageBox::Cancel: return MessageResult::cancel;
    case QMessageBox::Yes: return MessageResult::yes;
    case QMessageBox::No: return MessageResult::no;
    case QMessageBox::Retry: return MessageResult::retry;
    default: return MessageResult::cancel;
    }
}

HelpWindow* helpWindowFor(QWidget* owner)
{
    if (HelpWindow* help = HelpWindow::For(owner))
        return help;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (HelpWindow* help = HelpWindow::For(top))
            return help;
    }
    return nullptr;
}

MessageResult showOnUiThread(const MessageBoxRequest& request)
{
    QWidget* owner = request.owner;
    QString title = QString::fromUtf8(request.title.data(), static_cast<qsizetype>(request.title.size()));
    if (request.title.empty() && owner != nullptr)
        title = owner->window()->windowTitle();

    QMessageBox box(owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(title);
    box.setText(QString::fromUtf8(request.text.data(), static_cast<qsizetype>(request.text.size())));
    box.setIcon(iconOf(request.icon));

    const ButtonSet set = buttonsOf(request.buttons);
    for (const auto button : set.buttons)
        box.addButton(button);
    const std::size_t defaultIndex =
        request.defaultButton >= 1 && static_cast<std::size_t>(request.defaultButton) <= set.buttons.size()
            ? static_cast<std::size_t>(request.defaultButton) - 1
            : 0;
    box.setDefaultButton(set.buttons[defaultIndex]);
    box.setEscapeButton(set.escape);

    QPushButton* help = request.helpId != 0 ? box.addButton(QMessageBox::Help) : nullptr;
    QPointer<QWidget> helpOwner = owner;
    for (;;) {
        box.exec();
        // Help shows its panel and leaves the question open.
        if (help != nullptr && box.clickedButton() == help) {
            if (HelpWindow* window = helpWindowFor(helpOwner.data()))
                window->ShowPanel(request.helpId);
            continue;
        }
        break;
    }
    if (box.clickedButton() == nullptr)
        return resultOf(set.escape);
    return resultOf(box.standardButton(box.clickedButton()));
}

} // namespace

MessageResult RefusedAnswer(const MessageBoxRequest& request)
{
    switch (request.buttons) {
    case MessageButtons::ok: return MessageResult::ok;
    case MessageButtons::okCancel: return MessageResult::cancel;
    case MessageButtons::yesNo: return MessageResult::no;
    case MessageButtons::retryCancel: return MessageResult::cancel;
    }
    return MessageResult::cancel;
}

int RunOnUiThread(const std::function<int()>& ui, int refusedResult)
{
    if (onUiThread())
        return ui();
    if (refused)
        return refusedResult;

    auto request = std::make_shared<UiRequest>();
    request->ui = ui;
    {
        std::lock_guard lock(requestMutex);
        queuedRequests.push_back(request);
    }
    // The event carries nothing: the request itself passes through our own
    // lock, so the hand-over is ordered without relying on Qt's queue.
    QCoreApplication::postEvent(requestPump(), new QEvent(requestEventType()));

    // A plain blocking call would deadlock at exit: the user-interface thread
    // joins the workers and no longer runs the queued call. So the worker
    // waits here, and a refusal releases it while its request is still queued.
    std::unique_lock lock(requestMutex);
    requestDone.wait(lock, [&] {
        return request->state == UiRequest::State::done
            || (request->state == UiRequest::State::queued && refused);
    });
    if (request->state != UiRequest::State::done) {
        request->state = UiRequest::State::abandoned;
        return refusedResult;
    }
    if (request->error)
        std::rethrow_exception(request->error);
    return request->result;
}

void RefuseWorkerRequests(bool refuse)
{
    {
        std::lock_guard lock(requestMutex);
        refused = refuse;
    }
    requestDone.notify_all();
}

bool WorkerRequestsRefused()
{
    return refused;
}

MessageResult ShowQtMessageBox(const MessageBoxRequest& request)
{
    if (onUiThread())
        return showOnUiThread(request);
    return static_cast<MessageResult>(
        RunOnUiThread([request] { return static_cast<int>(showOnUiThread(request)); },
                      static_cast<int>(RefusedAnswer(request))));
}

void InstallQtMessageBoxHandler()
{
    requestPump();
    SetMessageBoxHandler(ShowQtMessageBox);
}

} // namespace platform
