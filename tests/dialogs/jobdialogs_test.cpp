/*
 * Checks that askOverwriteDialog and askOutputFileNameDialog, when called from a worker thread,
 * pass their request through a UiBridge and hand the answer given on the UI thread back to the
 * waiting worker. A polling timer answers each dialog: it finds the open top-level dialog by its
 * object name, types into its entry and clicks a button found by its id. finish keeps the UI event
 * loop turning until the worker is done, then joins it. A bridge set to refuse makes both calls
 * return 2 and empty the name without opening a dialog.
 */
#include "dialogs/jobdialogs.h"

#include "platform/uibridge.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using testing_support::LanguageFixture;
using testing_support::TempDir;

// Answers the dialog of that template as soon as it is open. The dialog runs
// its own event loop, so the answer comes from a timer that loop serves.
void answerWhenOpen(const char* templateId, const QString& typed, int button)
{
    // Parentless and heap-allocated so it outlives this function; it runs until it has answered
    // once, rescanning the top-level windows every 10 ms.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, templateId, typed, button] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            // The owner and other windows are skipped; a matching dialog that is not yet visible
            // is tried again on the next tick.
            if (dialog == nullptr || w->objectName() != templateId || !w->isVisible())
                continue;
            // A null string types nothing, so the entry keeps its text; an empty but non-null
            // string would clear it.
            if (!typed.isNull())
                dialog->findChild<QLineEdit*>()->setText(typed);
            dialog->findChild<QPushButton*>(QString::number(button))->click();
            // deleteLater rather than delete, because the timer is still inside its own timeout
            // signal.
            poll->deleteLater();
            return;
        }
    });
    poll->start();
}

// Handles events until the worker is done (or ten seconds pass), then joins it.
void finish(platform::UiBridge& bridge, std::thread& worker, const std::atomic<bool>& done)
{
    QElapsedTimer clock;
    clock.start();
    // The worker waits while the bridge hands the dialog to this thread, so without this loop the
    // request would never be served.
    while (!done && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done) << "the worker never got its answer";
    // On timeout the bridge refuses, so a worker still waiting is released and join cannot hang;
    // refuse(false) then restores the bridge for the next request.
    if (!done)
        bridge.refuse();
    worker.join();
    bridge.refuse(false);
}

class JobDialogs : public testing::Test {
protected:
    LanguageFixture language;
    TempDir dir;
    QWidget owner;
    platform::UiBridge bridge;
};

TEST_F(JobDialogs, AWorkerWaitsForTheAnswerGivenOnTheUiThread)
{
    const std::string existing = dir.write("out.txt", "x");
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::string name;
    // Queued before the worker starts, so the timer is already polling when the dialog opens.
    answerWhenOpen("330", "renamed.txt", 1);
    std::thread worker([&] {
        result = askOverwriteDialog(bridge, &owner, existing, "/in/a.uue", name);
        done = true;
    });
    finish(bridge, worker, done);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(name, dir.str() + "/renamed.txt");

    bool numbering = false;
    std::string fileName = "stale";
    // The flag is reused, so it is cleared before the second request.
    done = false;
    answerWhenOpen("32934", "part.uue", 1);
    std::thread encoder([&] {
        result = askOutputFileNameDialog(bridge, &owner, dir.str() + "/", "/in/a", fileName, numbering);
        done = true;
    });
    finish(bridge, encoder, done);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(fileName, dir.str() + "/part.uue");
    EXPECT_TRUE(numbering);
}

TEST_F(JobDialogs, OnTheUiThreadTheDialogRunsAtOnce)
{
    const std::string existing = dir.write("out.txt", "x");
    std::string name = "stale";
    // On the UI thread the call runs the dialog directly, and the timer is served by that dialog's
    // loop; button 334 gives 3 and an empty name.
    answerWhenOpen("330", {}, 334);
    EXPECT_EQ(askOverwriteDialog(bridge, &owner, existing, existing, name), 3);
    EXPECT_EQ(name, "");
}

TEST_F(JobDialogs, ARefusedRequestCancelsWithoutAName)
{
    bridge.refuse();
    std::atomic<int> overwrite{0};
    std::atomic<int> output{0};
    std::string name = "stale";
    std::string fileName = "stale";
    bool numbering = true;
    std::thread worker([&] {
        overwrite = askOverwriteDialog(bridge, &owner, "/x/y", "/x/z", name);
        output = askOutputFileNameDialog(bridge, &owner, "/x/", "/x/z", fileName, numbering);
    });
    worker.join();
    EXPECT_EQ(overwrite, 2);
    EXPECT_EQ(output, 2);
    EXPECT_EQ(name, "");
    EXPECT_EQ(fileName, "");
}

} // namespace
