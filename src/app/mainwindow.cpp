#include "app/mainwindow.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "dialogs/dialogframe.h"
#include "dialogs/jobdialogs.h"
#include "dialogs/settingsdialog.h"
#include "engine/encode.h"
#include "app/infoarea.h"
#include "core/language.h"
#include "platform/commandevent.h"
#include "platform/drives.h"
#include "widgets/helpwindow.h"
#include "platform/iexception.h"
#include "platform/memory.h"
#include "widgets/menus.h"
#include "platform/messagebox.h"
#include "widgets/messagebox_qt.h"
#include "app/progressarea.h"
#include "app/progressrow.h"
#include "core/settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// System commands of the frame. The menu's Exit, Keys help and Help index
// items carry them as their command ids.
constexpr unsigned long closeCommand = 0x8004;
constexpr unsigned long keysHelpCommand = 0x8012;
constexpr unsigned long extendedHelpCommand = 0x8014;

constexpr unsigned long helpTableId = 200;
constexpr unsigned long keysHelpPanel = 308;

constexpr unsigned long infoAreaText = 3000;
constexpr unsigned long leftCaptionText = 32965;
constexpr unsigned long rightCaptionText = 32967;
constexpr unsigned long helpFailedText = 33003;
constexpr unsigned long helpTitleText = 1013;

// How long after the last job has gone its memory is handed back (ms).
constexpr int memoryReturnDelay = 300;
constexpr unsigned long decodeJobsRunningText = 3007;
constexpr unsigned long confirmExitText = 3008;

const QColor paleGray = TextPaintHandler::paleGray();
const QColor darkGray = TextPaintHandler::darkGray();

std::unique_ptr<QWidget> newWidget(int id, QWidget* parent)
{
    auto widget = std::make_unique<QWidget>(parent);
    widget->setObjectName(QString::number(id));
    return widget;
}

void fillBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

MainWindow::MainWindow(platform::UiBridge& bridge)
    : infoArea(std::make_unique<InfoArea>(this))
    , clientCanvas(std::make_unique<platform::SplitCanvas>(clientCanvasId, this, Qt::Horizontal))
    , panelCanvas(std::make_unique<PanelSplitCanvas>(panelCanvasId, clientCanvas.get()))
    , progressViewPort(std::make_unique<ProgressArea>(progressViewPortId, clientCanvas.get()))
    , ProgressSetCanvas(newWidget(progressSetCanvasId, nullptr))
    , leftPanelCanvas(newWidget(leftPanelCanvasId, panelCanvas.get()))
    , rightPanelCanvas(newWidget(rightPanelCanvasId, panelCanvas.get()))
    , leftDriveCombo(std::make_unique<DriveComboBox>(leftDriveComboId, leftPanelCanvas.get()))
    , rightDriveCombo(std::make_unique<DriveComboBox>(rightDriveComboId, rightPanelCanvas.get()))
    , leftPanel(std::make_unique<DirectoryContainer>(leftPanelId, leftPanelCanvas.get(), this, leftDriveCombo.get(),
                                                     loadText(leftCaptionText)))
    , rightPanel(std::make_unique<DirectoryContainer>(rightPanelId, rightPanelCanvas.get(), this,
                                                      rightDriveCombo.get(), loadText(rightCaptionText)))
    , leftComboTextHandler(leftDriveCombo.get(), leftPanel.get())
    , rightComboTextHandler(rightDriveCombo.get(), rightPanel.get())
    , driveComboInput(leftDriveCombo.get(), leftPanel.get(), rightDriveCombo.get(), rightPanel.get())
    , infoAreaPainter(infoArea.get())
    , helpWindow(std::make_unique<platform::HelpWindow>(*languageLibrary, helpTableId, this))
    , bridge(bridge)
    // A batch's outputs show in the right panel when it writes into exactly
    // the right panel's directory, else in the left one.
    , drops(*this, &bridge,
            {[this](const std::string& directory) {
                 return directory == rightPanel->title() ? rightPanel.get() : leftPanel.get();
             },
             {}})
    , workerCalls(bridge)
{
    setObjectName(QString::number(frameId));
    setWindowTitle(QString::fromStdString(frameTitle));
    platform::fillMenuBar(menuBar(), *languageLibrary, frameId, this);
    setStatusBar(infoArea.get());
    // The view port owns the set canvas from here on; the member releases
    // it first when the window goes, as it does every other part.
    progressViewPort->setCanvas(ProgressSetCanvas.get());

    const std::string helpFileName = settings->Language() + ".hlp";

    fillBackground(progressViewPort->viewport(), paleGray);
    fillBackground(ProgressSetCanvas.get(), paleGray);

    infoArea->setFixedHeight(QFontMetrics(infoArea->font()).height() + 2);
    infoArea->setDefaultText(QString::fromStdString(loadText(infoAreaText)));

    try {
        helpWindow->addLibraries(helpFileName);
    } catch (const IInvalidRequest& error) {
        platform::MessageBox(fillText(loadText(helpFailedText), helpFileName), platform::MessageIcon::error)
            .show();
        throw error;
    }
    helpWindow->setTitle(loadText(helpTitleText));

    QPixmap icon;
    const std::string iconBytes = languageLibrary->readResource("icons/1013.png");
    // Naming the format spares Qt from loading every image plugin to probe it.
    icon.loadFromData(reinterpret_cast<const uchar*>(iconBytes.data()), static_cast<uint>(iconBytes.size()), "PNG");
    setWindowIcon(QIcon(icon));

    infoArea->installEventFilter(&infoAreaPainter);

    panelCanvas->setSplitBarColor(platform::SplitCanvas::splitBarMiddle, paleGray);
    panelCanvas->setSplitBarColor(platform::SplitCanvas::splitBarEdge, darkGray);
    panelCanvas->setSplitBarThickness(platform::SplitCanvas::splitBarMiddle, 4);
    panelCanvas->setSplitBarThickness(platform::SplitCanvas::splitBarEdge, 2);

    clientCanvas->setOrientation(Qt::Vertical);
    clientCanvas->setSplitBarColor(platform::SplitCanvas::splitBarMiddle, darkGray);
    clientCanvas->setSplitBarColor(platform::SplitCanvas::splitBarEdge, paleGray);
    clientCanvas->setSplitBarThickness(platform::SplitCanvas::splitBarMiddle, 2);
    clientCanvas->setSplitBarThickness(platform::SplitCanvas::splitBarEdge, 4);
    clientCanvas->setMinimumSize(0, 0);
    clientCanvas->addWidget(panelCanvas.get());
    clientCanvas->addWidget(progressViewPort.get());

    progressViewPort->setSplit(clientCanvas.get(), panelCanvas.get());

    panelCanvas->addWidget(leftPanelCanvas.get());
    panelCanvas->addWidget(rightPanelCanvas.get());
    for (auto [canvas, box, panel] : {std::tuple{leftPanelCanvas.get(), leftDriveCombo.get(), leftPanel.get()},
                                      std::tuple{rightPanelCanvas.get(), rightDriveCombo.get(), rightPanel.get()}}) {
        auto* cells = new QGridLayout(canvas);
        cells->addWidget(box, 0, 0, 1, 1);
        cells->addWidget(panel, 1, 0, 2, 1);
        SetupPanelCanvas(canvas);
    }

    const std::string currentEntry = FillDriveLists();
    startPanel(leftDriveCombo.get(), leftPanel.get(), settings->DefaultLeftDir(), currentEntry);
    startPanel(rightDriveCombo.get(), rightPanel.get(), settings->DefaultRightDir(), currentEntry);

    settingsDialog = nullptr;

    setCentralWidget(clientCanvas.get());
    // The platform's size for a new top-level window: two thirds of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableSize() * 2 / 3);
    setFocus();
    showFrame(true);
}

MainWindow::~MainWindow()
{
    // A window destroyed without being closed still lets no worker outlive
    // the settings and the language module.
    stopAllJobs();
    delete settingsDialog;
    settingsDialog = nullptr;
    // The settings object writes every option back as it goes.
    delete settings;
    delete languageLibrary;
    // Both globals keep their (now stale) values, as start-up expects.

    // The remaining members go in reverse order of declaration; the drive
    // box handlers and the painter die before the widgets they watch.
}

void MainWindow::startPanel(DriveComboBox* box, DirectoryContainer* panel, const std::string& configured,
                            const std::string& currentEntry)
{
    const std::string start = configured.empty() ? currentEntry : configured;
    box->setPathText(start);
    panel->ChangeDirectory(start);
    panel->show(true);
}

DirectoryContainer* MainWindow::panel(Side side) const
{
    return side == Side::left ? leftPanel.get() : rightPanel.get();
}

DriveComboBox* MainWindow::driveCombo(Side side) const
{
    return side == Side::left ? leftDriveCombo.get() : rightDriveCombo.get();
}

void MainWindow::showFrame(bool visible)
{
    setVisible(visible);
    infoArea->update();
}

void MainWindow::SetupPanelCanvas(QWidget* canvas)
{
    auto* cells = static_cast<QGridLayout*>(canvas->layout());
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    cells->setColumnMinimumWidth(0, 0);
    cells->setColumnStretch(0, 1);
    cells->setRowMinimumHeight(0, 25);
    cells->setRowStretch(0, 0);
    cells->setRowMinimumHeight(1, 45);
    cells->setRowStretch(1, 1);
}

void MainWindow::setDropDirectory(const std::string& directory)
{
    drops.setDropDirectory(directory);
}

std::string MainWindow::dropDirectory() const
{
    return drops.dropDirectory();
}

QWidget* MainWindow::ownerWindow() const
{
    return const_cast<MainWindow*>(this);
}

std::string MainWindow::ownerTitle() const
{
    // Workers ask for it too: answer from the copy kept at construction.
    return frameTitle;
}

std::string MainWindow::FillDriveLists()
{
    const platform::DriveList drives = platform::readDriveList();
    std::string result;
    int count = 0;
    for (std::size_t i = 0; i < drives.drives.size(); ++i) {
        const std::string& entry = drives.drives[i].entry;
        leftDriveCombo->addPath(entry);
        rightDriveCombo->addPath(entry);
        ++count;
        if (static_cast<int>(i) == drives.current) {
            result = entry;
            leftDriveCombo->setCurrentIndex(count - 1);
            rightDriveCombo->setCurrentIndex(count - 1);
        }
    }

    leftDriveCombo->installEventFilter(&leftComboTextHandler);
    rightDriveCombo->installEventFilter(&rightComboTextHandler);
    driveComboInput.attach();
    connect(&driveComboInput, &DriveComboInputHandler::relayoutRequested, this, &MainWindow::relayout);

    leftDriveCombo->rows = 5;
    rightDriveCombo->rows = 5;
    return result;
}

void MainWindow::relayout()
{
    // Any resize of a maximized or full-screen window hands it back to its
    // normal size and place: such a window has its client laid out instead.
    QWidget* target = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen) ? centralWidget() : this;
    const QSize size = target->size();
    setUpdatesEnabled(false);
    target->resize(size.width(), size.height() + 1);
    target->resize(size);
    setUpdatesEnabled(true);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == CommandEvent::eventType() && command(*static_cast<CommandEvent*>(event)))
        return true;
    return QMainWindow::event(event);
}

bool MainWindow::command(const CommandEvent& event)
{
    const unsigned long id = event.commandId();
    switch (id) {
    case Command::FileDropped:
        if (const std::string* path = event.text())
            drops.fileDropped(*path);
        return true;
    case Command::DropComplete:
        drops.dropComplete();
        return true;
    case Command::DecodeFinished:
    case Command::EncodeFinished:
        jobFinished(id, event.object());
        return true;
    case Command::DropDirectorySet:
        if (const std::string* directory = event.text())
            drops.setDropDirectory(*directory);
        return true;
    case Command::ProcessSelected:
    case Command::DeleteSelected:
    case Command::RefreshDirectory:
        postCommand(leftPanel.get(), id);
        postCommand(rightPanel.get(), id);
        return true;
    case Command::EditSettings:
        EditSettings();
        return true;
    case Command::UsingHelp:
        helpWindow->showUsingHelp();
        return true;
    case closeCommand:
    case keysHelpCommand:
    case extendedHelpCommand:
        return systemCommand(id);
    default:
        return false;
    }
}

void MainWindow::jobFinished(unsigned long id, void* job)
{
    const bool lastGone = id == Command::DecodeFinished ? drops.jobFinished(static_cast<UUDecode*>(job))
                                                        : drops.jobFinished(static_cast<UUEncode*>(job));
    // The last job of a burst is gone: what the jobs, their threads and
    // their rows held goes back to the system, once the reports and calls
    // still queued for them have been handled and freed as well.
    if (lastGone)
        QTimer::singleShot(memoryReturnDelay, this, [this] {
            if (drops.runningJobs().empty())
                platform::returnFreeMemory();
        });
}

bool MainWindow::QueryExit()
{
    const std::size_t running = drops.runningJobs().aUUDecodeSet.size();
    const int mode = settings != nullptr ? settings->ConfirmExit() : 0;
    if (mode == 2) {
        requestDecodeStop();
        return true;
    }
    if (mode == 1 && running == 0)
        return true;

    platform::MessageBox question =
        running == 0
            ? platform::MessageBox(loadText(confirmExitText), platform::MessageIcon::query)
            : platform::MessageBox(fillText(loadText(decodeJobsRunningText), static_cast<long long>(running)),
                                   platform::MessageIcon::warning);
    if (question.owner(this, ownerTitle()).buttons(platform::MessageButtons::yesNo).show() != platform::MessageResult::yes)
        return false;
    requestDecodeStop();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!QueryExit()) {
        event->ignore();
        return;
    }
    stopAllJobs();
    QMainWindow::closeEvent(event);
}

void MainWindow::stopAllJobs()
{
    drops.stopAll();
}

void MainWindow::refresh()
{
    // Marked for repainting, painted on the next turn of the event loop:
    // thousands of jobs coming and going must not paint the whole window
    // thousands of times in a row.
    update();
}

void MainWindow::growProgressArea(unsigned rowHeight)
{
    workerCalls.post([this, rowHeight] { growOnUiThread(rowHeight); });
}

void MainWindow::shrinkProgressArea(unsigned rowHeight)
{
    workerCalls.post([this, rowHeight] { shrinkOnUiThread(rowHeight); });
}

void MainWindow::growOnUiThread(unsigned rowHeight)
{
    progressViewPort->grow(rowHeight, height());
    refresh();
}

void MainWindow::shrinkOnUiThread(unsigned rowHeight)
{
    if (progressViewPort->shrink(rowHeight, height()))
        refresh();
}

std::unique_ptr<ProgressRowView> MainWindow::createProgressRow()
{
    return std::make_unique<ProgressRow>(ProgressSetCanvas.get(), width(), bridge);
}

// A worker's reports reach the user-interface thread through the same
// ordered queue as its progress-area calls and are posted from there, so
// every event a receiver reads was made on its own thread.
void MainWindow::postFileCreated(DirectoryContainer* container, const std::string& path)
{
    workerCalls.post([container, path] { postCommand(container, Command::FileCreated, path); });
}

void MainWindow::postDecodeFinished(UUDecode* job)
{
    workerCalls.post([this, job] { postCommand(this, Command::DecodeFinished, static_cast<void*>(job)); });
}

void MainWindow::postEncodeFinished(UUEncode* job)
{
    workerCalls.post([this, job] { postCommand(this, Command::EncodeFinished, static_cast<void*>(job)); });
}

int MainWindow::AskOverwrite(const std::string& existingPath, const std::string& sourcePath,
                             std::string& newFileName)
{
    return askOverwriteDialog(bridge, this, existingPath, sourcePath, newFileName);
}

int MainWindow::askOutputFileName(const std::string& defaultDirectory, const std::string& sourcePath,
                                  std::string& fileName, bool& autoNumbering)
{
    return askOutputFileNameDialog(bridge, this, defaultDirectory, sourcePath, fileName, autoNumbering);
}

bool MainWindow::systemCommand(unsigned long command)
{
    switch (command & 0xFFFFu) {
    case closeCommand:
        close();
        return true;
    case keysHelpCommand:
        helpWindow->showPanel(keysHelpPanel);
        return true;
    case extendedHelpCommand:
        helpWindow->showContents();
        return true;
    default:
        return false;
    }
}

void MainWindow::EditSettings()
{
    // A notebook that cannot be built (a language module without one of its
    // templates or texts) is reported like a failure to show it: letting the
    // exception leave through Qt's event handling would end the program.
    try {
        if (settingsDialog == nullptr)
            settingsDialog = new SettingsDialog(this);
        dialogs::centreOver(settingsDialog, this);
        static_cast<SettingsDialog*>(settingsDialog)->showModally();
    } catch (const IException& exception) {
        platform::showException(exception, this, frameTitle);
    }
}
