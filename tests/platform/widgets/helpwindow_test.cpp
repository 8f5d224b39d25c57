/*
 * Tests HelpWindow, which shows HTML help pages from the english resource module and chooses a
 * page for each window through a table keyed by the window's object name. It also answers F1 for
 * the window it is associated with. The fixture builds the library, a frame named "1013" and a
 * help window tied to that frame.
 */
#include "platform/widgets/helpwindow.h"

#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Help : public testing::Test {
protected:
    // Members are built in declaration order, so english and frame exist before help takes them.
    Help() : english("english"), help(english, 200, &frame)
    {
        // "1013" is a name the help table maps to 201.html, which the F1 checks expect.
        frame.setObjectName("1013");
        help.addLibraries("english.hlp");
    }
    platform::ResourceLibrary english;
    QWidget frame;
    platform::HelpWindow help;
};

TEST_F(Help, ShowsAPanelByIdAndTheContents)
{
    help.setTitle("Kestal Help");
    help.ShowPanel(213);
    EXPECT_EQ(help.currentPage(), "213.html");
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.windowTitle(), "Kestal Help");
    EXPECT_TRUE(help.browser()->toPlainText().contains("Confirm file delete"));

    help.ShowContents();
    EXPECT_TRUE(help.browser()->toPlainText().contains("Questions during a batch"));

    help.ShowUsingHelp();
    EXPECT_EQ(help.currentPage(), "using help");
    EXPECT_TRUE(help.browser()->toPlainText().contains("Using help"));

    // An id with no page shows a "not available" text instead of failing.
    help.ShowPanel(4242);
    EXPECT_TRUE(help.browser()->toPlainText().contains("not available"));
}

TEST_F(Help, TheHelpTableServesEachWindow)
{
    // A name absent from the table, and an empty name, both fall back to contents.html.
    const std::pair<const char*, const char*> cases[] = {
        {"1013", "201.html"}, {"1016", "213.html"}, {"127", "213.html"},
        {"330", "340.html"}, {"32934", "340.html"}, {"777", "contents.html"}, {"", "contents.html"},
    };
    for (const auto& [id, page] : cases) {
        QWidget window;
        window.setObjectName(id);
        help.ShowHelpFor(&window);
        EXPECT_EQ(help.currentPage(), page) << id;
    }
}

TEST_F(Help, TheHelpKeyServesTheActiveWindow)
{
    QWidget child(&frame);
    // For finds the help window through the child's parent frame; null gives null.
    EXPECT_EQ(platform::HelpWindow::For(&child), &help);
    EXPECT_EQ(platform::HelpWindow::For(nullptr), nullptr);

    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "201.html");

    QWidget dialog;
    dialog.setObjectName("1016");
    // A window set as active takes over F1, even though the key still goes to the frame.
    help.setActiveWindow(&dialog);
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "213.html");

    // Associating again keeps the window's children and leaves one F1 key.
    help.setActiveWindow(nullptr);
    help.associateWith(&frame);
    EXPECT_EQ(child.parent(), &frame);
    help.ShowContents();
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "201.html");
}

TEST(HelpLibrary, AMissingLibraryIsAnInvalidRequest)
{
    platform::ResourceLibrary english("english");
    platform::HelpWindow help(english, 200, nullptr);
    // A help library that cannot be found throws IInvalidRequest. Passing 9999 in place of 200
    // makes construction throw IAccessError.
    EXPECT_THROW(help.addLibraries("klingon.hlp"), IInvalidRequest);
    EXPECT_THROW(platform::HelpWindow(english, 9999, nullptr), IAccessError);
}

} // namespace
