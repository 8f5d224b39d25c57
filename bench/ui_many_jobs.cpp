// How soon the main window answers once the outputs of one drop of many tiny
// files exist. Run it on a display or offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/ui_many_jobs [files]   (default 2000)
// It drops that many files of a few bytes into a real main window, waits
// until every output file exists, then, while the jobs finish and are
// deleted, measures how long a posted event waits to be handled and how long
// the File menu takes to open. It prints the largest wait and the menu's
// time (target: both within 100 ms) and the process's peak memory.
#include "app/mainwindow.h"
#include "core/commands.h"
#include "core/language.h"
#include "core/settings.h"
#include "platform/commandevent.h"
#include "platform/resourcelibrary.h"
#include "platform/widgets/messagebox_qt.h"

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

std::size_t CountFiles(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Milliseconds a posted call waits before the event loop runs it.
double PostedWait()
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
double MenuOpening(MainWindow& window)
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

long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;

    const auto root = std::filesystem::temp_directory_path() / ("kestal-bench-many-" + std::to_string(getpid()));
    const auto sources = root / "in";
    const auto outputs = root / "out";
    std::filesystem::create_directories(sources);
    std::filesystem::create_directories(outputs);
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
    platform::InstallQtMessageBoxHandler();
    {
        MainWindow window;
        QElapsedTimer clock;
        clock.start();
        PostCommand(&window, Command::DropDirectorySet, outputs.string() + "/");
        for (const std::string& file : files)
            PostCommand(&window, Command::FileDropped, file);
        PostCommand(&window, Command::DropComplete);
        while (CountFiles(outputs) < static_cast<std::size_t>(count))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double written = static_cast<double>(clock.elapsed());

        double longestWait = 0;
        for (int i = 0; i < 100; ++i)
            longestWait = std::max(longestWait, PostedWait());
        const double menu = MenuOpening(window);
        for (int i = 0; i < 100; ++i)
            longestWait = std::max(longestWait, PostedWait());

        std::printf("%d files: outputs written in %.0f ms\n", count, written);
        std::printf("longest wait of a posted event afterwards: %.1f ms\n", longestWait);
        std::printf("File menu opened in %.1f ms\n", menu);
        std::printf("peak memory: %ld MB\n", PeakKilobytes() / 1024);
        window.close();
    }
    std::filesystem::remove_all(root);
    return 0;
}
