#pragma once

#include <functional>
#include <memory>

namespace platform {

// The one road from worker threads to the user-interface thread. A worker
// either posts a call (its progress row, the progress area, its reports),
// which runs there later, or asks a question (a message box, a dialog) and
// waits for the answer. Posts and questions go through one queue, so the calls
// of each thread run in the order that thread made them.
//
// Questions are shown one at a time: a question that arrives while another is
// open waits for it to be answered, and none runs an event loop of its own
// inside another. Once refused (at exit), every question not yet answered,
// the open one included, answers its refused result at once and wakes its
// worker, so joining the workers never waits for a box nobody will see.
//
// The application makes one bridge on the user-interface thread once the
// QCoreApplication exists (main, or a test that needs one) and hands it to
// what posts or asks through it. The bridge outlives everything it is handed
// to and every worker that may post or ask: destroying it while a worker
// waits would wait for ever. A program that ends through exit() (Qt's way out
// when the display goes away) refuses every live bridge first; make the
// bridge where exit() does not destroy it (a local of main, not a static).
//
// Calls reach the user-interface thread through a lock of the bridge's own; a
// Qt event only wakes the queue, so thread checkers see every hand-over.
//
// Woken from the event loop, the queue runs calls for at most 10 ms and then
// wakes itself again, so thousands of finished reports of a drop of many tiny
// files leave the window answering input in between (bench/ui_many_jobs.cpp
// measures the longest wait of a posted event). runPending() called directly
// still runs everything queued.
class UiBridge {
public:
    // Given to a question once it is shown; called once on the user-interface
    // thread with the answer. Later calls and calls after a refusal are ignored.
    using Reply = std::function<void(int answer)>;
    // Shows a question without waiting for it and returns what takes it off
    // the screen unanswered (may be empty), used when questions are refused.
    using Question = std::function<std::function<void()>(Reply reply)>;

    // Whose posted calls these are. A call still queued when its owner goes
    // is dropped, so no call ever runs on a row or window that is gone. Make
    // and destroy an owner on the user-interface thread; post from any thread.
    class Owner {
    public:
        explicit Owner(UiBridge& bridge);
        ~Owner();
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

        // On the user-interface thread, with nothing queued before it, the
        // call runs at once; otherwise after every call queued before it.
        void post(std::function<void()> call) const;

    private:
        UiBridge& bridge;
        std::shared_ptr<const bool> life;
    };

    UiBridge();
    ~UiBridge();
    UiBridge(const UiBridge&) = delete;
    UiBridge& operator=(const UiBridge&) = delete;

    // Asks a question and returns its answer. From a worker the question is
    // queued behind the worker's earlier posts and the worker waits; on the
    // user-interface thread it is shown at once and answered in a local
    // event loop. An exception thrown while the question is being shown
    // reaches the asker. Refused: `refusedResult`, at once.
    int ask(Question question, int refusedResult);
    // The same for a question answered as soon as it is called (a dialog that
    // runs its own event loop, a scripted answer).
    int askNow(std::function<int()> question, int refusedResult);

    // The exit switch: refuses every question not yet answered and every
    // later one from a worker, and takes the open one off the screen.
    // Questions of the user-interface thread itself are never refused. False
    // lets questions through again.
    void refuse(bool refuse = true);
    // The same while the program ends through exit(): the open question is
    // answered but left where it is, since the windows may be going already.
    void refuseAtExit();
    bool refused() const;

    // Runs every call queued so far (user-interface thread).
    void runPending();

private:
    class Queue;
    std::unique_ptr<Queue> queue;
};

} // namespace platform
