#pragma once

#include "dircontainer.h"
#include "drivecombo.h"
#include "textpaint.h"

#include <QMainWindow>

#include <memory>
#include <set>
#include <string>

class CommandEvent;
class InfoArea;
class QDialog;
class QScrollArea;
class UUDecode;
class UUEncode;

namespace platform { class HelpWindow; }

// The one top-level window and the hub the other parts reach: the two file
// panels with their drive and path boxes side by side above the progress
// area, the information line below, the drop directory, the files of the
// drop being collected and the running jobs.
class MainWindow : public QMainWindow, public PanelHost {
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

    // How a mouse button event reached a drive box.
    enum class MouseAction { press, click, release, doubleClick };

    // Builds, lays out and shows the window. Throws IAccessError when a
    // resource of the language module is missing, and IInvalidRequest, after
    // telling the user, when the help library cannot be opened.
    MainWindow();
    // Deletes the settings dialog, then `settings` (which writes the
    // settings file), then `languageLibrary`, then the window's own parts.
    ~MainWindow() override;

    // The frame's show, then a repaint of the whole information line.
    void show(bool visible);
    using QMainWindow::show;

    void SetupPanelCanvas(QWidget* panelCanvas);

    void setDropDirectory(const std::string& directory) override;
    std::string dropDirectory() const;
    QWidget* Window() const override;
    std::string Title() const override;

    // Fills both drive boxes from the mounted file systems, wires them, and
    // returns the current drive's entry.
    std::string FillDriveLists();
    // Enter in a drive box: its panel changes to the box's text. True for
    // the two boxes' ids, false for any other.
    bool enter(int controlId);
    // The two-click choice of a list entry (see mainwindow.cpp). Always
    // false, so the box handles the click too.
    bool mouseClicked(QObject* window, Qt::MouseButton button, MouseAction action);

    // Posted commands; false for an id the main window does not handle.
    bool command(const CommandEvent& event);
    // The frame's system commands: close, keys help, extended help.
    bool systemCommand(unsigned long command);

    // The members in the order they are built and in reverse the order
    // they are destroyed.
    std::unique_ptr<InfoArea> infoArea;
    std::unique_ptr<platform::SplitCanvas> clientCanvas;
    std::unique_ptr<PanelSplitCanvas> panelCanvas;
    std::unique_ptr<QScrollArea> progressViewPort;
    std::unique_ptr<QWidget> ProgressSetCanvas;
    std::unique_ptr<QWidget> leftPanelCanvas;
    std::unique_ptr<QWidget> rightPanelCanvas;
    std::unique_ptr<DriveComboBox> leftDriveCombo;
    std::unique_ptr<DriveComboBox> rightDriveCombo;
    std::unique_ptr<DirectoryContainer> leftPanel;
    std::unique_ptr<DirectoryContainer> rightPanel;
    DriveComboTextHandler leftComboTextHandler;
    DriveComboTextHandler rightComboTextHandler;
    TextPaintHandler infoAreaPainter;
    std::unique_ptr<platform::HelpWindow> helpWindow;
    QDialog* settingsDialog = nullptr;
    std::string dropDir;
    std::set<std::string> droppedFiles;
    std::set<UUDecode*> aUUDecodeSet;
    std::set<UUEncode*> aUUEncodeList;
    int progressAreaCap = 40;
    int progressRows = 0;
    int comboClickArmed = 0;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    DriveComboBox* boxOf(QObject* watched) const;
    void startPanel(DriveComboBox* box, DirectoryContainer* panel, const std::string& configured,
                    const std::string& currentEntry);
};
