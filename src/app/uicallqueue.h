#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Calls carried from any thread to the user-interface thread and run there
// in the order they were made. The calls pass through our own lock rather
// than inside Qt's event (whose queue lock thread checkers cannot see);
// a bare event only wakes the queue. Make it on the user-interface thread.
class UiCallQueue : public QObject {
public:
    UiCallQueue();
    ~UiCallQueue() override;

    // Any thread. On the user-interface thread, with nothing queued before
    // it, the call runs at once; otherwise it runs after the calls queued
    // before it.
    void call(std::function<void()> function);
    // Runs every call queued so far (user-interface thread).
    void runPending();

protected:
    bool event(QEvent* event) override;

private:
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool draining = false;  // a batch is running on the user-interface thread
};
