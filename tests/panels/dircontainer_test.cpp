#include "panelfixture.h"

#include "widgets/textwidth.h"
#include "support/ordinaryuser.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using platform::MessageResult;

namespace {

using namespace panel_testing;
using testing_support::LanguageLibraryGuard;

TEST_F(PanelTest, ChangeDirectoryListsDirectoriesFirstWithFullPaths)
{
    const std::string dir = populate(temp);
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(panel->ChangeDirectory(temp.str()), 1);  // completed with "/"
    EXPECT_EQ(panel->title(), dir);
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "Beta dir", "sub", "A.txt", "b.txt", "c\xff.bin"}));
    const auto& raw = panel->objects()->object(rowOf("c\xff.bin"));
    EXPECT_EQ(raw.fullPath, dir + "c\xff.bin");
    EXPECT_FALSE(raw.isDirectory);
    EXPECT_TRUE(panel->objects()->object(rowOf("sub")).isDirectory);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(box.received.empty());  // only EnterDirectory tells the box
}

TEST_F(PanelTest, EnterDirectoryAndParent)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    panel->show(true);

    // Opening a directory object (Enter on it) enters it.
    panel->setCurrentIndex(panel->objects()->index(rowOf("sub"), 1));
    QTest::keyClick(panel.get(), Qt::Key_Return);
    deliver();
    EXPECT_EQ(panel->title(), dir + "sub/");
    EXPECT_EQ(names(), std::vector<std::string>{".."});

    post(Command::EnterDirectory, std::string(".."));
    EXPECT_EQ(panel->title(), dir);
    EXPECT_EQ(box.received, (std::vector<Posted>{{Command::EnterDirectory, dir + "sub/"},
                                                  {Command::EnterDirectory, dir}}));

    // Opening a file does nothing.
    panel->setCurrentIndex(panel->objects()->index(rowOf("A.txt"), 1));
    QTest::keyClick(panel.get(), Qt::Key_Return);
    deliver();
    EXPECT_EQ(panel->title(), dir);
    EXPECT_EQ(box.received.size(), 2u);

    // Up from a directory below the root reaches the root, and stays there.
    panel->ChangeDirectory("/tmp");
    post(Command::EnterDirectory, std::string(".."));
    EXPECT_EQ(panel->title(), "/");
    post(Command::EnterDirectory, std::string(".."));
    EXPECT_EQ(panel->title(), "/");
    for (const auto& name : names())
        EXPECT_NE(name, "..");
}

TEST_F(PanelTest, FailedChangeShowsTheErrorAndKeepsThePreviousListing)
{
    const std::string dir = populate(temp);
    fs::create_directory_symlink(temp.path() / "loop", temp.path() / "loop");
    panel->ChangeDirectory(dir);
    panel->show(true);
    const auto before = names();

    const struct {
        std::string target;
        unsigned long text;
    } cases[] = {
        {dir + "missing", 5003},
        {dir + "missing/deeper", 5004},
        {dir + "A.txt", 5004},
        {dir + "loop", 5006},
    };
    for (const auto& c : cases) {
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(panel->ChangeDirectory(c.target), 0) << c.target;
        ASSERT_EQ(boxes.count(), 1u) << c.target;
        const auto shown = boxes.shown()[0];
        EXPECT_EQ(shown.text, loadText(c.text));
        EXPECT_EQ(shown.owner, &host);
        EXPECT_EQ(shown.title, "Kestal main window");
        EXPECT_EQ(shown.icon, platform::MessageIcon::error);
        EXPECT_EQ(shown.buttons, platform::MessageButtons::ok);
        EXPECT_FALSE(shown.moveable);
        EXPECT_EQ(panel->title(), dir);
        EXPECT_EQ(names(), before);
        EXPECT_TRUE(panel->isVisible());
    }

    // The same through an opened entry: nothing reaches the drive box.
    ScriptedMessageBoxes boxes;
    fs::remove(temp.path() / "sub");
    post(Command::EnterDirectory, std::string("sub"));
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(panel->title(), dir);
    EXPECT_TRUE(box.received.empty());
}

TEST_F(PanelTest, DirectoryThatCannotBeReadAtAll)
{
    // The panel's directory and the one it would return to are both gone:
    // one message per failed read, an empty panel, no loop.
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir + "sub");
    fs::remove_all(temp.path() / "sub");
    {
        ScriptedMessageBoxes boxes;
        post(Command::RefreshDirectory);
        EXPECT_EQ(boxes.count(), 2u);
        EXPECT_EQ(panel->objects()->count(), 0);
        EXPECT_EQ(panel->title(), dir + "sub/");
    }
    {
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(panel->ChangeDirectory(dir + "missing"), 0);
        EXPECT_EQ(boxes.count(), 2u);
        EXPECT_EQ(panel->objects()->count(), 0);
    }
    // A good directory afterwards is listed as usual.
    EXPECT_EQ(panel->ChangeDirectory(dir), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "Beta dir", "A.txt", "b.txt", "c\xff.bin"}));

    // A panel whose very first directory fails has nothing to return to.
    DirectoryContainer fresh(1006, nullptr, &host, &box, "Right panel");
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(fresh.ChangeDirectory(dir + "missing"), 0);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(fresh.title(), "");
    EXPECT_EQ(fresh.objects()->count(), 0);
}

TEST_F(PanelTest, UnreadableDirectory)
{
    // Root passes every permission bit, so the panel enters "sub" as an
    // ordinary user, who may list the directory above it; the answer is 0,
    // or the number of the first check that failed.
    const std::string dir = populate(temp);
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                     | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(temp.path() / "sub", fs::perms::none);
    panel->ChangeDirectory(dir);
    ScriptedMessageBoxes boxes;
    const int status = testing_support::asOrdinaryUser([&] {
        post(Command::EnterDirectory, std::string("sub"));
        if (boxes.count() != 1)
            return 1;
        if (boxes.shown()[0].text != loadText(5006))
            return 2;
        return panel->title() == dir ? 0 : 3;
    });
    if (status == 99)
        GTEST_SKIP() << "cannot drop to an ordinary user here";
    EXPECT_EQ(status, 0);
}

TEST_F(PanelTest, FileCreated)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    const int listed = panel->objects()->count();

    std::string upper = dir;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::pair<std::string, int> cases[] = {
        {upper + "new.txt", listed},          // letter case counts
        {dir + "b.txt", listed},              // already listed
        {dir + "sub", listed},                // a directory's path is listed too
        {"/elsewhere/new.txt", listed},       // another directory
        {dir + "sub/new.txt", listed},
        {"new.txt", listed},                  // no directory at all
        {dir, listed},                        // no file name
        {dir + "new.txt", listed + 1},        // appended
        {dir + "new.txt", listed + 1},        // only once
        {dir + "0-first.uue", listed + 2},    // at the end, not sorted in
    };
    for (const auto& [path, count] : cases) {
        post(Command::FileCreated, path);
        EXPECT_EQ(panel->objects()->count(), count) << path;
    }
    const auto& last = panel->objects()->object(panel->objects()->count() - 1);
    EXPECT_EQ(last.name, "0-first.uue");
    EXPECT_EQ(last.fullPath, dir + "0-first.uue");
    EXPECT_FALSE(last.isDirectory);
    EXPECT_EQ(panel->objects()->object(listed).name, "new.txt");

    // A file deleted from the panel and made again is listed again.
    temp.write("new.txt", "made");
    {
        ScriptedMessageBoxes boxes;
        boxes.push(platform::MessageResult::ok);
        select({"new.txt"});
        post(Command::DeleteSelected);
    }
    EXPECT_FALSE(panel->objects()->containsPath(dir + "new.txt"));
    temp.write("new.txt", "again");
    post(Command::FileCreated, dir + "new.txt");
    EXPECT_EQ(panel->objects()->count(), listed + 2);
    EXPECT_TRUE(panel->objects()->containsPath(dir + "new.txt"));

    // A panel whose first directory could not be listed has none: a bare
    // name must not become an object with a relative path.
    DirectoryContainer fresh(1006, nullptr, &host, &box, "Right panel");
    {
        ScriptedMessageBoxes boxes;
        fresh.ChangeDirectory(dir + "missing");
    }
    postCommand(&fresh, Command::FileCreated, std::string("new.txt"));
    deliver();
    EXPECT_EQ(fresh.objects()->count(), 0);
}

TEST_F(PanelTest, ACommandThatFailsIsToldAndDoesNotEndTheProgram)
{
    // Without its texts (a language module that lacks them) the delete
    // question cannot be asked: the reason is shown and nothing is deleted.
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    select({"A.txt"});
    ScriptedMessageBoxes boxes({MessageResult::ok});
    {
        LanguageLibraryGuard noTexts(nullptr);
        post(Command::DeleteSelected);
    }
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("language"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(boxes.shown()[0].icon, platform::MessageIcon::error);
    EXPECT_EQ(boxes.shown()[0].owner, panel.get());
    EXPECT_TRUE(fs::exists(dir + "A.txt"));
    EXPECT_EQ(panel->objects()->count(), 6);
}

TEST_F(PanelTest, ProcessSelectedHandsTheFilesToTheMainWindow)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    const Posted dropDir{Command::DropDirectorySet, dir};
    const Posted complete{Command::DropComplete, ""};

    // Nothing selected, and only directories: the directory and the end.
    for (auto selection : {std::initializer_list<const char*>{}, {"sub", "..", "Beta dir"}}) {
        select(selection);
        host.received.clear();
        host.dropDirectories.clear();
        post(Command::ProcessSelected);
        EXPECT_EQ(host.dropDirectories, std::vector<std::string>{dir});
        EXPECT_EQ(host.received, (std::vector<Posted>{dropDir, complete}));
    }

    // Files in the panel's order; the name that is no UTF-8 arrives as it is.
    select({"c\xff.bin", "sub", "A.txt"});
    host.received.clear();
    post(Command::ProcessSelected);
    EXPECT_EQ(host.received, (std::vector<Posted>{dropDir,
                                                   {Command::FileDropped, dir + "A.txt"},
                                                   {Command::FileDropped, dir + "c\xff.bin"},
                                                   complete}));
}

TEST_F(PanelTest, NamesDifferingOnlyInCaseAreEachShownAndProcessed)
{
    fs::create_directory(temp.path() / "Docs");
    fs::create_directory(temp.path() / "docs");
    temp.write("readme.txt", "lower");
    temp.write("Readme.TXT", "upper");
    const std::string dir = temp.str() + "/";
    panel->ChangeDirectory(dir);
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "Docs", "docs", "Readme.TXT", "readme.txt"}));

    select({"Readme.TXT", "readme.txt"});
    host.received.clear();
    post(Command::ProcessSelected);
    EXPECT_EQ(host.received, (std::vector<Posted>{{Command::DropDirectorySet, dir},
                                                   {Command::FileDropped, dir + "Readme.TXT"},
                                                   {Command::FileDropped, dir + "readme.txt"},
                                                   {Command::DropComplete, ""}}));

    // A new output whose name differs from a listed one only in case is
    // listed beside it.
    temp.write("README.TXT", "new");
    post(Command::FileCreated, dir + "README.TXT");
    EXPECT_EQ(panel->objects()->count(), 6);
}

TEST_F(PanelTest, TypingFindsANameHoweverTheFocusCame)
{
    const std::string dir = populate(temp);
    // The panel in a window after a field, as in the main window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    DirectoryContainer inWindow(1005, &window, &host, &box, "Left panel");
    layout->addWidget(&inWindow);
    inWindow.ChangeDirectory(dir);
    inWindow.show(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto currentName = [&inWindow] {
        const QModelIndex current = inWindow.currentIndex();
        return current.isValid() ? inWindow.objects()->object(current.row()).name : std::string();
    };

    // By Tab, by a click on an icon, by a click on a name.
    const std::function<void()> ways[] = {
        [&] {
            before->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        },
        [&] {
            const QRect icon = inWindow.visualRect(inWindow.objects()->index(0, FileObjectModel::iconColumn));
            QTest::mouseClick(inWindow.viewport(), Qt::LeftButton, {}, icon.center());
        },
        [&] {
            const QRect name = inWindow.visualRect(inWindow.objects()->index(1, FileObjectModel::nameColumn));
            QTest::mouseClick(inWindow.viewport(), Qt::LeftButton, {}, name.center());
        },
    };
    for (const auto& focus : ways) {
        focus();
        ASSERT_EQ(QApplication::focusWidget(), &inWindow);
        QTest::keyClicks(QApplication::focusWidget(), "c");
        EXPECT_EQ(currentName(), "c\xff.bin");
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(QApplication::focusWidget(), "a.");
        EXPECT_EQ(currentName(), "A.txt");
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
    }

    // Changing directory keeps the focus in the panel: a panel that hid
    // itself meanwhile would hand the focus on to the field before it.
    inWindow.ChangeDirectory(dir + "sub/");
    EXPECT_EQ(QApplication::focusWidget(), &inWindow);
    inWindow.ChangeDirectory(dir);
    EXPECT_EQ(QApplication::focusWidget(), &inWindow);
}

TEST_F(PanelTest, EachPanelsBatchKeepsItsOwnDirectory)
{
    // The main window passes ProcessSelected to both panels before it
    // handles either batch; each batch still names its own directory.
    TempDir other;
    const std::string left = populate(temp);
    const std::string right = populate(other);
    DirectoryContainer second(1006, nullptr, &host, &box, "Right panel");
    panel->ChangeDirectory(left);
    second.ChangeDirectory(right);
    select({"b.txt"});
    second.selectionModel()->select(second.objects()->index(4, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);

    postCommand(panel.get(), Command::ProcessSelected);
    postCommand(&second, Command::ProcessSelected);
    deliver();
    EXPECT_EQ(host.received, (std::vector<Posted>{{Command::DropDirectorySet, left},
                                                   {Command::FileDropped, left + "b.txt"},
                                                   {Command::DropComplete, ""},
                                                   {Command::DropDirectorySet, right},
                                                   {Command::FileDropped, right + "b.txt"},
                                                   {Command::DropComplete, ""}}));
}

TEST_F(PanelTest, DropMessagesArePassedOn)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    post(Command::FileDropped, std::string("/other/x\xfe.txt"));
    post(Command::DropDirectorySet, dir + "sub/");
    post(Command::DropComplete);
    EXPECT_EQ(host.dropDirectories, std::vector<std::string>{dir + "sub/"});
    EXPECT_EQ(host.received, (std::vector<Posted>{{Command::FileDropped, "/other/x\xfe.txt"},
                                                   {Command::DropDirectorySet, dir + "sub/"},
                                                   {Command::DropComplete, ""}}));
    // Ids the panel does not know take their default course.
    CommandEvent unknown(Command::EditSettings, {});
    EXPECT_FALSE(panel->command(unknown));
}

TEST_F(PanelTest, DeleteWithoutConfirmation)
{
    const std::string dir = populate(temp);
    settings->SetConfirmFileDelete(0);
    panel->ChangeDirectory(dir);
    select({"A.txt", "sub", "c\xff.bin"});
    ScriptedMessageBoxes boxes;
    post(Command::DeleteSelected);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(fs::exists(dir + "A.txt"));
    EXPECT_FALSE(fs::exists(dir + "c\xff.bin"));
    EXPECT_TRUE(fs::is_directory(dir + "sub"));
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "Beta dir", "sub", "b.txt"}));
}

TEST_F(PanelTest, DeleteWithConfirmation)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);

    // Only directories selected: no question, nothing deleted.
    select({"sub", "Beta dir"});
    {
        ScriptedMessageBoxes boxes;
        post(Command::DeleteSelected);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(panel->objects()->count(), 6);
    }

    select({"A.txt", "sub", "b.txt"});
    {
        ScriptedMessageBoxes boxes({MessageResult::cancel});
        post(Command::DeleteSelected);
        ASSERT_EQ(boxes.count(), 1u);
        const auto shown = boxes.shown()[0];
        EXPECT_EQ(shown.text, fillText(loadText(3014), 2));
        EXPECT_EQ(shown.title, "Left panel");
        EXPECT_EQ(shown.owner, panel.get());
        EXPECT_EQ(shown.buttons, platform::MessageButtons::okCancel);
        EXPECT_EQ(shown.defaultButton, 2);
        EXPECT_EQ(shown.icon, platform::MessageIcon::warning);
        EXPECT_FALSE(shown.moveable);
        EXPECT_TRUE(fs::exists(dir + "A.txt"));
        EXPECT_EQ(panel->objects()->count(), 6);
    }
    {
        ScriptedMessageBoxes boxes({MessageResult::ok});
        post(Command::DeleteSelected);
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_FALSE(fs::exists(dir + "A.txt"));
        EXPECT_FALSE(fs::exists(dir + "b.txt"));
        EXPECT_EQ(names(), (std::vector<std::string>{"..", "Beta dir", "sub", "c\xff.bin"}));
    }
}

TEST_F(PanelTest, FilesThatCannotBeDeletedStayListed)
{
    const std::string dir = populate(temp);
    temp.write("d.txt", "d");
    temp.write("e.txt", "e");
    settings->SetConfirmFileDelete(0);
    panel->ChangeDirectory(dir);
    select({"A.txt", "b.txt", "c\xff.bin", "d.txt", "e.txt"});
    // Behind the panel's back: one file vanished, one became a directory.
    fs::remove(dir + "b.txt");
    fs::remove(dir + "d.txt");
    fs::create_directory(dir + "d.txt");

    ScriptedMessageBoxes boxes;
    post(Command::DeleteSelected);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, fillText(loadText(32875), std::vector<std::string>{dir + "b.txt", "2"}));
    EXPECT_EQ(boxes.shown()[1].text, fillText(loadText(32875), std::vector<std::string>{dir + "d.txt", "5"}));
    EXPECT_EQ(boxes.shown()[0].owner, panel.get());
    EXPECT_EQ(boxes.shown()[0].title, "");
    EXPECT_EQ(boxes.shown()[0].icon, platform::MessageIcon::error);
    EXPECT_FALSE(fs::exists(dir + "A.txt"));
    EXPECT_FALSE(fs::exists(dir + "c\xff.bin"));
    EXPECT_FALSE(fs::exists(dir + "e.txt"));
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "Beta dir", "sub", "b.txt", "d.txt"}));
}

TEST_F(PanelTest, PopUpMenuOnlyOverAnObject)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    panel->show(true);
    QCoreApplication::processEvents();

    const auto openMenuAt = [&](const QPoint& position) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, panel->viewport()->mapToGlobal(position));
        QCoreApplication::sendEvent(panel->viewport(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };

    EXPECT_EQ(openMenuAt(QPoint(100, 390)), nullptr);  // below the last object

    panel->clearSelection();
    const QRect row = panel->visualRect(panel->objects()->index(rowOf("b.txt"), 1));
    QMenu* menu = openMenuAt(row.center());
    ASSERT_NE(menu, nullptr);
    std::vector<unsigned long> ids;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            ids.push_back(action->property("commandId").toULongLong());
    }
    EXPECT_EQ(ids, (std::vector<unsigned long>{Command::ProcessSelected, Command::DeleteSelected,
                                               Command::RefreshDirectory}));

    // A command from the menu reaches the panel and acts on its selection.
    menu->actions()[0]->trigger();
    menu->close();
    deliver();
    EXPECT_EQ(host.received, (std::vector<Posted>{{Command::DropDirectorySet, dir}, {Command::DropComplete, ""}}));

    // From the keyboard (it reaches the panel, not its viewport) the menu
    // opens on the object with the cursor, and on none without one.
    const auto openMenuByKeyboard = [&] {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(panel.get(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    panel->selectionModel()->clearCurrentIndex();
    EXPECT_EQ(openMenuByKeyboard(), nullptr);
    panel->setCurrentIndex(panel->objects()->index(rowOf("b.txt"), 1));
    menu = openMenuByKeyboard();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->geometry().contains(panel->viewport()->mapToGlobal(row.center())))
        << "the menu opens on the object with the cursor";
    menu->close();
    deliver();
}

TEST_F(PanelTest, PopUpMenuFromRealInput)
{
    const std::string dir = populate(temp);
    panel->ChangeDirectory(dir);
    panel->show(true);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QWindow* window = panel->windowHandle();
    const auto popUp = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };

    // Shift+F10, sent to the window as the keyboard does, reaches the widget
    // with the focus and opens the menu on the object with the cursor (the
    // menu key's request comes from the platform as a context menu event).
    select({"A.txt"});
    panel->setCurrentIndex(panel->objects()->index(rowOf("b.txt"), 1));
    const QRect current = panel->visualRect(panel->currentIndex());
    QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = popUp();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->geometry().contains(panel->viewport()->mapToGlobal(current.center())));
    menu->close();
    // F10 alone or with another modifier opens nothing.
    for (const auto modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
        QTest::keyClick(window, Qt::Key_F10, modifiers);
        EXPECT_EQ(popUp(), nullptr);
    }

    // A right click on a file that is not selected makes it the selection,
    // so the menu acts on the object clicked.
    const QPoint onA = panel->viewport()->mapTo(panel.get(), panel->visualRect(panel->objects()->index(rowOf("A.txt"), 1)).center());
    select({"b.txt", "c\xff.bin"});
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, onA);
    menu = popUp();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(panel->selectedRows(), std::vector<int>{rowOf("A.txt")});
    menu->actions()[0]->trigger();  // Process selected
    menu->close();
    deliver();
    EXPECT_EQ(host.received, (std::vector<Posted>{{Command::DropDirectorySet, dir},
                                                   {Command::FileDropped, dir + "A.txt"},
                                                   {Command::DropComplete, ""}}));
}

TEST(FitPathToWidthInAFontTest, FitsTheFontsWidth)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const std::string full = "/home/user/documents/archive/2024/report-final.txt";
    std::string path = full;
    const unsigned width = static_cast<unsigned>(metrics.horizontalAdvance(QStringLiteral("/home/user/report-final.txt")));
    FitPathToWidth(width, font, path, '.');
    EXPECT_NE(path, full);
    EXPECT_NE(path.find("..."), std::string::npos);
    // Widths add up character by character; the marker may overhang by one dot.
    int sum = 0;
    for (const QChar c : QString::fromStdString(path))
        sum += metrics.horizontalAdvance(c);
    EXPECT_LE(sum, static_cast<int>(width) + metrics.horizontalAdvance(QLatin1Char('.')));
    EXPECT_EQ(path.substr(path.size() - 17), "/report-final.txt");

    std::string fits = "/a.txt";
    FitPathToWidth(1000, font, fits, '.');
    EXPECT_EQ(fits, "/a.txt");
}

} // namespace
