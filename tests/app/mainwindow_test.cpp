#include "app/mainwindow.h"
#include "mainwindowfixture.h"

#include "core/commands.h"
#include "app/infoarea.h"
#include "core/language.h"
#include "platform/commandevent.h"
#include "widgets/helpwindow.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"
#include "core/settings.h"
#include "dialogs/dialogframe.h"
#include "dialogs/settingsdialog.h"
#include "support/fixtures.h"
#include "support/guards.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <tuple>

#include <unistd.h>

using testing_support::readFile;
using Side = MainWindow::Side;

namespace {

// Records the sizes the window is given, to see a relayout.
class ResizeRecorder : public QObject {
public:
    std::vector<QSize> sizes;
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

// Where the platform delivers a key: to the open pop-up's focus widget while a
// pop-up (a drive box's list) is open, else to the focus widget.
QWidget* keyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

// Replaces the text of the entry field that has the focus, as typing does.
void typeInto(QWidget* focus, const std::string& text)
{
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, QString::fromStdString(text));
}

std::string selectedEntry(DriveComboBox* box)
{
    const auto rows = box->view()->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? std::string("(none)") : box->pathAt(rows.first().row());
}

// A left click in the box's entry field, the widget under the pointer there.
void clickField(DriveComboBox* box)
{
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
}

// Qt opens the list on the press of the arrow and hands that click's release
// to the open list.
void openListByMouse(DriveComboBox* box)
{
    const QPoint arrow(box->width() - 5, box->height() / 2);
    ASSERT_EQ(box->childAt(arrow), nullptr);
    QTest::mousePress(box, Qt::LeftButton, {}, arrow);
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(popup->isVisible());
    QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->mapFromGlobal(box->mapToGlobal(arrow)));
    ASSERT_TRUE(popup->isVisible());
}

// A click on a row of the open list, after the time in which Qt takes a
// release for the end of the click that opened it.
void clickEntry(DriveComboBox* box, int row)
{
    QAbstractItemView* list = box->view();
    const QModelIndex index = box->model()->index(row, box->modelColumn());
    list->scrollTo(index);
    const QRect item = list->visualRect(index);
    ASSERT_TRUE(item.isValid());
    QTest::mouseMove(list->viewport(), item.center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

// The main window with two panel directories and its settings file in a
// directory of its own.
class MainWindowTest : public MainWindowFixture {
protected:
    MainWindowTest()
    {
        std::filesystem::create_directory(work.path() / "a");
        std::filesystem::create_directory(work.path() / "b");
        dirA = cwd + "/a";
        dirB = cwd + "/b";
        iniDir = work.path() / "ini";
        std::filesystem::create_directory(iniDir);
        iniFile = (iniDir / "kestal.ini").string();
        settingsFile.emplace(iniFile);
    }

    void activate()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Delivers what is posted, and what handling it posts in turn.
    static void deliver()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
    }

    std::filesystem::path iniDir;
    std::string iniFile, dirA, dirB;
};

TEST_F(MainWindowTest, ConstructionLaysOutTheWindow)
{
    settings->SetDefaultLeftDir(dirA);
    build();
    MainWindow& w = *window;

    // Every part carries its window id.
    const std::pair<int, QWidget*> windows[] = {
        {0, parts().infoArea()},
        {1001, parts().panelCanvas()},
        {1002, parts().clientCanvas()},
        {1005, w.panel(Side::left)},
        {1006, w.panel(Side::right)},
        {1009, w.driveCombo(Side::left)},
        {1010, w.driveCombo(Side::right)},
        {1011, parts().leftPanelCanvas()},
        {1012, parts().rightPanelCanvas()},
        {1013, &w},
        {1014, parts().progressViewPort()},
        {1015, parts().progressSetCanvas()},
    };
    for (const auto& [id, widget] : windows)
        EXPECT_EQ(widget->objectName(), QString::number(id));
    EXPECT_EQ(w.centralWidget(), parts().clientCanvas());
    EXPECT_EQ(w.statusBar(), parts().infoArea());
    EXPECT_EQ(parts().progressViewPort()->widget(), parts().progressSetCanvas());

    // The information line is two pixels taller than its font's lines.
    EXPECT_EQ(parts().infoArea()->height(), QFontMetrics(parts().infoArea()->font()).height() + 2);
    EXPECT_EQ(parts().infoArea()->text().toStdString(), loadText(3000));

    // Panels above the progress area, which starts with no room at all.
    EXPECT_EQ(parts().clientCanvas()->orientation(), Qt::Vertical);
    EXPECT_EQ(parts().clientCanvas()->widget(0), parts().panelCanvas());
    EXPECT_EQ(parts().clientCanvas()->percentage(parts().progressViewPort()), 0);
    EXPECT_EQ(parts().clientCanvas()->percentage(parts().panelCanvas()), 100);
    EXPECT_EQ(parts().clientCanvas()->sizes().at(1), 0);
    EXPECT_GT(parts().clientCanvas()->sizes().at(0), 0);
    EXPECT_EQ(parts().clientCanvas()->handleWidth(), 4 + 2 + 4);
    EXPECT_EQ(parts().panelCanvas()->handleWidth(), 2 + 4 + 2);
    EXPECT_EQ(parts().panelCanvas()->orientation(), Qt::Horizontal);

    // The drive box sits in a row of its own, 25 pixels high, above its panel.
    EXPECT_GE(w.driveCombo(Side::left)->geometry().top(), 0);
    EXPECT_LT(w.driveCombo(Side::left)->geometry().bottom(), 25);
    EXPECT_EQ(w.panel(Side::left)->geometry().top(), 25);
    EXPECT_GE(w.panel(Side::left)->height(), 45);

    // The configured start directory, and the current directory for a
    // panel without one.
    EXPECT_EQ(w.panel(Side::left)->title(), dirA + "/");
    EXPECT_EQ(w.driveCombo(Side::left)->pathText(), dirA);
    EXPECT_EQ(w.panel(Side::right)->title(), cwd + "/");
    EXPECT_EQ(w.driveCombo(Side::right)->pathText(), cwd);
    EXPECT_TRUE(w.panel(Side::left)->isVisible());
    EXPECT_TRUE(w.panel(Side::right)->isVisible());

    // Both lists hold the drives, "/" first, with the current directory's
    // drive selected; their rows are 5.
    for (DriveComboBox* box : {w.driveCombo(Side::left), w.driveCombo(Side::right)}) {
        ASSERT_GT(box->count(), 0);
        EXPECT_EQ(box->rows, 5);
        EXPECT_EQ(box->pathAt(box->currentIndex()), cwd);
    }
    EXPECT_EQ(w.driveCombo(Side::left)->count(), w.driveCombo(Side::right)->count());

    EXPECT_EQ(parts().progressViewPort()->cap(), 40);
    EXPECT_EQ(parts().progressViewPort()->progressRowCount(), 0);
    EXPECT_EQ(parts().driveComboInput().secondClickPending(), false);
    EXPECT_TRUE(parts().droppedFiles().empty());
    EXPECT_TRUE(w.dropDirectory().empty());
    EXPECT_EQ(parts().settingsDialog(), nullptr);
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.ownerTitle(), w.windowTitle().toStdString());
    EXPECT_EQ(parts().helpWindow()->windowTitle().toStdString(), loadText(1013));
    EXPECT_EQ(boxes.count(), 0u);

    // The menu bar comes from menu 1013.
    std::set<unsigned long> commands;
    for (QAction* action : w.menuBar()->findChildren<QAction*>())
        commands.insert(action->property("commandId").toULongLong());
    for (unsigned long id : {4001ul, 4003ul, 4005ul, 4007ul, 32845ul})
        EXPECT_TRUE(commands.count(id)) << id;

    // The first paint already shows the information line's field and edge.
    const QImage line = parts().infoArea()->grab().toImage();
    EXPECT_EQ(line.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(line.pixel(line.width() - 2, line.height() / 2), TextPaintHandler::paleGray().rgb());
}

TEST_F(MainWindowTest, TabNeverStopsOnTheProgressArea)
{
    build();
    activate();
    window->panel(Side::left)->setFocus();
    std::set<QWidget*> stops;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        stops.insert(QApplication::focusWidget());
    }
    EXPECT_EQ(stops.count(parts().progressViewPort()), 0u);
    EXPECT_EQ(stops.count(parts().progressSetCanvas()), 0u);
    EXPECT_TRUE(stops.count(window->panel(Side::right)));
}

TEST_F(MainWindowTest, AStartDirectoryThatIsGoneStillBringsTheWindowUp)
{
    const std::string gone = cwd + "/no such dir";
    settings->SetDefaultRightDir(gone);
    build();
    EXPECT_EQ(window->driveCombo(Side::right)->pathText(), gone);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(boxes.count(), 1u);  // the panel's listing error
    EXPECT_EQ(window->panel(Side::left)->title(), cwd + "/");
}

TEST_F(MainWindowTest, AHelpLibraryThatCannotBeOpenedEndsTheConstruction)
{
    settings->SetLanguage("klingon");
    EXPECT_THROW(MainWindow{bridge}, IInvalidRequest);
    ASSERT_EQ(boxes.count(), 1u);
    const auto box = boxes.shown().front();
    EXPECT_EQ(box.text, fillText(loadText(33003), "klingon.hlp"));
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(box.title.empty());
    EXPECT_EQ(box.icon, platform::MessageIcon::error);
    EXPECT_EQ(box.buttons, platform::MessageButtons::ok);
    EXPECT_EQ(box.helpId, 0u);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<MainWindow*>(top), nullptr);
    // The failed window left the settings and the language module alone.
    EXPECT_EQ(settings->Language(), "klingon");
    EXPECT_TRUE(languageLibrary->hasString(33003));
}

TEST_F(MainWindowTest, EnterInADriveBoxChangesThePanelAndRelaysTheWindowOutOnce)
{
    build();
    activate();
    ResizeRecorder resizes;
    window->installEventFilter(&resizes);
    const QSize size = window->size();

    const std::tuple<Qt::Key, Qt::KeyboardModifiers, std::string> cases[] = {
        {Qt::Key_Return, Qt::NoModifier, dirB},
        {Qt::Key_Enter, Qt::KeypadModifier, dirA},
    };
    for (const auto& [key, modifiers, path] : cases) {
        window->driveCombo(Side::left)->setFocus(Qt::TabFocusReason);
        typeInto(keyTarget(), path);
        resizes.sizes.clear();
        QTest::keyClick(keyTarget(), key, modifiers);
        EXPECT_EQ(window->panel(Side::left)->title(), path + "/") << key;
        EXPECT_EQ(window->panel(Side::right)->title(), cwd + "/");
        EXPECT_FALSE(parts().driveComboInput().secondClickPending());
        // (The platform confirms each size later on its own; those echoes are
        // not the window's doing.)
        EXPECT_EQ(resizes.sizes, (std::vector<QSize>{QSize(size.width(), size.height() + 1), size})) << key;
    }
    EXPECT_FALSE(parts().driveComboInput().enter(1234));
}

TEST_F(MainWindowTest, AListEntryChosenWithTheKeyboardChangesThePanel)
{
    build();
    activate();
    DriveComboBox* box = window->driveCombo(Side::right);
    box->addPath(dirA);
    box->addPath(dirB);
    ResizeRecorder resizes;
    window->installEventFilter(&resizes);

    // F4 opens the list; End goes to its last entry; Enter takes it.
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keyTarget(), Qt::Key_F4);
    ASSERT_TRUE(box->view()->isVisible());
    QTest::keyClick(keyTarget(), Qt::Key_End);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_EQ(window->panel(Side::right)->title(), dirB + "/");
    EXPECT_EQ(box->pathText(), dirB);
    EXPECT_EQ(resizes.sizes.size(), 2u);

    // The arrows on the closed box only step its text; Enter then takes it.
    QTest::keyClick(keyTarget(), Qt::Key_Up);
    EXPECT_EQ(box->pathText(), dirA);
    EXPECT_EQ(window->panel(Side::right)->title(), dirB + "/");
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    EXPECT_EQ(window->panel(Side::right)->title(), dirA + "/");
    EXPECT_EQ(window->panel(Side::left)->title(), cwd + "/");

    // A list opened with the keyboard takes a click on an entry too.
    QTest::keyClick(keyTarget(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box->view()->isVisible());
    clickEntry(box, box->count() - 1);
    EXPECT_EQ(window->panel(Side::right)->title(), dirB + "/");
    EXPECT_FALSE(box->view()->isVisible());
}

TEST_F(MainWindowTest, TwoClicksChooseAListEntry)
{
    build();
    activate();
    MainWindow& w = *window;
    DriveComboBox* left = w.driveCombo(Side::left);
    DriveComboBox* right = w.driveCombo(Side::right);
    for (DriveComboBox* box : {left, right}) {
        box->addPath(dirA);
        box->addPath(dirB);
    }
    const int rowA = left->count() - 2;
    const int rowB = left->count() - 1;
    ResizeRecorder resizes;
    w.installEventFilter(&resizes);

    // A click in the entry field arms the choice. The list's arrow then opens
    // the list with the entry equal to the text selected; the panel stays
    // where it is until an entry of the list is clicked.
    left->setCurrentIndex(rowB);
    left->setPathText(cwd);
    clickField(left);
    EXPECT_TRUE(parts().driveComboInput().secondClickPending());
    EXPECT_EQ(selectedEntry(left), cwd);
    openListByMouse(left);
    EXPECT_EQ(w.panel(Side::left)->title(), cwd + "/");
    EXPECT_EQ(selectedEntry(left), cwd);
    EXPECT_TRUE(parts().driveComboInput().secondClickPending());
    EXPECT_TRUE(resizes.sizes.empty());
    clickEntry(left, rowA);
    EXPECT_FALSE(parts().driveComboInput().secondClickPending());
    EXPECT_EQ(w.panel(Side::left)->title(), dirA + "/");
    EXPECT_EQ(left->pathText(), dirA);
    EXPECT_FALSE(left->view()->isVisible());
    EXPECT_EQ(resizes.sizes.size(), 2u);

    // Taking the entry equal to the text changes no directory (a file made
    // since is not listed) but still relays out.
    std::ofstream(dirA + "/late.txt").put('x');
    resizes.sizes.clear();
    openListByMouse(left);
    clickEntry(left, rowA);
    EXPECT_FALSE(parts().driveComboInput().secondClickPending());
    EXPECT_FALSE(w.panel(Side::left)->objects()->containsPath(dirA + "/late.txt"));
    EXPECT_EQ(resizes.sizes.size(), 2u);

    // Two clicks in the entry field around typing choose nothing: the
    // panel does not go back to the entry of the text before.
    clickField(left);
    typeInto(keyTarget(), "/not/an/entry");
    clickField(left);
    EXPECT_FALSE(parts().driveComboInput().secondClickPending());
    EXPECT_EQ(w.panel(Side::left)->title(), dirA + "/");
    EXPECT_EQ(left->pathText(), "/not/an/entry");

    // A text that is no entry opens the list with nothing selected; Escape
    // closes it, and the next click in the field takes nothing.
    openListByMouse(left);
    EXPECT_EQ(selectedEntry(left), "(none)");
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    clickField(left);
    EXPECT_FALSE(parts().driveComboInput().secondClickPending());
    EXPECT_EQ(w.panel(Side::left)->title(), dirA + "/");

    // Armed on the left, taken on the right: the right list's entry goes to
    // the right panel.
    clickField(left);
    openListByMouse(right);
    clickEntry(right, rowB);
    EXPECT_EQ(w.panel(Side::right)->title(), dirB + "/");
    EXPECT_EQ(w.panel(Side::left)->title(), dirA + "/");

    // Other buttons and a press alone do not count.
    QTest::mouseClick(left->lineEdit(), Qt::RightButton);
    QTest::mousePress(left->lineEdit(), Qt::LeftButton);
    EXPECT_FALSE(parts().driveComboInput().secondClickPending());
    QTest::mouseRelease(left->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(parts().driveComboInput().secondClickPending());
}

TEST_F(MainWindowTest, ARelayoutKeepsAMaximizedOrFullScreenWindowWhereItIs)
{
    build();
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        window->setWindowState(state);
        activate();
        QTest::qWait(50);
        const QRect geometry = window->geometry();
        ResizeRecorder resizes;
        parts().clientCanvas()->installEventFilter(&resizes);

        window->driveCombo(Side::left)->setFocus(Qt::TabFocusReason);
        typeInto(keyTarget(), dirB);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        EXPECT_EQ(window->panel(Side::left)->title(), dirB + "/");
        EXPECT_EQ(window->windowState() & state, state) << state;
        EXPECT_EQ(window->geometry(), geometry) << state;
        // The client was laid out anew in its place.
        EXPECT_EQ(resizes.sizes.size(), 2u) << state;
        parts().clientCanvas()->removeEventFilter(&resizes);
        window->setWindowState(Qt::WindowNoState);
    }
}

TEST_F(MainWindowTest, Commands)
{
    build();
    MainWindow& w = *window;

    // Dropped files are collected once each, in byte order.
    for (const char* path : {"/x/b", "/x/B", "/x/a", "/x/b"})
        postCommand(&w, Command::FileDropped, std::string(path));
    postCommand(&w, Command::DropDirectorySet, dirB + "/");
    deliver();
    EXPECT_EQ(parts().droppedFiles(), (std::set<std::string>{"/x/B", "/x/a", "/x/b"}));
    EXPECT_EQ(std::vector<std::string>(parts().droppedFiles().begin(), parts().droppedFiles().end()),
              (std::vector<std::string>{"/x/B", "/x/a", "/x/b"}));
    EXPECT_EQ(w.dropDirectory(), dirB + "/");

    // The panel commands go to the left panel, then the right one: both
    // store their directory as the drop directory, the right one last, and
    // both read their directories again.
    w.panel(Side::left)->ChangeDirectory(dirA);
    std::ofstream(dirA + "/new.txt").put('x');
    postCommand(&w, Command::RefreshDirectory);
    deliver();
    EXPECT_TRUE(w.panel(Side::left)->objects()->containsPath(dirA + "/new.txt"));
    postCommand(&w, Command::ProcessSelected);
    deliver();
    EXPECT_EQ(w.dropDirectory(), cwd + "/");

    // The help items.
    postCommand(&w, Command::UsingHelp);
    deliver();
    EXPECT_EQ(parts().helpWindow()->currentPage(), "using help");
    postCommand(&w, 0x8012);  // keys help
    deliver();
    EXPECT_EQ(parts().helpWindow()->currentPage(), "308.html");
    postCommand(&w, 0x8014);  // the help library's contents
    deliver();
    EXPECT_EQ(parts().helpWindow()->currentPage(), "contents.html");

    EXPECT_FALSE(w.command(CommandEvent(Command::FileCreated, std::string("/x"))));
    EXPECT_FALSE(w.command(CommandEvent(Command::EnterDirectory, std::string("/x"))));

    // Exit closes the window.
    postCommand(&w, 0x8004);
    deliver();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, TeardownWritesTheSettingsBeforeReleasingTheLanguageAndTheWindows)
{
    build();
    settings->SetDefaultLeftDir("/changed by the run");
    const QString languageFile = QString::fromStdString(languageLibrary->resourcePath("strings.txt"));
    ASSERT_TRUE(QFile::exists(languageFile));

    // When the first of the window's own parts goes, the settings file has
    // been written and the language module released.
    std::string fileWhenPartsGo;
    bool languageLoadedWhenPartsGo = true;
    QObject::connect(parts().helpWindow(), &QObject::destroyed, [&] {
        fileWhenPartsGo = readFile(iniFile);
        languageLoadedWhenPartsGo = QFile::exists(languageFile);
    });
    window.reset();
    EXPECT_NE(fileWhenPartsGo.find("default left dir=/changed by the run"), std::string::npos) << fileWhenPartsGo;
    EXPECT_FALSE(languageLoadedWhenPartsGo);
}

TEST_F(MainWindowTest, TheSettingsAreWrittenWhileTheLanguageAndTheWindowsStillExist)
{
    build();
    const QString languageFile = QString::fromStdString(languageLibrary->resourcePath("strings.txt"));
    QPointer<QWidget> panel = window->panel(Side::left);

    // A settings file that can no longer be written makes the settings
    // object say so while it is deleted: that moment shows what still lives.
    std::filesystem::remove_all(iniDir);
    bool askedWhileLanguageLoaded = false;
    bool askedWhilePanelAlive = false;
    int asked = 0;
    const auto previous = platform::setMessageBoxHandler([&](const platform::MessageBoxRequest& request) {
        ++asked;
        askedWhileLanguageLoaded = QFile::exists(languageFile);
        askedWhilePanelAlive = !panel.isNull();
        return platform::defaultAnswer(request);
    });
    window.reset();
    platform::setMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(askedWhileLanguageLoaded);
    EXPECT_TRUE(askedWhilePanelAlive);
    EXPECT_TRUE(panel.isNull());
}

// Chooses a menu item with the mouse, as the user does: the menu bar's
// entry, then the item in the menu that opens.
void chooseMenuItem(QMainWindow& window, unsigned long commandId)
{
    for (QAction* top : window.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr)
            continue;
        for (QAction* item : menu->actions()) {
            if (item->property("commandId").toULongLong() != commandId)
                continue;
            QTest::mouseClick(window.menuBar(), Qt::LeftButton, {}, window.menuBar()->actionGeometry(top).center());
            ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return;
        }
    }
    FAIL() << "no menu item " << commandId;
}

TEST_F(MainWindowTest, OptionsSettingsOpensOneNotebookCentredOverTheWindowEachTime)
{
    build();
    QPointer<QDialog> first;
    for (const QPoint shift : {QPoint(0, 0), QPoint(60, 40)}) {
        window->move(window->pos() + shift);
        QPoint expected;
        QPoint unframed;
        QPoint shown;
        bool answered = false;
        // The user answers the notebook once it is open and active.
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* notebook = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
            if (notebook == nullptr || QApplication::activeWindow() != notebook)
                return;
            user.stop();
            if (!first)
                first = notebook;
            EXPECT_EQ(notebook, first.data()) << "the same notebook is shown again";
            expected = dialogs::centredPosition(window->frameGeometry(), notebook->frameGeometry().size());
            unframed = dialogs::centredPosition(window->frameGeometry(), notebook->size());
            shown = notebook->pos();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            if (notebook->isVisible()) {
                ADD_FAILURE() << "Escape left the notebook open";
                notebook->reject();
            }
            answered = true;
        });
        user.start();
        chooseMenuItem(*window, Command::EditSettings);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; })) << "Options > Settings... opened no notebook";
        // Before its first showing the notebook has no window frame to measure.
        if (shift.isNull() && shown != expected)
            EXPECT_EQ(shown, unframed);
        else
            EXPECT_EQ(shown, expected) << "centred over the window where it is now";
    }
    EXPECT_EQ(parts().settingsDialog(), first.data());
    window.reset();
    EXPECT_TRUE(first.isNull()) << "the main window deletes its notebook";
}

} // namespace
