#include "panels/drivecombo.h"

#include "core/commands.h"
#include "panels/drivecombotexthandler.h"
#include "platform/commandevent.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

TEST(DriveComboBox, ListExtentIsRowsPlusOneLinesUpToTheScreenBottom)
{
    // Five rows of 16-pixel lines want 96 pixels; 80 pixels of room give 80.
    EXPECT_EQ(DriveComboBox::listExtent(5, 16, 1000), 96);
    EXPECT_EQ(DriveComboBox::listExtent(5, 16, 96), 96);
    EXPECT_EQ(DriveComboBox::listExtent(5, 16, 80), 80);
    EXPECT_EQ(DriveComboBox::listExtent(10, 16, 1000), 176);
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
