#include "app/mainwindow.h"
#include "platform/widgets/messagebox_qt.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestal"));
    platform::InstallQtMessageBoxHandler();

    // The command line is not read.
    return RunKestal([] { return std::unique_ptr<QWidget>(std::make_unique<MainWindow>()); });
}
