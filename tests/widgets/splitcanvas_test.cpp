/*
 * Tests SplitCanvas, a splitter whose object name is its numeric id. Each child keeps a share in
 * percent across resizes, and the split bar is painted as a middle band between two edge bands.
 * The bar's width is the middle thickness plus twice the edge thickness.
 */
#include "widgets/splitcanvas.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using platform::SplitCanvas;

TEST(SplitCanvas, SharesInPercentSurviveResizes)
{
    SplitCanvas canvas(1002, nullptr, Qt::Vertical);
    EXPECT_EQ(canvas.objectName(), "1002");
    canvas.setSplitBarThickness(SplitCanvas::splitBarEdge, 4);
    canvas.setSplitBarThickness(SplitCanvas::splitBarMiddle, 2);
    // The middle band is 2 and each edge band is 4, so the bar is 2 + 2 × 4 = 10 pixels.
    EXPECT_EQ(canvas.handleWidth(), 10);
    auto* top = new QWidget;
    auto* bottom = new QWidget;
    canvas.addWidget(top);
    canvas.addWidget(bottom);
    canvas.resize(300, 410);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));

    struct Case {
        int topShare, bottomShare, height;
        int topPixels, bottomPixels;
    };
    // Pixels are shared from the height minus the 10-pixel bar. For example, 410 − 10 = 400 gives
    // 240 and 160 at 60/40, and 210 − 10 = 200 gives 0 and 200.
    const Case cases[] = {
        {100, 0, 410, 400, 0},
        {60, 40, 410, 240, 160},
        {87, 13, 610, 522, 78},   // 522 = trunc(6 * 87) + the pixel rounding left over
        {0, 100, 210, 0, 200},
    };
    for (const auto& c : cases) {
        canvas.setPercentage(top, c.topShare);
        canvas.setPercentage(bottom, c.bottomShare);
        canvas.resize(300, c.height);
        // Processing events lets the resize lay the children out before their sizes are read.
        QApplication::processEvents();
        EXPECT_EQ(canvas.percentage(top), c.topShare);
        EXPECT_EQ(canvas.percentage(bottom), c.bottomShare);
        EXPECT_EQ(canvas.sizes(), (QList<int>{c.topPixels, c.bottomPixels})) << c.topShare;
    }

    // A child without a share counts as 0.
    SplitCanvas other(1);
    QWidget lone;
    EXPECT_EQ(other.percentage(&lone), 0);
}

TEST(SplitCanvas, SplitBarShowsAMiddleBandBetweenTwoEdgeBands)
{
    const QColor paleGray(204, 204, 204), darkGray(128, 128, 128);
    SplitCanvas canvas(1001);  // side by side: an upright bar
    canvas.setSplitBarColor(SplitCanvas::splitBarMiddle, paleGray);
    canvas.setSplitBarColor(SplitCanvas::splitBarEdge, darkGray);
    canvas.setSplitBarThickness(SplitCanvas::splitBarMiddle, 4);
    canvas.setSplitBarThickness(SplitCanvas::splitBarEdge, 2);
    canvas.addWidget(new QWidget);
    canvas.addWidget(new QWidget);
    canvas.resize(200, 50);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));

    QSplitterHandle* bar = canvas.handle(1);
    // The middle band is 4 and each edge band is 2, so the bar is 4 + 2 × 2 = 8 pixels.
    ASSERT_EQ(bar->width(), 8);
    QImage image(bar->size(), QImage::Format_RGB32);
    bar->render(&image);
    const QRgb expected[8] = {darkGray.rgb(), darkGray.rgb(), paleGray.rgb(), paleGray.rgb(),
                              paleGray.rgb(), paleGray.rgb(), darkGray.rgb(), darkGray.rgb()};
    // Every seventh row is sampled, and each must read two dark, four pale and two dark pixels
    // across.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < image.height(); y += 7)
            ASSERT_EQ(image.pixel(x, y), expected[x]) << x << "," << y;
}
