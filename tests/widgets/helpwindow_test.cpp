#include "widgets/helpwindow.h"

#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Help : public testing::Test {
protected:
    Help() : english("english"), help(english, 200, &frame)
    {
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
    help.showPanel(213);
    EXPECT_EQ(help.currentPage(), "213.html");
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.windowTitle(), "Kestal Help");
    EXPECT_TRUE(help.browser()->toPlainText().contains("Ask before deleting files"));

    help.showContents();
    EXPECT_TRUE(help.browser()->toPlainText().contains("Questions during a batch"));

    help.showUsingHelp();
    EXPECT_EQ(help.currentPage(), "using help");
    EXPECT_TRUE(help.browser()->toPlainText().contains("Using help"));

    help.showPanel(4242);
    EXPECT_TRUE(help.browser()->toPlainText().contains("not available"));
}

TEST_F(Help, TheHelpTableServesEachWindow)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1013", "201.html"}, {"1016", "213.html"}, {"127", "213.html"},
        {"330", "340.html"}, {"32934", "340.html"}, {"777", "contents.html"}, {"", "contents.html"},
    };
    for (const auto& [id, page] : cases) {
        QWidget window;
        window.setObjectName(id);
        help.showHelpFor(&window);
        EXPECT_EQ(help.currentPage(), page) << id;
    }
}

TEST_F(Help, TheHelpKeyServesTheActiveWindow)
{
    QWidget child(&frame);
    EXPECT_EQ(platform::HelpWindow::forWindow(&child), &help);
    EXPECT_EQ(platform::HelpWindow::forWindow(nullptr), nullptr);

    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "201.html");

    QWidget dialog;
    dialog.setObjectName("1016");
    help.setActiveWindow(&dialog);
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "213.html");

    // Associating again keeps the window's children and leaves one F1 key.
    help.setActiveWindow(nullptr);
    help.associateWith(&frame);
    EXPECT_EQ(child.parent(), &frame);
    help.showContents();
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "201.html");
}

// F1 in an application-modal dialog: the help window comes up on the screen,
// is the active window, and takes clicks while the dialog is still open.
TEST_F(Help, HelpFromAModalDialogIsOnTheScreenAndUsable)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    frame.setGeometry(room.left() + 10, room.top() + 10, 400, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    QDialog dialog(&frame);
    dialog.setObjectName("330");
    new QLineEdit(&dialog);
    help.associateWith(&dialog);
    // Near the screen's lower right corner: a help window placed at the
    // dialog would reach past the screen.
    dialog.setGeometry(room.right() - 250, room.bottom() - 150, 200, 100);
    // A help window that was larger than this screen (made on another one).
    help.resize(room.size() + QSize(100, 100));

    QPushButton* contents = nullptr;
    for (QPushButton* button : help.findChildren<QPushButton*>()) {
        if (button->text() == "&Contents")
            contents = button;
    }
    ASSERT_NE(contents, nullptr);

    bool ran = false;
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        EXPECT_EQ(help.currentPage(), "340.html");
        EXPECT_TRUE(help.isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&help));
        EXPECT_TRUE(room.contains(help.frameGeometry())) << help.frameGeometry().x() << "," << help.frameGeometry().y();

        // Through the help window's own window, as the platform delivers a
        // click: a window blocked by the dialog would drop it.
        QTest::mouseClick(help.windowHandle(), Qt::LeftButton, {}, contents->mapTo(&help, contents->rect().center()));
        EXPECT_EQ(help.currentPage(), "contents.html");
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(ran);

    // Help already open when the dialog comes is blocked by it until F1 is
    // pressed in the dialog; it then stays where it is.
    help.showContents();
    const QPoint where = help.pos();
    ran = false;
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        EXPECT_EQ(help.currentPage(), "340.html");
        EXPECT_EQ(help.pos(), where);
        QTest::mouseClick(help.windowHandle(), Qt::LeftButton, {}, contents->mapTo(&help, contents->rect().center()));
        EXPECT_EQ(help.currentPage(), "contents.html");
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(ran);
    help.hide();
}

TEST(HelpPlacement, BesideTheWindowServedAndAlwaysOnTheScreen)
{
    const QRect room(0, 0, 1000, 800);
    const QSize help(300, 400);
    struct Case {
        QRect owner;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {500, 100}},    // room on the right
        {{650, 100, 300, 300}, {350, 100}},    // none on the right: the left
        {{100, 600, 800, 300}, {350, 400}},    // no room beside: over it, lifted onto the screen
        {{-200, -50, 300, 200}, {100, 0}},     // an owner partly off the screen
        {{900, 700, 300, 300}, {600, 400}},    // in the lower right corner
    };
    for (const auto& [owner, expected] : cases) {
        const QRect placed = platform::HelpWindow::placement(owner, help, room);
        EXPECT_EQ(placed.topLeft(), expected) << owner.x() << "," << owner.y();
        EXPECT_EQ(placed.size(), help);
        EXPECT_TRUE(room.contains(placed));
    }
    // Neither side holds it whole: narrowed to the wider side while that
    // holds half its width, so the window served stays in sight.
    const std::pair<QRect, QRect> narrowed[] = {
        {{250, 100, 500, 300}, {750, 100, 250, 400}},  // a tie goes right
        {{280, 100, 600, 300}, {0, 100, 280, 400}},    // more room on the left
        {{140, 100, 720, 300}, {350, 100, 300, 400}},  // 140 either side: over it
    };
    for (const auto& [owner, expected] : narrowed)
        EXPECT_EQ(platform::HelpWindow::placement(owner, help, room), expected) << owner.x();
    // Larger than the screen: cut to it.
    EXPECT_EQ(platform::HelpWindow::placement({0, 0, 100, 100}, {1200, 900}, room), room);
}

TEST(HelpLibrary, AMissingLibraryIsAnInvalidRequest)
{
    platform::ResourceLibrary english("english");
    platform::HelpWindow help(english, 200, nullptr);
    EXPECT_THROW(help.addLibraries("klingon.hlp"), IInvalidRequest);
    EXPECT_THROW(platform::HelpWindow(english, 9999, nullptr), IAccessError);
}

} // namespace
