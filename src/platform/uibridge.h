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
// Calls reach the user-interface thread through a lock of our own; a Qt event
// only wakes the queue, so thread checkers see every hand-over.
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
        Owner();
        ~Owner();
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

        // On the user-interface thread, with nothing queued before it, the
        // call runs at once; otherwise after every call queued before it.
        void Post(std::function<void()> call) const;

    private:
        std::shared_ptr<const bool> life;
    };

    // Asks a question and returns its answer. From a worker the question is
    // queued behind the worker's earlier posts and the worker waits; on the
    // user-interface thread it is shown at once and answered in a local
    // event loop. An exception thrown while the question is being shown
    // reaches the asker. Refused: `refusedResult`, at once.
    static int Ask(Question question, int refusedResult);
    // The same for a question answered as soon as it is called (a dialog that
    // runs its own event loop, a scripted answer).
    static int AskNow(std::function<int()> question, int refusedResult);

    // The exit switch: refuses every question not yet answered and every
    // later one from a worker. Questions of the user-interface thread itself
    // are never refused. False lets questions through again.
    static void Refuse(bool refuse = true);
    static bool Refused();

    // Runs every call queued so far (user-interface thread).
    static void RunPending();
};

} // namespace platform
