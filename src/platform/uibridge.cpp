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
#include <set>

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

// How long queued calls may run before input gets its turn.
constexpr std::chrono::milliseconds sliceOfTime{10};

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

class UiBridge::Queue : public QObject {
public:
    Queue()
    {
        if (const QCoreApplication* app = QCoreApplication::instance())
            moveToThread(app->thread());
    }

    // `owner` null: the call is nobody's and always runs.
    void post(const std::shared_ptr<const bool>& owner, std::function<void()> call)
    {
        bool runNow = false;
        {
            std::lock_guard lock(mutex);
            runNow = queue.empty() && !draining && onUiThread();
            if (!runNow)
                enqueue({owner != nullptr, owner, std::move(call), nullptr});
        }
        if (runNow)
            call();
    }

    int askFromWorker(UiBridge::Question question, int refusedResult)
    {
        auto request = std::make_shared<Request>();
        request->question = std::move(question);
        request->refusedResult = refusedResult;
        std::unique_lock lock(mutex);
        if (refusing)
            return refusedResult;
        enqueue({false, {}, {}, request});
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
    void refuse(bool on, bool dismissOpen)
    {
        std::function<void()> dismiss;
        {
            std::lock_guard lock(mutex);
            refusing = on;
            if (on) {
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
            post(nullptr, std::move(dismiss));
    }

    bool isRefused()
    {
        std::lock_guard lock(mutex);
        return refusing;
    }

    // Runs queued entries one at a time, so that a call which runs an event
    // loop of its own lets the rest go on from inside it, still in order.
    // Woken from the event loop, it stops after a slice of time and wakes
    // itself again, so that thousands of queued reports (a drop of many tiny
    // files) never keep the window from answering input in between.
    void runPending(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max())
    {
        for (;;) {
            if (std::chrono::steady_clock::now() >= until) {
                std::lock_guard lock(mutex);
                draining = false;
                if (!queue.empty() || (!open && !waiting.empty()))
                    wake();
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
                show(next);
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
        bool woken = false;
        {
            // A wake-up is made under this lock by the thread that queued,
            // so it is read only after taking it.
            std::lock_guard lock(mutex);
            woken = event->type() == wakeType();
            if (woken)
                wakePosted = false;
        }
        if (!woken)
            return QObject::event(event);
        runPending(std::chrono::steady_clock::now() + sliceOfTime);
        return true;
    }

private:
    static QEvent::Type wakeType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    // Under the lock.
    void enqueue(Entry entry)
    {
        queue.push_back(std::move(entry));
        wake();
    }

    // Under the lock.
    void wake()
    {
        if (wakePosted)
            return;
        wakePosted = true;
        QCoreApplication::postEvent(this, new QEvent(wakeType()));
    }

    // Under the lock: an open question has its answer (or its error).
    void close(const std::shared_ptr<Request>& request)
    {
        request->state = Request::State::answered;
        if (open == request)
            open.reset();
        // The next question starts from the event loop, not from inside
        // whatever handler gave this answer.
        if (!waiting.empty())
            wake();
    }

    void show(const std::shared_ptr<Request>& request)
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
                close(replied);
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
                close(request);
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

    std::mutex mutex;
    std::condition_variable answered;
    std::deque<Entry> queue;
    // Questions that arrived while another was open, in the order queued.
    std::deque<std::shared_ptr<Request>> waiting;
    std::shared_ptr<Request> open;
    bool draining = false;
    bool wakePosted = false;
    bool refusing = false;
};

namespace {

// The bridges alive now, refused when the program ends through exit(). Never
// destroyed, since exit() may reach them after static objects are gone.
std::mutex& liveMutex = *new std::mutex;
std::set<UiBridge*>& live = *new std::set<UiBridge*>;

void refuseLiveBridges()
{
    std::lock_guard lock(liveMutex);
    for (UiBridge* bridge : live)
        bridge->refuseAtExit();
}

} // namespace

UiBridge::UiBridge()
    : queue(std::make_unique<Queue>())
{
    // A program that ends through exit() answers every waiting worker, so
    // none is left waiting for a box nobody will see.
    static const bool atExit = std::atexit(refuseLiveBridges) == 0;
    (void)atExit;
    std::lock_guard lock(liveMutex);
    live.insert(this);
}

UiBridge::~UiBridge()
{
    std::lock_guard lock(liveMutex);
    live.erase(this);
}

UiBridge::Owner::Owner(UiBridge& bridge)
    : bridge(bridge)
    , life(std::make_shared<const bool>(true))
{
}

UiBridge::Owner::~Owner() = default;

void UiBridge::Owner::post(std::function<void()> call) const
{
    bridge.queue->post(life, std::move(call));
}

int UiBridge::ask(Question question, int refusedResult)
{
    if (!onUiThread())
        return queue->askFromWorker(std::move(question), refusedResult);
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

int UiBridge::askNow(std::function<int()> question, int refusedResult)
{
    return ask(
        [question = std::move(question)](const Reply& reply) {
            reply(question());
            return std::function<void()>{};
        },
        refusedResult);
}

void UiBridge::refuse(bool refuse)
{
    queue->refuse(refuse, true);
}

void UiBridge::refuseAtExit()
{
    queue->refuse(true, false);
}

bool UiBridge::refused() const
{
    return queue->isRefused();
}

void UiBridge::runPending()
{
    queue->runPending();
}

} // namespace platform
