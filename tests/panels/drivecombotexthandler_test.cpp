/*
 * Tests DriveComboTextHandler in two ways: its static boxText strips trailing separators from a
 * directory but leaves a lone root, and its command method turns EnterDirectory commands, whether
 * posted or called directly, into the combo box's text.
 */
#include "panels/drivecombotexthandler.h"

#include "core/commands.h"
#include "panels/drivecombo.h"
#include "platform/commandevent.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(DriveComboTextHandler, BoxTextDropsTrailingSeparatorsButKeepsTheRoot)
{
    // A run of slashes shrinks to the root, and bytes that are not UTF-8 pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"},
        {"///", "/"},
        {"/home/ann/", "/home/ann"},
        {"/home/ann//", "/home/ann"},
        {"/home/ann", "/home/ann"},
        {"/a b/\xff\xfe/", "/a b/\xff\xfe"},
    };
    for (const auto& [directory, shown] : cases)
        EXPECT_EQ(DriveComboTextHandler::boxText(directory), shown) << directory;
}

TEST(DriveComboTextHandler, EnterDirectoryPostedToTheBoxSetsItsText)
{
    DriveComboBox box(1009);
    box.addItem("/");
    box.setEditText("/old");
    DriveComboTextHandler handler(&box, nullptr);
    // Posted commands reach the handler only once it filters the box's events.
    box.installEventFilter(&handler);

    postCommand(&box, Command::EnterDirectory, std::string("/usr/share/"));
    // Posting only queues the command, so the queue is flushed here before the text is checked.
    QCoreApplication::sendPostedEvents(&box);
    EXPECT_EQ(box.currentText(), "/usr/share");

    postCommand(&box, Command::EnterDirectory, std::string("/"));
    QCoreApplication::sendPostedEvents(&box);
    EXPECT_EQ(box.currentText(), "/");

    // Other commands are left to the box; a handler without a box still
    // takes EnterDirectory.
    EXPECT_FALSE(handler.command(CommandEvent(Command::FileDropped, std::string("/x"))));
    // FileDropped returns false and leaves the text as it was.
    EXPECT_EQ(box.currentText(), "/");
    DriveComboTextHandler boxless(nullptr, nullptr);
    // With a null box, EnterDirectory is still accepted and returns true.
    EXPECT_TRUE(boxless.command(CommandEvent(Command::EnterDirectory, std::string("/x/"))));
    // The high 16 bits of the id are not looked at.
    EXPECT_TRUE(handler.command(CommandEvent(0x10000 | Command::EnterDirectory, std::string("/tmp/"))));
    // With 0x10000 added to the id, the command still counts as EnterDirectory and sets the text.
    EXPECT_EQ(box.currentText(), "/tmp");
}
