#include "dialogs/progind.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using Scale = ItemProgressIndicator::Scale;

struct Sized {
    int length;
    std::uint32_t ticks;
    std::uint32_t arm;
};

// Total 4, current 1: the arm stays at a quarter of whatever scale the
// indicator's length gives it, along its width or its height.
TEST(ItemProgressIndicator, FitsItsScaleToItsLengthOnEveryResize)
{
    const Sized cases[] = {{220, 200, 50}, {120, 100, 25}, {21, 1, 0}, {20, 0, 0}, {5, 0, 0}, {0, 0, 0}};
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QWidget window;
        ItemProgressIndicator indicator(7, &window, {0, 0, 300, 300}, orientation);
        window.resize(400, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        indicator.setTotalNItems(4).setCurrentNItems(1);
        for (const Sized& c : cases) {
            if (orientation == Qt::Horizontal)
                indicator.resize(c.length, 17);  // the other side never counts
            else
                indicator.resize(17, c.length);
            EXPECT_EQ(indicator.numberOfTicks(Scale::primary), c.ticks) << c.length << " " << orientation;
            EXPECT_EQ(indicator.armTickPosition(), c.arm) << c.length << " " << orientation;
            EXPECT_EQ(indicator.value(), static_cast<int>(c.arm));
        }
    }
}

TEST(ItemProgressIndicator, StartsWithAHundredTicksAndFollowsTheCounts)
{
    ItemProgressIndicator indicator(3, nullptr, {});
    EXPECT_EQ(indicator.objectName(), "3");
    EXPECT_EQ(indicator.numberOfTicks(Scale::primary), 100u);
    EXPECT_EQ(indicator.numberOfTicks(Scale::secondary), 0u);
    EXPECT_EQ(indicator.currentNItems(), 0u);
    EXPECT_EQ(indicator.totalNItems(), 100u);

    struct Step { std::uint32_t total, current, arm; };
    const Step steps[] = {
        {3, 1, 33},   // truncated
        {3, 2, 66},
        {3, 3, 99},   // all done: the far end of the scale
        {1, 1, 99},
        {4294967295u, 4294967295u, 99},  // no 32-bit wrap of the product
        {4294967295u, 2147483648u, 50},
        {7, 0, 0},
    };
    for (const Step& s : steps) {
        indicator.setTotalNItems(s.total).setCurrentNItems(s.current);
        EXPECT_EQ(indicator.armTickPosition(), s.arm) << s.total << "/" << s.current;
    }
    // A total below the current count is allowed; the arm stays at the end.
    indicator.setTotalNItems(9).setCurrentNItems(9);
    indicator.setTotalNItems(3);
    EXPECT_EQ(indicator.armTickPosition(), 99u);
}

TEST(ItemProgressIndicatorDeathTest, RefusesAZeroTotalAndACountBeyondIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ItemProgressIndicator indicator(1, nullptr, {});
            indicator.setTotalNItems(0);
        },
        "t != 0.*progind");
    EXPECT_DEATH(
        {
            ItemProgressIndicator indicator(1, nullptr, {});
            indicator.setTotalNItems(5).setCurrentNItems(6);
        },
        "c <= totalNItems.*progind");
}

} // namespace
