#include "app/mainwindow.h"
#include "platform/widgets/messagebox_qt.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestal"));
    // Ties the windows to the installed menu entry (kestal.desktop) and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestal"));
    platform::InstallQtMessageBoxHandler();

    // The command line is not read.
    return RunKestal([] { return std::unique_ptr<QWidget>(std::make_unique<MainWindow>()); });
}
