// Start-up time of Kestal to its main window shown, against an empty
// QMainWindow of the same size in a program built the same way (this one
// executable, so both load the same libraries). Run it on a display, e.g.
//   xvfb-run -a build/bin/ui_startup        (or QT_QPA_PLATFORM=offscreen)
// It starts itself again for every measured run, alternating the two kinds,
// and times each from the spawn to the child's report that its window has
// been exposed and painted for the first time. It prints the medians and
// their ratio; the target is a ratio of at most 1.5.
#include "app/mainwindow.h"
#include "platform/uibridge.h"
#include "widgets/messagebox_qt.h"
#include "app/startup.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reports the first time the window has been exposed and its first paint
// done (the event loop is back), then closes it.
class ShownReporter : public QObject {
public:
    explicit ShownReporter(QWidget* window) : window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!reported && event->type() == QEvent::Expose && window->windowHandle()->isExposed()) {
            reported = true;
            QTimer::singleShot(0, window, [this] {
                std::printf("shown\n");
                std::fflush(stdout);
                window->close();
            });
        }
        return false;
    }

private:
    QWidget* window;
    bool reported = false;
};

void watchForShown(QWidget* window)
{
    window->winId();  // makes the native window so its events can be watched
    window->windowHandle()->installEventFilter(new ShownReporter(window));
}

int runChild(const std::string& kind, int argc, char** argv)
{
    QApplication app(argc, argv);
    if (kind == "empty") {
        // The same size as Kestal's window, so both paint as many pixels.
        QMainWindow window;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window.resize(screen->availableSize() * 2 / 3);
        watchForShown(&window);
        window.show();
        return app.exec();
    }
    platform::UiBridge bridge;
    platform::installQtMessageBoxHandler(bridge);
    return runKestal([&bridge]() -> std::unique_ptr<QWidget> {
        // The constructor shows the window; its first expose arrives later
        // through the event loop, unless the platform exposed it at once.
        auto window = std::make_unique<MainWindow>(bridge);
        watchForShown(window.get());
        if (window->windowHandle()->isExposed()) {
            std::printf("shown\n");
            std::fflush(stdout);
            QTimer::singleShot(0, window.get(), [w = window.get()] { w->close(); });
        }
        return window;
    });
}

// Milliseconds from spawning a child of that kind to its report.
double timeOneStart(const std::string& self, const std::string& kind)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"),
                               const_cast<char*>(kind.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", self.c_str());
        std::exit(2);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const auto shown = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (line != "shown") {
        std::fprintf(stderr, "the %s child did not show its window (exit status %d)\n", kind.c_str(), status);
        std::exit(2);
    }
    return std::chrono::duration<double, std::milli>(shown - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], argc, argv);

    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    // Kestal starts in a directory of its own with a settings file of
    // defaults, so both panels list a small directory; it finds its resource
    // modules beside this executable, as the program does.
    const auto work = std::filesystem::temp_directory_path() / ("kestal-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::ofstream(work / "kestal.ini") << "[Kestal]\ndefault left dir=\ndefault right dir=\nconfirm Exit=2\n"
                                          "confirm file delete=1\nuudecode confirm file-order=1\n"
                                          "uudecode overwrite Files=0\nuudecode delete source=0\n"
                                          "output file-name=1\nuuencode overwrite files=0\n"
                                          "enable multi-part output=1\nmax part-size=32\nlanguage=english\n";
    std::filesystem::current_path(work);

    // One start of each first, untimed: the file cache is warm for both.
    timeOneStart(self, "empty");
    timeOneStart(self, "kestal");
    std::vector<double> empty, kestal;
    for (int i = 0; i < runs; ++i) {
        empty.push_back(timeOneStart(self, "empty"));
        kestal.push_back(timeOneStart(self, "kestal"));
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(work);

    const double e = median(empty);
    const double k = median(kestal);
    std::printf("start-up to the main window shown, median of %d runs each:\n", runs);
    std::printf("  empty QMainWindow  %8.1f ms\n", e);
    std::printf("  Kestal             %8.1f ms\n", k);
    std::printf("  ratio              %8.2f  (target: at most 1.50)\n", k / e);
    return 0;
}
