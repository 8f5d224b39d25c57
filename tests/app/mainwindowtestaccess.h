#pragma once

#include "app/mainwindow.h"

#include <set>
#include <string>

class InfoArea;
class QDialog;
namespace platform { class HelpWindow; }

// What the main window's tests look at beyond its own interface: the parts
// of the layout, the help window, the drop being collected and the job sets
// themselves (to put stand-in jobs in).
struct MainWindowTestAccess {
    MainWindow& window;

    InfoArea* infoArea() const { return window.infoArea.get(); }
    platform::SplitCanvas* clientCanvas() const { return window.clientCanvas.get(); }
    PanelSplitCanvas* panelCanvas() const { return window.panelCanvas.get(); }
    ProgressArea* progressViewPort() const { return window.progressViewPort.get(); }
    QWidget* progressSetCanvas() const { return window.ProgressSetCanvas.get(); }
    QWidget* leftPanelCanvas() const { return window.leftPanelCanvas.get(); }
    QWidget* rightPanelCanvas() const { return window.rightPanelCanvas.get(); }
    DriveComboInputHandler& driveComboInput() const { return window.driveComboInput; }
    platform::HelpWindow* helpWindow() const { return window.helpWindow.get(); }
    QDialog* settingsDialog() const { return window.settingsDialog; }
    const std::set<std::string>& droppedFiles() const { return window.drops.collectedFiles(); }
    JobSets& jobs() const { return window.drops.runningJobs(); }
};
