// How soon the main window answers and settles once the outputs of drops of
// many tiny files exist. Run it on a display or offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/ui_many_jobs [files] [drops]
// (default: one drop of 2000 files). Each drop puts that many files of a few
// bytes into a real main window and waits until every output file exists;
// then, while the jobs finish and are deleted, it measures how long a posted
// event waits to be handled and how long the File menu takes to open, and
// how long the window takes to settle: every job gone, no row left in the
// progress area, the area's share back at 0, every output listed in the
// right panel, onto which the files are dropped. It prints those times (target:
// waits within 100 ms, settled within 10 s of the last output), the number
// of rows left, and the memory in use before the drop, when settled, and at
// the peak (target: under 300 MB for 20,000 files; after the jobs are gone,
// back near the level before the drop).
#include "app/mainwindow.h"
#include "app/progressarea.h"
#include "core/commands.h"
#include "core/language.h"
#include "core/settings.h"
#include "panels/fileobjectmodel.h"
#include "platform/commandevent.h"
#include "platform/memory.h"
#include "platform/resourcelibrary.h"
#include "platform/uibridge.h"
#include "widgets/messagebox_qt.h"
#include "widgets/splitcanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::size_t countFiles(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Milliseconds a posted call waits before the event loop runs it.
double postedWait()
{
    QElapsedTimer clock;
    clock.start();
    double waited = -1;
    QTimer::singleShot(0, [&] { waited = static_cast<double>(clock.nsecsElapsed()) / 1e6; });
    while (waited < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return waited;
}

// Milliseconds from asking the File menu to open until it is shown.
double menuOpening(MainWindow& window)
{
    QMenu* file = window.menuBar()->actions().isEmpty() ? nullptr : window.menuBar()->actions()[0]->menu();
    if (file == nullptr)
        return -1;
    QElapsedTimer clock;
    clock.start();
    file->popup(window.mapToGlobal(QPoint(0, 0)));
    while (!file->isVisible())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double opened = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    file->hide();
    return opened;
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

// Rows in the progress area's canvas: the row canvases (window id 1).
int rowsInArea(MainWindow& window)
{
    auto* area = window.findChild<ProgressArea*>(QString::number(MainWindow::progressViewPortId));
    QWidget* canvas = area != nullptr ? area->widget() : nullptr;
    return canvas != nullptr ? static_cast<int>(canvas->findChildren<QWidget*>("1", Qt::FindDirectChildrenOnly).size())
                             : -1;
}

int areaShare(MainWindow& window)
{
    auto* area = window.findChild<ProgressArea*>(QString::number(MainWindow::progressViewPortId));
    auto* split = window.findChild<platform::SplitCanvas*>(QString::number(MainWindow::clientCanvasId));
    return area != nullptr && split != nullptr ? split->percentage(area) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator set up as the program sets it up.
    platform::setUpAllocator();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int drops = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    const auto root = std::filesystem::temp_directory_path() / ("kestal-bench-many-" + std::to_string(getpid()));
    const auto sources = root / "in";
    std::filesystem::create_directories(sources);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const auto path = sources / ("tiny" + std::to_string(i) + ".txt");
        std::ofstream(path) << "tiny file " << i << "\n";
        files.push_back(path.string());
    }

    // The module is found beside this program, as kestal finds it.
    std::filesystem::current_path(std::filesystem::canonical("/proc/self/exe").parent_path());
    settings = new SettingsProfile((root / "kestal.ini").string(), SettingsProfile::Create::yes);
    settings->SetMultiPartOutput(0);
    settings->SetConfirmExit(2);
    languageLibrary = new platform::ResourceLibrary("english");
    platform::UiBridge bridge;
    platform::installQtMessageBoxHandler(bridge);
    {
        MainWindow window(bridge);
        for (int round = 1; round <= drops; ++round) {
            const auto outputs = root / ("out" + std::to_string(round));
            std::filesystem::create_directories(outputs);
            const long before = statusKilobytes("VmRSS");
            QElapsedTimer clock;
            clock.start();
            // Dropped onto the right panel, which lists each output as it
            // is made.
            window.panel(MainWindow::Side::right)->ChangeDirectory(outputs.string());
            postCommand(&window, Command::DropDirectorySet, window.panel(MainWindow::Side::right)->title());
            for (const std::string& file : files)
                postCommand(&window, Command::FileDropped, file);
            postCommand(&window, Command::DropComplete);
            // The batch itself runs in the window's event loop (classifying
            // the files and starting a job for each): how long it holds it.
            const double batch = postedWait();
            // Listing the directory is no work of the window's: once in 50 ms.
            while (countFiles(outputs) < static_cast<std::size_t>(count)) {
                QElapsedTimer listed;
                listed.start();
                while (listed.elapsed() < 50)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            const double written = static_cast<double>(clock.elapsed());
            std::printf("drop %d of %d files: the batch held the window %.0f ms; outputs written in %.0f ms "
                        "(%ld MB in use)\n",
                        round, count, batch, written, statusKilobytes("VmRSS") / 1024);
            std::fflush(stdout);

            double longestWait = 0;
            for (int i = 0; i < 100; ++i)
                longestWait = std::max(longestWait, postedWait());
            const double menu = menuOpening(window);
            for (int i = 0; i < 100; ++i)
                longestWait = std::max(longestWait, postedWait());

            // Settled: every job gone, no row left, the area closed, every
            // output listed (after "..").
            const auto listed = [&window] { return window.panel(MainWindow::Side::right)->objects()->count() - 1; };
            while (!window.runningJobs().empty() || rowsInArea(window) != 0 || areaShare(window) != 0
                   || listed() < count) {
                longestWait = std::max(longestWait, postedWait());
                if (clock.elapsed() - written > 600000)
                    break;
            }
            const double settled = static_cast<double>(clock.elapsed()) - written;
            // The window hands the jobs' memory back a moment after the last
            // one has gone.
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

            std::printf("  window settled %.0f ms after the last output\n", settled);
            std::printf("  longest wait of a posted event afterwards: %.1f ms; File menu opened in %.1f ms\n",
                        longestWait, menu);
            std::printf("  rows left: %d, area share: %d, jobs left: %zu, outputs listed: %d\n", rowsInArea(window),
                        areaShare(window),
                        window.runningJobs().aUUDecodeSet.size() + window.runningJobs().aUUEncodeList.size(),
                        window.panel(MainWindow::Side::right)->objects()->count());
            std::printf("  memory: %ld MB before, %ld MB a second after settling, peak %ld MB\n", before / 1024,
                        statusKilobytes("VmRSS") / 1024, statusKilobytes("VmHWM") / 1024);
            std::fflush(stdout);
        }
        QElapsedTimer closing;
        closing.start();
        window.close();
        std::printf("window closed in %lld ms\n", static_cast<long long>(closing.elapsed()));
    }
    std::filesystem::remove_all(root);
    return 0;
}
