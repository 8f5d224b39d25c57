/*
 * Tests showQtMessageBox, which shows a request built with platform::MessageBox as a QMessageBox
 * on the user-interface thread and maps the clicked button back to a MessageResult. A call made on
 * that thread runs the box directly; a call from a worker goes through the UiBridge. BoxAnswerer
 * polls for the visible box, records how it looked and clicks a chosen button. runWorker runs a
 * call on a std::thread while the UI thread spins an event loop, so the bridge can deliver the
 * question. The tests cover the title taken from the owner's frame, icon and button mapping,
 * modality, worker boxes queueing one at a time, refuse(), and the Help button and F1.
 */
#include "widgets/messagebox_qt.h"

#include "platform/resourcelibrary.h"
#include "platform/uibridge.h"
#include "widgets/helpwindow.h"
#include "support/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using platform::MessageBoxRequest;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using testing_support::bridgeReachedHere;
using testing_support::visibleMessageBox;
using testing_support::visibleMessageBoxes;

namespace {

// What the box looked like when it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Holds the default button as a standard button, or NoButton when the box has none.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    // Compared with the application's thread to prove where the box was created.
    QThread* thread = nullptr;
};

// Answers the next message box that opens by clicking `answer`.
class BoxAnswerer {
public:
    // The 5 ms timer fires only while an event loop runs, such as the box's own exec or
    // runWorker's loop. The answerer must therefore exist before the call that shows the box.
    explicit BoxAnswerer(QMessageBox::StandardButton answer)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            QMessageBox* box = visibleMessageBox();
            // No box yet: keep polling on the next tick.
            if (box == nullptr)
                return;
            // The timer stops before the click, so one answerer answers exactly one box.
            timer_.stop();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            seen.defaultButton = box->standardButton(box->defaultButton());
            seen.modality = box->windowModality();
            seen.thread = box->thread();
            // The click closes the box and ends the wait in showQtMessageBox.
            box->button(answer)->click();
        });
        timer_.start(5);
    }
    // Default-initialized until a box has been answered.
    SeenBox seen;
private:
    QTimer timer_;
};

// Runs `work` on a worker thread while the user-interface thread handles events.
void runWorker(const std::function<void()>& work)
{
    // Atomic because the worker writes it and the UI thread reads it in the poll.
    std::atomic<bool> done{false};
    // Capturing by reference holds because the function joins the worker before it returns.
    std::thread worker([&] {
        work();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    // Polling every 2 ms keeps the loop handling events, including the bridge's, until the worker
    // is done.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    worker.join();
}

TEST(QtMessageBox, AWorkersBoxIsShownOnTheUiThreadAndItsAnswerReturned)
{
    platform::UiBridge bridge;
    QWidget owner;
    owner.setWindowTitle("Progress owner");
    // The 2 in buttons(yesNo, 2) picks the second button, No, as the default, which the
    // defaultButton check below confirms.
    const MessageBoxRequest request = platform::MessageBox("Overwrite x.uue?", MessageIcon::warning)
                                          .owner(&owner)
                                          .buttons(MessageButtons::yesNo, 2)
                                          .request();

    BoxAnswerer answerer(QMessageBox::No);
    MessageResult result = MessageResult::ok;
    // result is written on the worker and read only after join.
    runWorker([&] { result = platform::showQtMessageBox(bridge, request); });

    EXPECT_EQ(result, MessageResult::no);
    EXPECT_EQ(answerer.seen.thread, QApplication::instance()->thread());
    EXPECT_EQ(answerer.seen.title, "Progress owner") << "an empty title takes the owner's";
    EXPECT_EQ(answerer.seen.text, "Overwrite x.uue?");
    EXPECT_EQ(answerer.seen.icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answerer.seen.defaultButton, QMessageBox::No);
    EXPECT_EQ(answerer.seen.modality, Qt::NonModal) << "a worker's box leaves the window free to close";
}

TEST(QtMessageBox, OnTheUiThreadTheBoxRunsDirectly)
{
    platform::UiBridge bridge;
    struct Case {
        MessageButtons buttons;
        MessageIcon icon;
        QMessageBox::StandardButton click;
        MessageResult expected;
        QMessageBox::Icon shownIcon;
    };
    // Each row pairs a button set and icon with the Qt icon shown: error becomes Critical, query
    // becomes Question, none becomes NoIcon.
    const Case cases[] = {
        {MessageButtons::ok, MessageIcon::error, QMessageBox::Ok, MessageResult::ok, QMessageBox::Critical},
        {MessageButtons::okCancel, MessageIcon::information, QMessageBox::Cancel, MessageResult::cancel,
         QMessageBox::Information},
        {MessageButtons::yesNo, MessageIcon::query, QMessageBox::Yes, MessageResult::yes, QMessageBox::Question},
        {MessageButtons::retryCancel, MessageIcon::none, QMessageBox::Retry, MessageResult::retry,
         QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        const MessageBoxRequest request =
            platform::MessageBox("text", c.icon).title("Own title").buttons(c.buttons).request();
        BoxAnswerer answerer(c.click);
        EXPECT_EQ(platform::showQtMessageBox(bridge, request), c.expected);
        EXPECT_EQ(answerer.seen.title, "Own title");
        EXPECT_EQ(answerer.seen.icon, c.shownIcon);
        // Asked on the UI thread, the box is application-modal, while a worker's box is non-modal.
        EXPECT_EQ(answerer.seen.modality, Qt::ApplicationModal);
    }
}

TEST(QtMessageBox, ABoxWithoutATitleOfItsOwnShowsItsFramesTitle)
{
    platform::UiBridge bridge;
    QWidget frame;
    frame.setWindowTitle("Kestal");
    // An owner inside the frame still gives the frame's title, not its own.
    QWidget area(&frame);  // as the progress area inside the main window
    struct Case {
        QObject* owner;
        const char* title;
        QString shown;
    };
    // A child owner or the frame gives "Kestal", no owner gives an empty title, and a request's
    // own title always wins.
    for (const Case& c : {Case{&area, "", "Kestal"}, Case{&frame, "", "Kestal"}, Case{nullptr, "", ""},
                          Case{&area, "Own", "Own"}}) {
        const MessageBoxRequest request =
            platform::MessageBox("", MessageIcon::none).owner(c.owner, c.title).request();
        BoxAnswerer answerer(QMessageBox::Ok);
        platform::showQtMessageBox(bridge, request);
        EXPECT_EQ(answerer.seen.title, c.shown);
    }
}

TEST(QtMessageBox, WorkersBoxesComeOneAtATimeAndARefusalTakesTheOpenOneAway)
{
    platform::UiBridge bridge;
    const MessageBoxRequest request =
        platform::MessageBox("failed", MessageIcon::none).buttons(MessageButtons::okCancel).request();
    // asking counts workers that reached the call; answered counts those that got Cancel.
    std::atomic<int> asking{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            ++asking;
            if (platform::showQtMessageBox(bridge, request) == MessageResult::cancel)
                ++answered;
        });
    }
    // QTRY_COMPARE keeps processing events until the value matches or its timeout runs out.
    QTRY_COMPARE(asking.load(), 3);
    // A worker counts itself before its question reaches the queue: on a
    // busy machine the first box may come after the post below has run.
    QTRY_COMPARE(visibleMessageBoxes(), 1);
    ASSERT_TRUE(bridgeReachedHere(bridge));
    EXPECT_EQ(visibleMessageBoxes(), 1) << "the next box waits for this one";
    QMessageBox* box = visibleMessageBox();
    ASSERT_NE(box, nullptr);
    // Answering the open box lets the next queued question come up, so one box shows again.
    box->button(QMessageBox::Cancel)->click();
    QTRY_COMPARE(answered.load(), 1);
    QTRY_COMPARE(visibleMessageBoxes(), 1);

    // As at exit: the open box and the one still waiting answer Cancel at once.
    bridge.refuse();
    for (auto& worker : workers)
        worker.join();
    // One answer was clicked and two came from refuse(), so the count is three.
    EXPECT_EQ(answered.load(), 3);
    QTRY_COMPARE(visibleMessageBoxes(), 0);
}

} // namespace

namespace {

// Help from a box: its Help button and F1 show the panel beside the box and
// above it, usable while the question stays open.
TEST(QtMessageBox, HelpComesUpBesideTheOpenBoxAndTheQuestionStays)
{
    platform::UiBridge bridge;
    // The available screen area is used to place the owner and to check that help stays on screen.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    platform::ResourceLibrary english("english");
    QWidget owner;
    owner.setObjectName("1013");
    owner.setGeometry(room.left() + 20, room.top() + 20, room.width() / 2, room.height() / 2);
    platform::HelpWindow help(english, 200, &owner);
    help.addLibraries("english.hlp");
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    for (const bool onWorker : {false, true}) {
        // Showing the contents and hiding again leaves help hidden and away from 340.html, so the
        // page check can only pass if the box's Help moved it there.
        help.hide();
        help.showContents();
        help.hide();
        int helpsSeen = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QMessageBox* box = visibleMessageBox();
            // A box that is not yet active is retried on the next tick.
            if (box == nullptr || !QTest::qWaitForWindowActive(box))
                return;
            timer.stop();
            QAbstractButton* helpButton = box->button(QMessageBox::Help);
            ASSERT_NE(helpButton, nullptr);
            // A real click on the Help button.
            QTest::mouseClick(helpButton, Qt::LeftButton);
            EXPECT_EQ(help.currentPage(), "340.html");
            EXPECT_TRUE(help.isVisible());
            EXPECT_TRUE(box->isVisible()) << "the question stays open";
            EXPECT_TRUE(QTest::qWaitForWindowActive(&help)) << "help is usable, not blocked by the box";
            EXPECT_TRUE(room.contains(help.frameGeometry()));
            EXPECT_FALSE(help.frameGeometry().intersects(box->frameGeometry()))
                << "beside the box, not over or under it";
            // The help window's transient parent is the box's window, which keeps help above the
            // box.
            EXPECT_EQ(help.windowHandle()->transientParent(), box->windowHandle()) << "above the box";
            ++helpsSeen;

            // F1 in the box shows the panel again.
            help.showContents();
            QApplication::setActiveWindow(box);
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            EXPECT_EQ(help.currentPage(), "340.html");
            EXPECT_TRUE(box->isVisible());
            ++helpsSeen;
            // Clicking Yes ends the box; the result check below expects yes.
            box->button(QMessageBox::Yes)->click();
        });
        timer.start(5);
        const MessageBoxRequest request = platform::MessageBox("Overwrite?", MessageIcon::query)
                                              .owner(&owner)
                                              .buttons(MessageButtons::yesNo, 2)
                                              .help(340)
                                              .request();
        MessageResult result = MessageResult::cancel;
        if (onWorker)
            runWorker([&] { result = platform::showQtMessageBox(bridge, request); });
        else
            result = platform::showQtMessageBox(bridge, request);
        EXPECT_EQ(result, MessageResult::yes) << onWorker;
        // Two means both the click and F1 brought help up.
        EXPECT_EQ(helpsSeen, 2) << onWorker;
    }
    help.hide();
}

// Closing the box after its Help button counts as its escape button.
TEST(QtMessageBox, ABoxClosedAfterHelpAnswersItsEscapeButton)
{
    platform::UiBridge bridge;
    QWidget owner;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QMessageBox* box = visibleMessageBox();
        if (box == nullptr)
            return;
        timer.stop();
        // Help leaves the box open, as checked next. close() then answers No, the escape button,
        // even though this request's default is 1.
        box->button(QMessageBox::Help)->click();
        EXPECT_TRUE(box->isVisible());
        box->close();
    });
    timer.start(5);
    const MessageBoxRequest request =
        platform::MessageBox("Go on?", MessageIcon::query).owner(&owner).buttons(MessageButtons::yesNo, 1).help(340).request();
    EXPECT_EQ(platform::showQtMessageBox(bridge, request), MessageResult::no);
}

} // namespace
