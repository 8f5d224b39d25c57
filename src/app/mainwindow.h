#pragma once

#include "panels/dircontainer.h"
#include "panels/drivecombo.h"
#include "panels/drivecomboinputhandler.h"
#include "panels/drivecombotexthandler.h"
#include "panels/panelsplitcanvas.h"
#include "engine/dropqueue.h"
#include "engine/jobview.h"
#include "app/progressarea.h"
#include "app/textpaint.h"
#include "platform/uibridge.h"

#include <QMainWindow>

#include <memory>
#include <string>

class CommandEvent;
class InfoArea;
class QDialog;
class UUDecode;
class UUEncode;

namespace platform { class HelpWindow; }

// The one top-level window and the hub the other parts reach: the two file
// panels with their drive and path boxes side by side above the progress
// area, the information line below, and the widget half of the jobs' host
// (their rows, their dialogs). The drops, their batches and the running
// jobs are its DropQueue's.
//
// The title is kept from construction, since workers ask for it. A new window
// is two thirds of the screen's available area, placed by the window manager.
// A relayout is a resize to W x (H + 1) and back with updates off; a
// maximized or full-screen window has its client resized so instead, because
// any resize of such a window hands it back to its normal size and place.
// Exit, Keys help and Help index arrive as the system-command ids their menu
// items carry (0x8004 closes, 0x8012 shows help panel 308, 0x8014 the
// contents). The window's icon is icons/1013.png of the language module.
// The heap's free memory goes back to the system a moment after the last
// running job has gone, once the reports still queued for the jobs are freed.
class MainWindow : public QMainWindow, public PanelHost, public JobHost {
    Q_OBJECT
public:
    enum WindowId : int {
        infoAreaId = 0,
        panelCanvasId = 1001,
        clientCanvasId = 1002,
        leftPanelId = 1005,
        rightPanelId = 1006,
        leftDriveComboId = 1009,
        rightDriveComboId = 1010,
        leftPanelCanvasId = 1011,
        rightPanelCanvasId = 1012,
        frameId = 1013,
        progressViewPortId = 1014,
        progressSetCanvasId = 1015,
    };

    // Builds, lays out and shows the window. Throws IAccessError when a
    // resource of the language module is missing, and IInvalidRequest, after
    // telling the user, when the help library cannot be opened. The workers'
    // calls and questions reach the window through `bridge`, which outlives it.
    explicit MainWindow(platform::UiBridge& bridge);
    // Deletes the settings dialog, then `settings` (which writes the
    // settings file), then `languageLibrary`, then the window's own parts.
    ~MainWindow() override;

    // The frame's show (named apart so it does not hide QWidget::show()),
    // then a repaint of the whole information line.
    void showFrame(bool visible);

    void SetupPanelCanvas(QWidget* panelCanvas);

    void setDropDirectory(const std::string& directory) override;
    std::string dropDirectory() const override;
    // Both hosts' owner handle; the widget itself.
    QWidget* ownerWindow() const override;
    std::string ownerTitle() const override;

    // The jobs' side of the window. Callable from a worker: the progress
    // area's sizing is carried to the user-interface thread in call order.
    void growProgressArea(unsigned rowHeight) override;
    void shrinkProgressArea(unsigned rowHeight) override;
    std::unique_ptr<ProgressRowView> createProgressRow() override;
    void postFileCreated(DirectoryContainer* container, const std::string& path) override;
    void postDecodeFinished(UUDecode* job) override;
    void postEncodeFinished(UUEncode* job) override;
    int AskOverwrite(const std::string& existingPath, const std::string& sourcePath,
                     std::string& newFileName) override;
    int askOutputFileName(const std::string& defaultDirectory, const std::string& sourcePath,
                          std::string& fileName, bool& autoNumbering) override;

    // Whether the program may end; may request a stop of the decode jobs.
    bool QueryExit();
    // At exit: stops every running job (decode jobs through a stop request, encode
    // jobs through their own flag), refuses the workers' further dialogs and
    // boxes, then joins and deletes every job. No worker touches the window,
    // `settings` or `languageLibrary` afterwards.
    void stopAllJobs();

    // Fills both drive boxes from the mounted file systems, wires them, and
    // returns the current drive's entry.
    std::string FillDriveLists();

    // Posted commands; false for an id the main window does not handle.
    bool command(const CommandEvent& event);
    // The frame's system commands: close, keys help, extended help.
    bool systemCommand(unsigned long command);

    enum class Side { left, right };
    // The file panel of a side, and the drive and path box above it.
    DirectoryContainer* panel(Side side) const;
    DriveComboBox* driveCombo(Side side) const;
    // The jobs running now, which the window removes as they report the end.
    const JobSets& runningJobs() const { return drops.runningJobs(); }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();
    // Shows the settings notebook, made on the first call, centred over the window.
    void EditSettings();
    void jobFinished(unsigned long id, void* job);
    void growOnUiThread(unsigned rowHeight);
    void shrinkOnUiThread(unsigned rowHeight);
    // Refreshes the whole window with its children.
    void refresh();
    void startPanel(DriveComboBox* box, DirectoryContainer* panel, const std::string& configured,
                    const std::string& currentEntry);

    // The tests' way to the parts that only they look at.
    friend struct MainWindowTestAccess;

    // The members in the order they are built and in reverse the order
    // they are destroyed.
    std::unique_ptr<InfoArea> infoArea;
    std::unique_ptr<platform::SplitCanvas> clientCanvas;
    std::unique_ptr<PanelSplitCanvas> panelCanvas;
    std::unique_ptr<ProgressArea> progressViewPort;
    std::unique_ptr<QWidget> ProgressSetCanvas;
    std::unique_ptr<QWidget> leftPanelCanvas;
    std::unique_ptr<QWidget> rightPanelCanvas;
    std::unique_ptr<DriveComboBox> leftDriveCombo;
    std::unique_ptr<DriveComboBox> rightDriveCombo;
    std::unique_ptr<DirectoryContainer> leftPanel;
    std::unique_ptr<DirectoryContainer> rightPanel;
    DriveComboTextHandler leftComboTextHandler;
    DriveComboTextHandler rightComboTextHandler;
    // Enter and the two-click list choice in either drive box.
    DriveComboInputHandler driveComboInput;
    TextPaintHandler infoAreaPainter;
    std::unique_ptr<platform::HelpWindow> helpWindow;
    QDialog* settingsDialog = nullptr;
    // The workers' road to this thread, handed on to every row and dialog.
    platform::UiBridge& bridge;
    // The drop being collected, the batches and the running jobs; emptied
    // by the destructor before any part of the window goes.
    DropQueue drops;
    const std::string frameTitle = "Kestal";
    // The workers' calls on the window; declared last, so it goes before the
    // window's parts and none of its calls runs on a window being taken apart.
    platform::UiBridge::Owner workerCalls;
};
