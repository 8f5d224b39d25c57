/*
 * Tests the progress area as a list that only builds and shows the rows in view: rows are created
 * on one shared canvas, placed 24 pixels apart, and only those overlapping the 240-pixel viewport
 * are shown. The fixture puts the canvas into the area, sizes and shows it, and appends rows on
 * that canvas, which the area then counts and places. Tests move the vertical scroll bar and pump
 * events, because placing and showing rows happens in the event loop. Changes made as a worker
 * would make them go through the shared UiBridge and reach widgets only after runPending.
 */
#include "app/progressarea.h"

#include "app/progressrow.h"
#include "platform/uibridge.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The area alone, as the main window holds it: a view 240 pixels high (ten
// rows) over the set canvas.
class ProgressAreaTest : public testing::Test {
protected:
    ProgressAreaTest()
    {
        // Waiting for the window to be exposed before any test runs means every geometry read
        // later is that of a shown window, not one still pending.
        area.setCanvas(canvas);
        area.resize(640, 240);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    void addRows(int count)
    {
        // Each row is built on the shared canvas at width 640 with the fixture's bridge;
        // processing events afterwards lets the area place the rows and show those in view before
        // the test looks.
        for (int i = 0; i < count; ++i)
            rows.push_back(std::make_unique<ProgressRow>(canvas, 640, bridge));
        QCoreApplication::processEvents();
    }
    // The rows that are on screen, by their place in `rows`.
    std::vector<int> onScreen() const
    {
        std::vector<int> found;
        const QRect view(QPoint(0, 0), area.viewport()->size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QWidget* row = rows[i]->rowCanvas;
            // A row counts when it is visible and its rectangle, mapped into viewport coordinates,
            // overlaps the viewport; scrolled to the top, with 24-pixel rows in a 240-pixel view,
            // that is rows 0 to 9.
            if (row->isVisible() && view.intersects(QRect(row->mapTo(area.viewport(), QPoint(0, 0)), row->size())))
                found.push_back(static_cast<int>(i));
        }
        return found;
    }

    platform::UiBridge bridge;
    ProgressArea area{1014, nullptr};
    QWidget* canvas = new QWidget;
    // Declared last, so the rows are destroyed first, while the area and the bridge they were
    // built with still exist.
    std::vector<std::unique_ptr<ProgressRow>> rows;
};

TEST_F(ProgressAreaTest, RowsStandOneBelowTheOtherAndOnlyThoseInViewAreShown)
{
    // 2000 rows of 24 pixels make a 48000-pixel canvas; the 240-pixel view holds ten whole rows,
    // and the bound of 11 leaves room for one row partly in view at an edge.
    addRows(2000);
    EXPECT_EQ(area.rowCount(), 2000);
    EXPECT_EQ(area.rowsHeight(), 2000 * 24);
    EXPECT_EQ(canvas->height(), 2000 * 24);
    EXPECT_LE(area.shownRows(), 11) << "rows out of view cost nothing";
    EXPECT_TRUE(rows[9]->isBuilt());
    EXPECT_FALSE(rows[1500]->isBuilt()) << "a row builds its controls when it first comes into view";
    EXPECT_EQ(onScreen(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(rows[3]->rowCanvas->geometry(), QRect(0, 3 * 24, canvas->width(), 24));

    // Scrolled, the rows of the new place come into view at their places.
    area.verticalScrollBar()->setValue(1000 * 24);
    // The scroll value 1000 * 24 = 24000 puts row 1000 at the top, so rows 1000 to 1009 fill the
    // view.
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(), (std::vector<int>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
    EXPECT_EQ(rows[1004]->rowCanvas->y(), 1004 * 24);
    EXPECT_TRUE(rows[1004]->isBuilt());
    EXPECT_TRUE(rows[1004]->topEdge->isVisible());
    EXPECT_EQ(rows[1004]->topEdge->geometry(), QRect(0, 0, canvas->width(), 2));
    EXPECT_EQ(rows[1004]->bottomEdge->geometry(), QRect(0, 22, canvas->width(), 2));
    EXPECT_LE(area.shownRows(), 11);

    // A worker's changes to rows out of view wait there; in view they show.
    for (int i = 0; i < 2000; i += 7) {
        // Every seventh row is changed: row 1001 (7 * 143) is then in view and row 7 is not, so
        // both paths are checked.
        rows[i]->showTextsAndIndicator();
        rows[i]->showPercent(50);
    }
    // runPending delivers the queued calls on this thread; processing events afterwards lets the
    // area show the rows in view.
    bridge.runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows[1001]->percentText->isVisible());
    EXPECT_EQ(rows[1001]->percentText->text(), "50%");
    EXPECT_FALSE(rows[7]->rowCanvas->isVisible());
    // Scrolling back brings row 7 into view, where the change made while it was hidden must now
    // show.
    area.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows[7]->percentText->isVisible());
    EXPECT_EQ(rows[7]->percentText->text(), "50%");
}

TEST_F(ProgressAreaTest, RowsThatGoLeaveNoGapAndTheLastLeavesNothing)
{
    // Erasing from index 18 down to 0 in steps of 2 removes rows 0, 2, ..., 18, ten in all; going
    // backwards keeps the indexes still to erase valid.
    addRows(30);
    // Every other row of the first twenty goes: the others close up.
    for (int i = 18; i >= 0; i -= 2)
        rows.erase(rows.begin() + i);
    QCoreApplication::processEvents();
    EXPECT_EQ(area.rowCount(), 20);
    EXPECT_EQ(area.rowsHeight(), 20 * 24);
    // The twenty remaining rows must be packed from the top: the first ten at 0, 24, ..., 216.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)]->rowCanvas->y(), i * 24) << i;
    EXPECT_EQ(onScreen().size(), 10u);

    rows.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(area.rowCount(), 0);
    EXPECT_EQ(area.shownRows(), 0);
    EXPECT_EQ(area.rowsHeight(), 0);
    // Every row canvas is named "1", so none of that name left directly on the canvas means each
    // destroyed row also removed its canvas.
    EXPECT_EQ(canvas->findChildren<QWidget*>("1", Qt::FindDirectChildrenOnly).size(), 0);
    EXPECT_EQ(area.verticalScrollBar()->maximum(), 0);
}

} // namespace
