#include "app/mainwindow.h"
#include "platform/memory.h"
#include "platform/uibridge.h"
#include "widgets/altkeyfilter.h"
#include "widgets/messagebox_qt.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before any thread: the allocator's settings are the process's.
    platform::setUpAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestal"));
    // Ties the windows to the installed menu entry (kestal.desktop) and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestal"));
    // An Alt+letter is a mnemonic or nothing: never a letter in a field.
    platform::AltKeyFilter::install();
    // The workers' one road to the user-interface thread. A local of main:
    // it outlives the main window and every job, and a program that ends
    // through exit() leaves it in place for the workers still waiting on it.
    platform::UiBridge bridge;
    platform::installQtMessageBoxHandler(bridge);

    // The command line is not read.
    return runKestal([&bridge] { return std::unique_ptr<QWidget>(std::make_unique<MainWindow>(bridge)); });
}
