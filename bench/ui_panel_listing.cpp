// How long a file panel takes to list a large directory, and how much memory
// the listing holds, for 25,000, 50,000 and 100,000 files.
//
//   ui_panel_listing [WORK_DIR]      builds the directories below WORK_DIR
//                                    (default: a fresh one in /tmp), measures
//                                    each size in a process of its own, and
//                                    removes them again
//   ui_panel_listing --list DIR      measures one directory
//
// Each size runs in its own process so the memory figures do not carry what
// an earlier listing left in the allocator.

#include "panels/dircontainer.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BenchHost : public PanelHost {
public:
    void setDropDirectory(const std::string&) override {}
    QWidget* ownerWindow() const override { return nullptr; }
    std::string ownerTitle() const override { return "bench"; }
};

int listOne(int argc, char** argv, const std::string& directory)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHost host;
    DirectoryContainer panel(1005, nullptr, &host, nullptr, "bench");
    panel.resize(400, 600);
    panel.show(true);
    app.processEvents();

    const long before = residentKilobytes();
    const auto start = Clock::now();
    const int result = panel.ChangeDirectory(directory);
    const double listing = millisecondsSince(start);
    const auto paintStart = Clock::now();
    panel.repaint();
    app.processEvents();
    const double painting = millisecondsSince(paintStart);
    const long after = residentKilobytes();

    if (result != 1)
        return 1;
    std::printf("%8d  %9.1f  %9.1f  %9ld  %12.1f\n", panel.objects()->count() - 1, listing, painting,
                after - before, (after - before) * 1024.0 / (panel.objects()->count() - 1));
    return 0;
}

void makeFiles(const fs::path& directory, int from, int to)
{
    fs::create_directories(directory);
    for (int i = from; i < to; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "part-%06d.%s", i, i % 3 == 0 ? "uue" : i % 3 == 1 ? "txt" : "bin");
        const int fd = ::open((directory / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return listOne(argc, argv, argv[2]);

    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("kestal-listing-" + std::to_string(getpid()));
    std::printf("   files  list (ms)  paint (ms)  RSS +KiB  bytes/entry\n");
    int status = 0;
    for (const int count : {25000, 50000, 100000}) {
        const fs::path directory = work / std::to_string(count);
        makeFiles(directory, 0, count);
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--list", directory.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int childStatus = 0;
        waitpid(child, &childStatus, 0);
        if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
