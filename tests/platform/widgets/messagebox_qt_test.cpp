/*
 * Tests ShowQtMessageBox and RunOnUiThread, which run a message box or another call on the
 * user-interface thread and hand back its result or exception, whether called from that thread or
 * from a worker. BoxAnswerer polls for the next modal box, records how it looked and clicks a
 * chosen button. RunWorker keeps the user-interface thread handling events while a worker waits on
 * it. Once RefuseWorkerRequests is in effect, workers get the fallback value passed to
 * RunOnUiThread at once, while the user-interface thread still runs its own calls.
 */
#include "platform/widgets/messagebox_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using platform::MessageBoxRequest;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

// What the box looked like when it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    // The thread the box object belongs to, which shows where it was created.
    QThread* thread = nullptr;
};

// Answers the next message box that opens by clicking `answer`.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer)
    {
        // Polls every 5 ms; while a box is open, the timer fires inside the box's own modal loop.
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Before the box opens, or while it is not yet visible, polling goes on.
            if (box == nullptr || !box->isVisible())
                return;
            // Stopped first so this answerer answers only one box.
            timer_.stop();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            // defaultButton gives a push button; standardButton maps it back to the enum for
            // comparison.
            seen.defaultButton = box->standardButton(box->defaultButton());
            seen.modality = box->windowModality();
            seen.thread = box->thread();
            box->button(answer)->click();
        });
        timer_.start(5);
    }
    SeenBox seen;
private:
    QTimer timer_;
};

// Runs `work` on a worker thread while the user-interface thread handles events.
void RunWorker(const std::function<void()>& work)
{
    // Atomic, since the worker sets it while the event loop reads it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    // Quits the local loop once the worker has finished; until then the loop serves the worker's
    // requests to the user-interface thread.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    // Joined only after the loop ends, so the worker never waits on a thread that is blocked in
    // join.
    worker.join();
}

TEST(QtMessageBox, AWorkersBoxIsShownOnTheUiThreadAndItsAnswerReturned)
{
    QWidget owner;
    owner.setWindowTitle("Progress owner");
    MessageBoxRequest request;
    request.owner = &owner;
    request.text = "Overwrite x.uue?";
    request.buttons = MessageButtons::yesNo;
    request.icon = MessageIcon::warning;
    // In a yes/no box, 2 selects the second button, No, as the check on defaultButton expects.
    request.defaultButton = 2;

    BoxAnswerer answerer(QMessageBox::No);
    // Starts as ok so that a result of no can only come from the clicked button.
    MessageResult result = MessageResult::ok;
    RunWorker([&] { result = platform::ShowQtMessageBox(request); });

    EXPECT_EQ(result, MessageResult::no);
    EXPECT_EQ(answerer.seen.thread, QApplication::instance()->thread());
    EXPECT_EQ(answerer.seen.title, "Progress owner") << "an empty title takes the owner's";
    EXPECT_EQ(answerer.seen.text, "Overwrite x.uue?");
    EXPECT_EQ(answerer.seen.icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answerer.seen.defaultButton, QMessageBox::No);
    EXPECT_EQ(answerer.seen.modality, Qt::ApplicationModal);
}

TEST(QtMessageBox, OnTheUiThreadTheBoxRunsDirectly)
{
    struct Case {
        MessageButtons buttons;
        MessageIcon icon;
        QMessageBox::StandardButton click;
        MessageResult expected;
        QMessageBox::Icon shownIcon;
    };
    const Case cases[] = {
        {MessageButtons::ok, MessageIcon::error, QMessageBox::Ok, MessageResult::ok, QMessageBox::Critical},
        {MessageButtons::okCancel, MessageIcon::information, QMessageBox::Cancel, MessageResult::cancel,
         QMessageBox::Information},
        {MessageButtons::yesNo, MessageIcon::query, QMessageBox::Yes, MessageResult::yes, QMessageBox::Question},
        {MessageButtons::retryCancel, MessageIcon::none, QMessageBox::Retry, MessageResult::retry,
         QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        MessageBoxRequest request;
        request.title = "Own title";
        request.text = "text";
        request.buttons = c.buttons;
        request.icon = c.icon;
        // On the user-interface thread the box runs its modal loop directly, and the answerer's
        // timer fires inside it.
        BoxAnswerer answerer(c.click);
        EXPECT_EQ(platform::ShowQtMessageBox(request), c.expected);
        EXPECT_EQ(answerer.seen.title, "Own title");
        EXPECT_EQ(answerer.seen.icon, c.shownIcon);
    }
}

TEST(QtMessageBox, RefusedRequestsNeverWaitForTheUiThread)
{
    std::atomic<int> ran{0};
    std::atomic<int> result{0};
    // 2 is the value handed back in place of the call's result once requests are refused.
    std::thread worker([&] { result = platform::RunOnUiThread([&] { return ++ran; }, 2); });
    // The user-interface thread does not handle events here, as at exit when
    // it joins the workers: the refusal alone must release the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    platform::RefuseWorkerRequests();
    worker.join();
    EXPECT_EQ(result, 2);

    MessageBoxRequest request;
    request.buttons = MessageButtons::yesNo;
    // With requests refused, a yes/no box asked from a worker returns no at once. No answerer runs
    // here, so a wait would never end.
    std::thread late([&] { result = static_cast<int>(platform::ShowQtMessageBox(request)); });
    late.join();
    EXPECT_EQ(result, static_cast<int>(MessageResult::no));

    // Handles anything still queued, to show that the refused call was dropped and not just
    // delayed.
    QApplication::processEvents();
    EXPECT_EQ(ran, 0) << "a request given up by its worker must not run later";

    EXPECT_EQ(platform::RunOnUiThread([] { return 7; }, 2), 7) << "the UI thread itself is never refused";
    // Lifts the refusal so later tests can reach the user-interface thread again.
    platform::RefuseWorkerRequests(false);
}

TEST(QtMessageBox, RunOnUiThreadCarriesResultsAndExceptionsBack)
{
    int result = 0;
    QThread* ranOn = nullptr;
    RunWorker([&] {
        result = platform::RunOnUiThread([&] {
            ranOn = QThread::currentThread();
            return 3;
        }, 2);
    });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(ranOn, QApplication::instance()->thread());

    bool thrown = false;
    RunWorker([&] {
        try {
            // The exception thrown on the user-interface thread is rethrown in the worker that
            // asked.
            platform::RunOnUiThread([]() -> int { throw std::runtime_error("dialog failed"); }, 2);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
    });
    EXPECT_TRUE(thrown);
}

} // namespace
