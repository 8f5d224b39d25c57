/*
 * Starts the Qt application, names it, installs the message-box handler and gives RunKestal a
 * factory for the top-level window, using MainWindow when its header exists.
 */
#include "platform/messagebox_qt.h"
#include "startup.h"

#include <QApplication>
#include <QWidget>

#if __has_include("mainwindow.h")
#include "mainwindow.h"
#define KESTAL_HAVE_MAINWINDOW 1
#else
#include <QMainWindow>
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestal"));
    platform::InstallQtMessageBoxHandler();

    // The command line is not read.
    return RunKestal([]() -> std::unique_ptr<QWidget> {
#ifdef KESTAL_HAVE_MAINWINDOW
        return std::make_unique<MainWindow>();
#else
        auto window = std::make_unique<QMainWindow>();
        // Shown here because, unlike MainWindow, a plain window does not show itself when built.
        window->show();
        return window;
#endif
    });
}
