/*
 * Runs functions on the thread that owns the queue object, in the order they were given. A call
 * made on that thread with nothing queued and no batch running runs at once. Any other call is
 * appended, and only the call that finds the queue empty posts a wake event. event() receives that
 * wake and runPending drains the queue in batches.
 */
#include "uicallqueue.h"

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
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        // Running at once while calls are queued or a batch is running would let this call
        // overtake earlier ones.
        if (pending.empty() && !draining && QThread::currentThread() == thread()) {
            runNow = true;
        } else {
            wake = pending.empty();
            pending.push_back(std::move(function));
        }
    }
    if (runNow) {
        // Runs outside the lock, so the function may itself call call().
        function();
        return;
    }
    // Posted outside the lock; later calls ride on this one wake until runPending empties the
    // queue.
    if (wake)
        QCoreApplication::postEvent(this, new QEvent(WakeType()));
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
            // Stays true until the queue is found empty, so calls made on this thread during the
            // batch are queued and not run at once.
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
    if (event->type() == WakeType()) {
        runPending();
        return true;
    }
    return QObject::event(event);
}
