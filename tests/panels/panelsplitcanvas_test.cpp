/*
 * Checks that PanelSplitCanvas takes its object name from its id and raises childLayoutChanged
 * only for the attributes 0x004, 0x080 and 0x100, alone or combined. The next layout() call then
 * lowers the flag and repaints every child.
 */
#include "panels/panelsplitcanvas.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A child that counts how often it is painted.
class PaintCounter : public QWidget {
public:
    // The count is reset before each layout, so it holds only the paints that layout caused.
    int paints = 0;
protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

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
    // Flushes the paints and layout from the first show so that the flag starts out lowered.
    QApplication::processEvents();
    EXPECT_FALSE(canvas.childLayoutChanged);

    // An attribute outside 0x004, 0x080 and 0x100 asks for nothing.
    canvas.setLayoutDistorted(0x001, 0);
    EXPECT_FALSE(canvas.childLayoutChanged);
    left->paints = right->paints = 0;
    canvas.layout();
    QApplication::processEvents();
    EXPECT_EQ(left->paints + right->paints, 0);

    // 0x180 is 0x080 and 0x100 together, and it raises the flag like either one alone.
    for (unsigned long attribute : {0x004ul, 0x080ul, 0x100ul, 0x180ul}) {
        canvas.setLayoutDistorted(attribute, 0);
        EXPECT_TRUE(canvas.childLayoutChanged) << attribute;
        left->paints = right->paints = 0;
        canvas.layout();
        // layout() lowers the flag at once, before any queued event is handled.
        EXPECT_FALSE(canvas.childLayoutChanged);
        QApplication::processEvents();
        EXPECT_GE(left->paints, 1) << attribute;
        EXPECT_GE(right->paints, 1) << attribute;
    }

    // Resizing the canvas is a change of the children's sizes.
    canvas.resize(500, 300);
    QApplication::processEvents();
    // After the resize's events are handled, no layout change is left pending.
    EXPECT_FALSE(canvas.childLayoutChanged);
}
