#include "panels/drivecombo.h"

#include "core/commands.h"
#include "platform/commandevent.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A child that counts how often it is painted.
class PaintCounter : public QWidget {
public:
    int paints = 0;
protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(DriveComboTextHandler, BoxTextDropsTrailingSeparatorsButKeepsTheRoot)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"},
        {"///", "/"},
        {"/home/ann/", "/home/ann"},
        {"/home/ann//", "/home/ann"},
        {"/home/ann", "/home/ann"},
        {"/a b/\xff\xfe/", "/a b/\xff\xfe"},
    };
    for (const auto& [directory, shown] : cases)
        EXPECT_EQ(DriveComboTextHandler::BoxText(directory), shown) << directory;
}

TEST(DriveComboTextHandler, EnterDirectoryPostedToTheBoxSetsItsText)
{
    DriveComboBox box(1009);
    box.addItem("/");
    box.setEditText("/old");
    DriveComboTextHandler handler(&box, nullptr);
    box.installEventFilter(&handler);

    PostCommand(&box, Command::EnterDirectory, std::string("/usr/share/"));
    QCoreApplication::sendPostedEvents(&box);
    EXPECT_EQ(box.currentText(), "/usr/share");

    PostCommand(&box, Command::EnterDirectory, std::string("/"));
    QCoreApplication::sendPostedEvents(&box);
    EXPECT_EQ(box.currentText(), "/");

    // Other commands are left to the box; a handler without a box still
    // takes EnterDirectory.
    EXPECT_FALSE(handler.command(CommandEvent(Command::FileDropped, std::string("/x"))));
    EXPECT_EQ(box.currentText(), "/");
    DriveComboTextHandler boxless(nullptr, nullptr);
    EXPECT_TRUE(boxless.command(CommandEvent(Command::EnterDirectory, std::string("/x/"))));
    // The high 16 bits of the id are not looked at.
    EXPECT_TRUE(handler.command(CommandEvent(0x10000 | Command::EnterDirectory, std::string("/tmp/"))));
    EXPECT_EQ(box.currentText(), "/tmp");
}

TEST(DriveComboBox, ListExtentIsRowsPlusOneLinesUpToTheScreenBottom)
{
    // Five rows of 16-pixel lines want 96 pixels; 80 pixels of room give 80.
    EXPECT_EQ(DriveComboBox::ListExtent(5, 16, 1000), 96);
    EXPECT_EQ(DriveComboBox::ListExtent(5, 16, 96), 96);
    EXPECT_EQ(DriveComboBox::ListExtent(5, 16, 80), 80);
    EXPECT_EQ(DriveComboBox::ListExtent(10, 16, 1000), 176);
}

TEST(DriveComboBox, OpenListShowsRowsLinesAndClosesOnResize)
{
    QWidget top;
    top.setGeometry(10, 10, 300, 200);
    DriveComboBox box(1010, &top);
    EXPECT_EQ(box.rows, 10);
    box.rows = 5;
    for (int i = 0; i < 20; ++i)
        box.addItem(QString("/mnt/drive%1").arg(i));
    box.setGeometry(0, 0, 200, 25);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    box.showPopup();
    QWidget* popup = box.view()->window();
    ASSERT_TRUE(popup->isVisible());
    const QFontMetrics metrics(box.font());
    const int line = metrics.height() + metrics.descent();
    EXPECT_EQ(box.height() + popup->height(), 6 * line);
    EXPECT_EQ(popup->y(), box.mapToGlobal(QPoint(0, 0)).y() + box.height());

    box.resize(220, 25);
    EXPECT_FALSE(popup->isVisible());
}

TEST(PanelSplitCanvas, RepaintsAllChildrenAtTheLayoutAfterAChange)
{
    PanelSplitCanvas canvas(1001);
    EXPECT_EQ(canvas.objectName(), "1001");
    EXPECT_FALSE(canvas.childLayoutChanged);
    auto* left = new PaintCounter;
    auto* right = new PaintCounter;
    canvas.addWidget(left);
    canvas.addWidget(right);
    canvas.resize(400, 300);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QApplication::processEvents();
    EXPECT_FALSE(canvas.childLayoutChanged);

    // An attribute outside 0x004, 0x080 and 0x100 asks for nothing.
    canvas.setLayoutDistorted(0x001, 0);
    EXPECT_FALSE(canvas.childLayoutChanged);
    left->paints = right->paints = 0;
    canvas.layout();
    QApplication::processEvents();
    EXPECT_EQ(left->paints + right->paints, 0);

    for (unsigned long attribute : {0x004ul, 0x080ul, 0x100ul, 0x180ul}) {
        canvas.setLayoutDistorted(attribute, 0);
        EXPECT_TRUE(canvas.childLayoutChanged) << attribute;
        left->paints = right->paints = 0;
        canvas.layout();
        EXPECT_FALSE(canvas.childLayoutChanged);
        QApplication::processEvents();
        EXPECT_GE(left->paints, 1) << attribute;
        EXPECT_GE(right->paints, 1) << attribute;
    }

    // Resizing the canvas is a change of the children's sizes.
    canvas.resize(500, 300);
    QApplication::processEvents();
    EXPECT_FALSE(canvas.childLayoutChanged);
}

TEST(DriveComboBox, PathsKeepTheirBytes)
{
    DriveComboBox box(1009);
    const std::string odd = "/tmp/caf\xe9";  // Latin-1, no valid UTF-8
    box.addPath(odd);
    EXPECT_EQ(box.pathAt(0), odd);
    box.setPathText(odd);
    EXPECT_EQ(box.pathText(), odd);
    // Once the user types, the typed text is the path.
    box.setEditText("/usr");
    EXPECT_EQ(box.pathText(), "/usr");
    // An entry chosen with the keyboard (the arrow keys on the closed box)
    // keeps the entry's bytes.
    box.addPath("/");
    box.setPathText("/usr");
    box.setFocus();
    box.setCurrentIndex(1);
    QTest::keyClick(&box, Qt::Key_Up);
    ASSERT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.pathText(), odd);

    DriveComboTextHandler handler(&box, nullptr);
    EXPECT_TRUE(handler.command(CommandEvent(Command::EnterDirectory, odd + "/")));
    EXPECT_EQ(box.pathText(), odd);
}
