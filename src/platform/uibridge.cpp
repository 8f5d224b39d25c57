#include "platform/uibridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <exception>
#include <mutex>

namespace platform {
namespace {

// One question on its way from a worker to the screen and back.
struct Request {
    enum class State { queued, open, answered, refused };
    UiBridge::Question question;
    int refusedResult = 0;
    State state = State::queued;
    int answer = 0;
    std::exception_ptr error;
    std::function<void()> dismiss;
};

// A queued post (`call`) or question (`request`).
struct Entry {
    bool owned = false;
    std::weak_ptr<const bool> owner;
    std::function<void()> call;
    std::shared_ptr<Request> request;
};

// Namespace-scope, so that they exist before any thread runs: the bridge
// itself may first be made by a worker, and the user-interface thread must
// reach its lock through nothing but the lock. Never destroyed: the program
// may end through exit() (Qt's way out when the display goes away) while a
// worker waits, and destroying a condition variable with a waiter blocks
// for ever.
std::mutex& mutex = *new std::mutex;
std::condition_variable& answered = *new std::condition_variable;

// How long queued calls may run before input gets its turn.
constexpr std::chrono::milliseconds sliceOfTime{10};

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

class Bridge : public QObject {
public:
    static Bridge& instance()
    {
        // Never destroyed: workers may still post while the program ends.
        static Bridge* bridge = [] {
            auto* made = new Bridge;
            // A program that ends through exit() answers every waiting
            // worker, so none is left waiting for a box nobody will see.
            std::atexit([] { instance().Refuse(true, false); });
            return made;
        }();
        return *bridge;
    }

    // `owner` null: the call is nobody's and always runs.
    void Post(const std::shared_ptr<const bool>& owner, std::function<void()> call)
    {
        bool runNow = false;
        {
            std::lock_guard lock(mutex);
            runNow = queue.empty() && !draining && OnUiThread();
            if (!runNow)
                Enqueue({owner != nullptr, owner, std::move(call), nullptr});
        }
        if (runNow)
            call();
    }

    int AskFromWorker(UiBridge::Question question, int refusedResult)
    {
        auto request = std::make_shared<Request>();
        request->question = std::move(question);
        request->refusedResult = refusedResult;
        std::unique_lock lock(mutex);
        if (refused)
            return refusedResult;
        Enqueue({false, {}, {}, request});
        answered.wait(lock, [&] {
            return request->state == Request::State::answered || request->state == Request::State::refused;
        });
        if (request->state == Request::State::refused)
            return request->refusedResult;
        if (request->error)
            std::rethrow_exception(request->error);
        return request->answer;
    }

    // `dismissOpen`: the open box is also taken off the screen (not while
    // the program ends, when the windows may be going already).
    void Refuse(bool refuse, bool dismissOpen = true)
    {
        std::function<void()> dismiss;
        {
            std::lock_guard lock(mutex);
            refused = refuse;
            if (refuse) {
                for (Entry& entry : queue) {
                    if (entry.request)
                        entry.request->state = Request::State::refused;
                }
                for (auto& request : waiting)
                    request->state = Request::State::refused;
                waiting.clear();
                if (open) {
                    open->state = Request::State::refused;
                    dismiss = std::move(open->dismiss);
                    open.reset();
                }
            }
        }
        answered.notify_all();
        // Take the open question off the screen; its worker has its answer.
        if (dismiss && dismissOpen)
            Post(nullptr, std::move(dismiss));
    }

    bool Refused()
    {
        std::lock_guard lock(mutex);
        return refused;
    }

    // Runs queued entries one at a time, so that a call which runs an event
    // loop of its own lets the rest go on from inside it, still in order.
    // Woken from the event loop, it stops after a slice of time and wakes
    // itself again, so that thousands of queued reports (a drop of many tiny
    // files) never keep the window from answering input in between.
    void RunPending(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max())
    {
        for (;;) {
            if (std::chrono::steady_clock::now() >= until) {
                std::lock_guard lock(mutex);
                draining = false;
                if (!queue.empty() || (!open && !waiting.empty()))
                    Wake();
                return;
            }
            Entry entry;
            std::shared_ptr<Request> next;
            {
                std::lock_guard lock(mutex);
                if (!open && !waiting.empty()) {
                    // Its worker waits, so it has made no call since.
                    next = std::move(waiting.front());
                    waiting.pop_front();
                } else if (queue.empty()) {
                    draining = false;
                    return;
                } else {
                    entry = std::move(queue.front());
                    queue.pop_front();
                    draining = true;
                    if (entry.request) {
                        if (entry.request->state != Request::State::queued)
                            continue;
                        if (open) {
                            waiting.push_back(std::move(entry.request));
                            continue;
                        }
                        next = std::move(entry.request);
                    }
                }
                if (next)
                    open = next;
            }
            if (next) {
                Show(next);
                continue;
            }
            // An owner goes on this thread, so it cannot go while its call runs.
            if (entry.call && !(entry.owned && entry.owner.expired()))
                entry.call();
        }
    }

protected:
    bool event(QEvent* event) override
    {
        bool wake = false;
        {
            // A wake-up is made under this lock by the thread that queued,
            // so it is read only after taking it.
            std::lock_guard lock(mutex);
            wake = event->type() == WakeType();
            if (wake)
                wakePosted = false;
        }
        if (!wake)
            return QObject::event(event);
        RunPending(std::chrono::steady_clock::now() + sliceOfTime);
        return true;
    }

private:
    Bridge()
    {
        if (const QCoreApplication* app = QCoreApplication::instance())
            moveToThread(app->thread());
    }

    static QEvent::Type WakeType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    // Under the lock.
    void Enqueue(Entry entry)
    {
        queue.push_back(std::move(entry));
        Wake();
    }

    // Under the lock.
    void Wake()
    {
        if (wakePosted)
            return;
        wakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(WakeType()));
    }

    // Under the lock: an open question has its answer (or its error).
    void Close(const std::shared_ptr<Request>& request)
    {
        request->state = Request::State::answered;
        if (open == request)
            open.reset();
        // The next question starts from the event loop, not from inside
        // whatever handler gave this answer.
        if (!waiting.empty())
            Wake();
    }

    void Show(const std::shared_ptr<Request>& request)
    {
        std::weak_ptr<Request> weak = request;
        UiBridge::Reply reply = [this, weak](int answer) {
            const std::shared_ptr<Request> replied = weak.lock();
            if (!replied)
                return;
            {
                std::lock_guard lock(mutex);
                if (replied->state != Request::State::open)
                    return;
                replied->answer = answer;
                Close(replied);
            }
            answered.notify_all();
        };
        std::function<void()> dismiss;
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex);
            if (request->state != Request::State::queued)
                return;
            request->state = Request::State::open;
        }
        try {
            dismiss = request->question(reply);
        } catch (...) {
            error = std::current_exception();
        }
        bool dismissNow = false;
        {
            std::lock_guard lock(mutex);
            if (error && request->state == Request::State::open) {
                request->error = error;
                Close(request);
            } else if (request->state == Request::State::open) {
                request->dismiss = std::move(dismiss);
            } else if (request->state == Request::State::refused) {
                dismissNow = static_cast<bool>(dismiss);
            }
        }
        answered.notify_all();
        if (dismissNow)
            dismiss();
    }

    std::deque<Entry> queue;
    // Questions that arrived while another was open, in the order queued.
    std::deque<std::shared_ptr<Request>> waiting;
    std::shared_ptr<Request> open;
    bool draining = false;
    bool wakePosted = false;
    bool refused = false;
};

} // namespace

UiBridge::Owner::Owner()
    : life(std::make_shared<const bool>(true))
{
}

UiBridge::Owner::~Owner() = default;

void UiBridge::Owner::Post(std::function<void()> call) const
{
    Bridge::instance().Post(life, std::move(call));
}

int UiBridge::Ask(Question question, int refusedResult)
{
    if (!OnUiThread())
        return Bridge::instance().AskFromWorker(std::move(question), refusedResult);
    // The user-interface thread waits in a local event loop; nothing it runs
    // there is refused.
    bool done = false;
    int answer = 0;
    QEventLoop loop;
    question([&](int given) {
        if (done)
            return;
        done = true;
        answer = given;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return answer;
}

int UiBridge::AskNow(std::function<int()> question, int refusedResult)
{
    return Ask(
        [question = std::move(question)](const Reply& reply) {
            reply(question());
            return std::function<void()>{};
        },
        refusedResult);
}

void UiBridge::Refuse(bool refuse)
{
    Bridge::instance().Refuse(refuse);
}

bool UiBridge::Refused()
{
    return Bridge::instance().Refused();
}

void UiBridge::RunPending()
{
    Bridge::instance().RunPending();
}

} // namespace platform
