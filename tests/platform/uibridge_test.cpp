#include "platform/uibridge.h"
#include "support/childtest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using platform::UiBridge;

namespace {

QCoreApplication& theApplication()
{
    static int argc = 1;
    static char name[] = "uibridge_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Handles events on this (the user-interface) thread until `done` holds or
// ten seconds pass.
bool serveUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class UiBridgeTest : public testing::Test {
protected:
    // The application first: the bridge's queue lives on its thread.
    QCoreApplication& app = theApplication();
    UiBridge bridge;
};

// Several workers post numbered calls and ask questions between them. Every
// call runs on the user-interface thread, each worker's calls in the order it
// made them, and never two questions open at once, though each question is
// answered only later, from the event loop.
TEST_F(UiBridgeTest, EachWorkersCallsRunInOrderAndQuestionsOneAtATime)
{
    constexpr int workerCount = 6;
    constexpr int callsPerWorker = 400;
    UiBridge::Owner owner(bridge);
    std::vector<std::vector<int>> seen(workerCount);  // user-interface thread only
    int openQuestions = 0;
    int mostOpen = 0;
    bool offThread = false;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < callsPerWorker; ++i) {
                if (i % 100 == 50) {
                    const int answer = bridge.ask(
                        [&, w, i](const UiBridge::Reply& reply) {
                            offThread |= QThread::currentThread() != app.thread();
                            seen[w].push_back(i);
                            mostOpen = std::max(mostOpen, ++openQuestions);
                            QTimer::singleShot(1, [&, reply, i] {
                                --openQuestions;
                                reply(i * 2);
                            });
                            return std::function<void()>{};
                        },
                        -1);
                    EXPECT_EQ(answer, i * 2);
                    continue;
                }
                owner.post([&, w, i] {
                    offThread |= QThread::currentThread() != app.thread();
                    seen[w].push_back(i);
                });
            }
            ++finished;
        });
    }
    EXPECT_TRUE(serveUntil([&] { return finished == workerCount; }));
    for (auto& worker : workers)
        worker.join();
    bridge.runPending();
    EXPECT_FALSE(offThread);
    EXPECT_EQ(mostOpen, 1);
    for (int w = 0; w < workerCount; ++w) {
        ASSERT_EQ(seen[w].size(), static_cast<std::size_t>(callsPerWorker)) << "worker " << w;
        for (int i = 0; i < callsPerWorker; ++i)
            EXPECT_EQ(seen[w][static_cast<std::size_t>(i)], i) << "worker " << w;
    }
}

TEST_F(UiBridgeTest, ACallStillQueuedWhenItsOwnerGoesIsDropped)
{
    auto owner = std::make_unique<UiBridge::Owner>(bridge);
    UiBridge::Owner survivor(bridge);
    std::vector<int> ran;
    std::thread worker([&] {
        owner->post([&] { ran.push_back(1); });
        survivor.post([&] { ran.push_back(2); });
    });
    worker.join();
    owner.reset();
    bridge.runPending();
    EXPECT_EQ(ran, std::vector<int>{2});

    // On the user-interface thread, with nothing queued, a call runs at once.
    survivor.post([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

TEST_F(UiBridgeTest, ARefusalAnswersTheOpenAndTheWaitingQuestionsAtOnce)
{
    std::atomic<int> shown{0};
    std::atomic<int> dismissed{0};
    // Shown, then never answered: only the refusal releases its worker.
    auto unanswered = [&](const UiBridge::Reply&) {
        ++shown;
        return std::function<void()>([&] { ++dismissed; });
    };
    std::vector<int> results(3, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = bridge.ask(unanswered, 2); });
    EXPECT_TRUE(serveUntil([&] { return shown == 1; }));
    // As at exit, the user-interface thread handles no events from here on.
    bridge.refuse();
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(results, (std::vector<int>{2, 2, 2}));
    // The box goes at once, or, where a later worker's question was queued
    // by then, as the queue comes to it.
    EXPECT_TRUE(serveUntil([&] { return dismissed == 1; })) << "the open question is taken off the screen";
    EXPECT_EQ(dismissed.load(), 1);
    EXPECT_TRUE(bridge.refused());

    std::atomic<int> late{0};
    std::thread after([&] { late = bridge.askNow([] { return 5; }, 2); });
    after.join();
    EXPECT_EQ(late.load(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.load(), 1) << "a refused question is never shown later";
    EXPECT_EQ(bridge.askNow([] { return 7; }, 2), 7) << "the user-interface thread is never refused";
}

// Bridges share nothing: one refused leaves the other's questions through,
// and each runs only the calls posted through its own owners.
TEST_F(UiBridgeTest, EachBridgeHasItsOwnQueueAndItsOwnRefusal)
{
    UiBridge other;
    bridge.refuse();
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = other.askNow([] { return 6; }, 2); });
    EXPECT_TRUE(serveUntil([&] { return answer != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), 6);
    EXPECT_FALSE(other.refused());

    UiBridge::Owner owner(other);
    std::vector<int> ran;
    std::thread([&] { owner.post([&] { ran.push_back(1); }); }).join();
    bridge.runPending();
    EXPECT_TRUE(ran.empty());
    other.runPending();
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(UiBridgeTest, AnExceptionWhileAQuestionIsShownReachesTheAsker)
{
    std::atomic<bool> thrown{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            bridge.askNow([]() -> int { throw std::runtime_error("no template"); }, 2);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        // The bridge is free for the next question.
        EXPECT_EQ(bridge.askNow([] { return 4; }, 2), 4);
        done = true;
    });
    EXPECT_TRUE(serveUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(thrown);
}

} // namespace

namespace {

constexpr char exitChildVariable[] = "KESTAL_UIBRIDGE_EXIT_CHILD";

// Run in a process of its own by the test below: a worker waits for an
// answer to its question while the program ends through exit(), as Qt ends
// it when the display goes away.
TEST(UiBridgeExit, ChildEndsWhileAWorkerWaits)
{
    if (std::getenv(exitChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of ExitDoesNotWaitForAWorkersQuestion";
    theApplication();
    UiBridge bridge;
    std::atomic<bool> shown{false};
    std::thread([&] {
        bridge.ask([&shown](const UiBridge::Reply&) {
            shown = true;
            return std::function<void()>{};
        }, 2);
    }).detach();
    // Shown and never answered: the worker waits for its answer for good.
    while (!shown) {
        bridge.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::exit(0);
}

TEST(UiBridgeExit, ExitDoesNotWaitForAWorkersQuestion)
{
    if (std::getenv(exitChildVariable) != nullptr)
        GTEST_SKIP();
    const auto child = testing_support::runChildTest("UiBridgeExit.ChildEndsWhileAWorkerWaits",
                                                     {std::string(exitChildVariable) + "=1"}, std::chrono::seconds(10));
    ASSERT_TRUE(child.ended) << "the process still ran 10 s after exit()";
    const int status = child.status;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
