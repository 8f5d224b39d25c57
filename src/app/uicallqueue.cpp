#include "app/uicallqueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

QEvent::Type WakeType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

UiCallQueue::UiCallQueue() = default;

UiCallQueue::~UiCallQueue() = default;

void UiCallQueue::call(std::function<void()> function)
{
    bool runNow = false;
    QEvent* wake = nullptr;
    {
        std::lock_guard lock(mutex);
        if (pending.empty() && !draining && QThread::currentThread() == thread()) {
            runNow = true;
        } else {
            // Made under the lock that event() takes before reading it.
            if (pending.empty())
                wake = new QEvent(WakeType());
            pending.push_back(std::move(function));
        }
    }
    if (runNow) {
        function();
        return;
    }
    if (wake != nullptr)
        QCoreApplication::postEvent(this, wake);
}

void UiCallQueue::runPending()
{
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (pending.empty()) {
                draining = false;
                return;
            }
            batch.swap(pending);
            draining = true;
        }
        // A call made while these run waits for the next round of this loop,
        // so it never overtakes the rest of the batch.
        for (auto& function : batch)
            function();
    }
}

bool UiCallQueue::event(QEvent* event)
{
    {
        // A wake-up made by a worker is read only after its lock.
        std::lock_guard lock(mutex);
    }
    if (event->type() == WakeType()) {
        runPending();
        return true;
    }
    return QObject::event(event);
}
