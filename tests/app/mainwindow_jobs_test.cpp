#include "app/mainwindow.h"
#include "mainwindowfixture.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "engine/encode.h"
#include "core/language.h"
#include "platform/commandevent.h"
#include "platform/uibridge.h"
#include "widgets/messagebox_qt.h"
#include "platform/resourcelibrary.h"
#include "app/progressrow.h"
#include "panels/fileobjectmodel.h"
#include "core/settings.h"
#include "support/fixtures.h"
#include "support/guards.h"
#include "support/messageboxes.h"
#include "support/testdata.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QDialog>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::bridgeReachedHere;
using testing_support::ScriptedMessageBoxes;
using testing_support::visibleMessageBoxes;
using platform::MessageResult;
using Side = MainWindow::Side;

namespace {

// The main window with three directories for drops and outputs and a
// settings file in the current directory.
class MainWindowJobsTest : public MainWindowFixture {
protected:
    MainWindowJobsTest()
    {
        for (const char* name : {"a", "b", "c"})
            std::filesystem::create_directory(work.path() / name);
        dirA = cwd + "/a/";
        dirB = cwd + "/b/";
        dirC = cwd + "/c/";
        settingsFile.emplace(cwd + "/kestal.ini");
    }

    // A drop of `files` whose outputs go to `directory`, as a panel posts it.
    void drop(const std::vector<std::string>& files, const std::string& directory)
    {
        postCommand(window.get(), Command::DropDirectorySet, directory);
        for (const std::string& file : files)
            postCommand(window.get(), Command::FileDropped, file);
        postCommand(window.get(), Command::DropComplete);
    }

    int progressShare() const { return parts().clientCanvas()->percentage(parts().progressViewPort()); }
    int rowsShown() const
    {
        return static_cast<int>(parts().progressSetCanvas()->findChildren<QWidget*>("1", Qt::FindDirectChildrenOnly)
                                    .size());
    }

    std::string dirA, dirB, dirC;
    testing_support::StopFlagGuard stop;
};

TEST_F(MainWindowJobsTest, TheProgressAreaGrowsAndShrinksByRows)
{
    build();
    MainWindow& w = *window;
    w.resize(800, 600);
    QTRY_COMPARE(w.height(), 600);

    // One 24-pixel row is worth 10.4 percent of 600 pixels; the first gets 3
    // more; 40 is the cap, after which each further row scrolls the area to
    // its newest row.
    std::vector<std::unique_ptr<ProgressRowView>> rows;
    std::vector<int> grown;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(w.createProgressRow());
        w.growProgressArea(24);
        grown.push_back(progressShare());
        EXPECT_EQ(parts().clientCanvas()->percentage(parts().panelCanvas()), 100 - grown.back());
    }
    EXPECT_EQ(std::vector<int>(grown.begin(), grown.begin() + 5), (std::vector<int>{13, 23, 33, 40, 40}));
    EXPECT_EQ(grown.back(), 40);
    EXPECT_EQ(parts().progressViewPort()->progressRowCount(), 12);
    QScrollBar* scroll = parts().progressViewPort()->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0 && scroll->value() == scroll->maximum());

    // Workers that end before their rows go give room back only while the
    // rows are taller than the remaining count needs (12 rows: 288 pixels,
    // more than 4 × 62.4), whatever the view's own height.
    std::vector<int> shrunk;
    for (int i = 0; i < 12; ++i) {
        w.shrinkProgressArea(24);
        QCoreApplication::processEvents();
        if (shrunk.empty() || shrunk.back() != progressShare())
            shrunk.push_back(progressShare());
    }
    EXPECT_EQ(shrunk, (std::vector<int>{40, 29, 18, 7, 0}));
    EXPECT_EQ(parts().progressViewPort()->progressRowCount(), 0);
    rows.clear();

    // At share 0 a shrink still uncounts its row.
    w.shrinkProgressArea(24);
    EXPECT_EQ(progressShare(), 0);
    EXPECT_EQ(parts().progressViewPort()->progressRowCount(), -1);
    w.growProgressArea(24);
    EXPECT_EQ(parts().progressViewPort()->progressRowCount(), 0);

    // Jobs that end one by one, each row leaving after its shrink: the area
    // keeps its room until the last row leaves.
    for (int i = 0; i < 6; ++i) {
        rows.push_back(w.createProgressRow());
        w.growProgressArea(24);
    }
    QCoreApplication::processEvents();
    std::vector<int> kept;
    while (!rows.empty()) {
        w.shrinkProgressArea(24);
        rows.pop_back();
        QCoreApplication::processEvents();
        kept.push_back(progressShare());
    }
    EXPECT_EQ(kept, (std::vector<int>{40, 40, 40, 40, 40, 0}));

    // From a worker the sizing is carried to the user-interface thread.
    std::thread worker([&w] { w.growProgressArea(24); });
    worker.join();
    QTRY_COMPARE(parts().progressViewPort()->progressRowCount(), 1);
    EXPECT_EQ(progressShare(), 10 + 3);
}

TEST_F(MainWindowJobsTest, ADropRunsRealJobsIntoTheOutputPanel)
{
    settings->SetMultiPartOutput(0);
    build();
    MainWindow& w = *window;
    w.panel(Side::left)->ChangeDirectory(dirC);
    w.panel(Side::right)->ChangeDirectory(dirB);
    const std::string original = randomBytes(200000, 7);
    const std::string source = work.write("a/data.bin", original);

    // Encode into the right panel's directory: its output shows up there.
    drop({source, source}, dirB);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(parts().droppedFiles().empty());
    QTRY_VERIFY_WITH_TIMEOUT(w.runningJobs().aUUEncodeList.empty(), 60000);
    std::vector<std::string> encoded;
    for (const auto& entry : std::filesystem::directory_iterator(dirB))
        encoded.push_back(entry.path().string());
    ASSERT_EQ(encoded.size(), 1u);
    QTRY_VERIFY(w.panel(Side::right)->objects()->containsPath(encoded[0]));
    EXPECT_FALSE(w.panel(Side::left)->objects()->containsPath(encoded[0]));

    // Decode it back into the left panel's directory: any drop directory
    // other than the right panel's sends the outputs to the left panel.
    drop({encoded[0]}, dirC);
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(w.runningJobs().aUUDecodeSet.empty(), 60000);
    const std::string decoded = dirC + "data.bin";
    EXPECT_EQ(readFile(decoded), original);
    QTRY_VERIFY(w.panel(Side::left)->objects()->containsPath(decoded));

    // Both jobs are gone, with their rows; the stop word is clear.
    QTRY_COMPARE(rowsShown(), 0);
    EXPECT_EQ(parts().progressViewPort()->progressRowCount(), 0);
    EXPECT_EQ(progressShare(), 0);
    EXPECT_EQ(stopFlag.load(), 0);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowJobsTest, AnEncodeWorkersOverwriteQuestionIsTheMainWindowsDialog)
{
    settings->SetMultiPartOutput(0);
    settings->SetEncodeOverwriteFiles(0);
    build();
    MainWindow& w = *window;
    w.panel(Side::right)->ChangeDirectory(dirB);
    const std::string source = work.write("a/data.bin", randomBytes(1000, 7));
    // A file under the name the encoder takes, there before the run (a
    // file Kestal wrote itself in this run is never offered to overwrite).
    const std::string first = dirB + "data.000";
    const std::string firstText = "written before";
    std::ofstream(first, std::ios::binary) << firstText;

    // The worker asks on the user-interface thread, in a dialog the main
    // window owns that blocks no window; Cancel ends the job.
    QWidget* owner = nullptr;
    bool blocking = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            owner = dialog->parentWidget();
            blocking = dialog->isModal();
            dialog->reject();
        }
    });
    answerer.start(10);
    drop({source}, dirB);
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(w.runningJobs().aUUEncodeList.empty(), 20000);
    answerer.stop();
    EXPECT_EQ(owner, &w);
    EXPECT_FALSE(blocking);
    EXPECT_EQ(readFile(first), firstText);
    EXPECT_EQ(stopFlag.load(), 0);
}

TEST_F(MainWindowJobsTest, TheExitQuestionFollowsTheModeAndTheDecodeJobs)
{
    build();
    MainWindow& w = *window;
    // Stand-ins: the question only counts the decode jobs.
    int jobs[2];
    struct Case {
        int mode;
        std::size_t decodeJobs;
        MessageResult answer;
        bool mayExit;
        int stop;
        unsigned long text;  // 0: no question
    };
    for (const Case c : {Case{2, 0, MessageResult::no, true, 1, 0}, Case{2, 2, MessageResult::no, true, 1, 0},
                         Case{0, 0, MessageResult::yes, true, 1, 3008}, Case{0, 0, MessageResult::no, false, 0, 3008},
                         Case{0, 2, MessageResult::yes, true, 1, 3007}, Case{0, 2, MessageResult::no, false, 0, 3007},
                         Case{1, 0, MessageResult::no, true, 0, 0}, Case{1, 2, MessageResult::yes, true, 1, 3007},
                         Case{1, 2, MessageResult::cancel, false, 0, 3007}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", jobs " << c.decodeJobs);
        settings->SetConfirmExit(static_cast<std::uint8_t>(c.mode));
        parts().jobs().aUUDecodeSet.clear();
        for (std::size_t i = 0; i < c.decodeJobs; ++i)
            parts().jobs().aUUDecodeSet.insert(reinterpret_cast<UUDecode*>(&jobs[i]));
        stopFlag = 0;
        ScriptedMessageBoxes script({c.answer});
        EXPECT_EQ(w.QueryExit(), c.mayExit);
        EXPECT_EQ(stopFlag.load(), c.stop);
        const auto shown = script.shown();
        ASSERT_EQ(shown.size(), c.text == 0 ? 0u : 1u);
        if (c.text == 0)
            continue;
        const auto& box = shown[0];
        EXPECT_EQ(box.owner, &w);
        EXPECT_EQ(box.title, "Kestal");
        EXPECT_EQ(box.buttons, platform::MessageButtons::yesNo);
        EXPECT_EQ(box.defaultButton, 1);
        EXPECT_EQ(box.helpId, 0u);
        if (c.text == 3008) {
            EXPECT_EQ(box.text, loadText(3008));
            EXPECT_EQ(box.icon, platform::MessageIcon::query);
        } else {
            EXPECT_EQ(box.text, "2 decode job(s) still running. Stop them and exit Kestal?");
            EXPECT_EQ(box.icon, platform::MessageIcon::warning);
        }
    }
    parts().jobs().aUUDecodeSet.clear();

    // Closing the window asks the same question; No keeps it open.
    settings->SetConfirmExit(0);
    boxes.push(MessageResult::no);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    boxes.push(MessageResult::yes);
    postCommand(&w, 0x8004);  // the menu's Exit
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(MainWindowJobsTest, AFinishedReportWithoutAJobStillClearsTheStopWord)
{
    build();
    for (unsigned long id : {Command::DecodeFinished, Command::EncodeFinished}) {
        stopFlag = 1;
        postCommand(window.get(), id, static_cast<void*>(nullptr));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(stopFlag.load(), 0) << id;
    }
    // An empty drop runs no batch and asks nothing.
    postCommand(window.get(), Command::DropComplete);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->runningJobs().aUUDecodeSet.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowJobsTest, ExitStopsAndJoinsARunningDecodeJob)
{
    settings->SetConfirmExit(2);
    build();
    MainWindow& w = *window;
    // About 100 MB of encoded lines: far more than the job decodes before
    // the window closes.
    const std::string big = dirA + "big.uue";
    const std::size_t lines = 1600000;
    {
        std::ofstream out(big, std::ios::binary);
        out << "begin 644 big.bin\n";
        const std::string line = "M" + std::string(60, 'A') + "\n";
        std::string block;
        for (int i = 0; i < 10000; ++i)
            block += line;
        for (std::size_t i = 0; i < lines / 10000; ++i)
            out << block;
        out << "`\nend\n";
    }
    drop({big}, dirC);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(w.runningJobs().aUUDecodeSet.size(), 1u);

    EXPECT_TRUE(w.close());
    // Every job was stopped and joined before the window let go; the rest
    // of its reports find no job to delete.
    EXPECT_TRUE(w.runningJobs().aUUDecodeSet.empty());
    EXPECT_TRUE(bridge.refused());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The stopped job leaves neither a short big.bin nor its unfinished file.
    EXPECT_FALSE(std::filesystem::exists(dirC + "big.bin"));
    EXPECT_TRUE(std::filesystem::is_empty(dirC));
}

} // namespace

namespace {

// Ctrl+clicks each named object of the panel, as a user selects several.
void selectByClicks(DirectoryContainer* panel, const std::vector<std::string>& names)
{
    panel->clearSelection();
    for (const std::string& name : names) {
        const FileObjectModel* objects = panel->objects();
        int row = -1;
        for (int i = 0; i < objects->rowCount(); ++i) {
            if (objects->object(i).name == name)
                row = i;
        }
        ASSERT_GE(row, 0) << name;
        const QRect cell = panel->visualRect(objects->index(row, 1));
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
}

QAction* menuAction(QMainWindow& window, unsigned long id)
{
    for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
        if (action->property("commandId").toULongLong() == id)
            return action;
    }
    return nullptr;
}

} // namespace

// File > Process selected runs the left panel's batch, then the right one's.
// The left batch asks about an orphan part; the right panel's drop arrives
// while that question is open and must wait for its own batch: each file is
// processed once, into its own panel's directory.
TEST_F(MainWindowJobsTest, ProcessSelectedWithAQuestionOpenRunsEachBatchOnce)
{
    settings->SetMultiPartOutput(0);
    build();
    MainWindow& w = *window;
    std::string orphan;
    for (int i = 0; i < 10; ++i)
        orphan += "M" + std::string(60, 'A') + "\n";
    work.write("a/a.002", orphan);
    work.write("a/z.txt", "left\n");
    work.write("b/r.txt", "right\n");
    w.panel(Side::left)->ChangeDirectory(dirA);
    w.panel(Side::right)->ChangeDirectory(dirB);
    QCoreApplication::processEvents();
    selectByClicks(w.panel(Side::left), {"a.002", "z.txt"});
    selectByClicks(w.panel(Side::right), {"r.txt"});

    QAction* process = menuAction(w, Command::ProcessSelected);
    ASSERT_NE(process, nullptr);
    boxes.push(MessageResult::ok);
    process->trigger();
    auto count = [](const std::string& dir) {
        return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    };
    QTRY_VERIFY_WITH_TIMEOUT(count(dirB) == 2 && w.runningJobs().aUUEncodeList.empty() && w.runningJobs().aUUDecodeSet.empty(), 20000);

    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u) << "one orphan question: the left batch ran once";
    EXPECT_NE(shown[0].text.find("a.002"), std::string::npos);
    auto names = [](const std::string& dir) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            found.insert(entry.path().filename().string());
        return found;
    };
    const auto left = names(dirA);
    const auto right = names(dirB);
    EXPECT_EQ(left.size(), 3u) << "a.002, z.txt and z's encoding";
    EXPECT_EQ(right.size(), 2u) << "r.txt and r's encoding, nothing of the left batch";
    for (const std::string& name : right)
        EXPECT_EQ(name[0], 'r') << name;
}

// Many jobs that fail each ask for a box. They come one at a time, none
// blocks the window, and closing it refuses the rest as at exit.
TEST_F(MainWindowJobsTest, TheWindowClosesWhileManyWorkersWaitForTheirBoxes)
{
    settings->SetConfirmExit(2);
    build();
    MainWindow& w = *window;
    std::atomic<int> asking{0};
    const auto previous = platform::setMessageBoxHandler(
        [&asking, show = platform::qtMessageBoxHandler(bridge)](const platform::MessageBoxRequest& request) {
            ++asking;
            return show(request);
        });
    std::vector<std::string> gone;
    for (int i = 0; i < 40; ++i)
        gone.push_back(dirA + "gone" + std::to_string(i) + ".txt");
    drop(gone, dirB);
    // Once every worker has asked and the bridge has taken what they queued,
    // the boxes that wait have had their chance to show.
    QTRY_COMPARE_WITH_TIMEOUT(asking.load(), 40, 20000);
    // A worker counts itself before its question reaches the queue.
    QTRY_COMPARE(visibleMessageBoxes(), 1);
    ASSERT_TRUE(bridgeReachedHere(bridge));
    EXPECT_EQ(visibleMessageBoxes(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing keeps the window from closing";

    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.runningJobs().aUUEncodeList.empty()) << "every job was released and joined";
    QTRY_COMPARE(visibleMessageBoxes(), 0);
    platform::setMessageBoxHandler(previous);
}
