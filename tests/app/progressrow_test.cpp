/*
 * Tests a single progress row: its column widths derived from the window width, where its frame
 * edges and controls sit, the state of a new row, a percent that only moves forward, path fitting,
 * and that calls from a worker thread reach the widgets only through the UiBridge, in the order
 * they were made. Each test builds a Canvas whose vertical layout has no margins or spacing and
 * aligns to the top, so row canvases stack directly under one another from y 0.
 */
#include "app/progressrow.h"

#include "engine/percent.h"
#include "platform/uibridge.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A stand-in for ProgressSetCanvas: tight vertical decks, and the bridge its
// rows' calls go through.
struct Canvas {
    Canvas()
    {
        // With zero margins and spacing, a row's canvas spans the whole canvas width and the
        // second row starts exactly at y 24.
        auto* decks = new QVBoxLayout(&widget);
        decks->setContentsMargins(0, 0, 0, 0);
        decks->setSpacing(0);
        decks->setAlignment(Qt::AlignTop);
    }
    // Declared before the widget, so it is destroyed after the widget and the row canvases it
    // holds.
    platform::UiBridge bridge;
    QWidget widget;
};

TEST(ProgressRow, ColumnsAndRowsFollowTheWindowWidth)
{
    struct Case {
        int windowWidth, name, indicator, percent, output;
    };
    // The four named columns plus 12 pixels make W - 28: at 640, 156 + 251 + 39 + 154 = 600 and
    // 612 - 600 = 12; at 800, 760 + 12 = 772; at 1024, 984 + 12 = 996. The 12 are the 2-pixel left
    // edge, the 4 pixels before the name, the 4 after the output and the 2-pixel right edge.
    for (const Case c : {Case{640, 156, 251, 39, 154}, Case{800, 198, 319, 49, 194},
                         Case{1024, 252, 406, 63, 263}}) {
        SCOPED_TRACE(c.windowWidth);
        Canvas canvas;
        ProgressRow row(&canvas.widget, c.windowWidth, canvas.bridge);
        EXPECT_EQ(row.nameColumnWidth(), c.name);
        EXPECT_EQ(row.indicatorColumnWidth(), c.indicator);
        EXPECT_EQ(row.percentColumnWidth(), c.percent);
        EXPECT_EQ(row.outputColumnWidth(), c.output);
        EXPECT_EQ(row.heightOfRow(), 24u);

        // The eight columns add up to W - 28: laid out at that width, each
        // control gets exactly its column.
        row.showTextsAndIndicator();
        // Sizing the canvas to exactly W - 28 makes the layout give each control its column width
        // with nothing left over.
        canvas.widget.resize(c.windowWidth - 28, 24);
        canvas.widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas.widget));
        EXPECT_EQ(row.rowCanvas->geometry(), QRect(0, 0, c.windowWidth - 28, 24));
        EXPECT_EQ(row.leftEdge->geometry(), QRect(0, 2, 2, 20));
        EXPECT_EQ(row.topEdge->geometry(), QRect(0, 0, c.windowWidth - 28, 2));
        EXPECT_EQ(row.bottomEdge->geometry(), QRect(0, 22, c.windowWidth - 28, 2));
        EXPECT_EQ(row.rightEdge->geometry(), QRect(c.windowWidth - 30, 2, 2, 22));
        EXPECT_EQ(row.sourceText->geometry(), QRect(6, 2, c.name, 20));
        // The indicator sits 2 pixels lower than the texts and is 15 high, not 20.
        EXPECT_EQ(row.progressIndicator->geometry(), QRect(6 + c.name, 2 + 2, c.indicator, 15));
        EXPECT_EQ(row.percentText->geometry(), QRect(6 + c.name + c.indicator, 2, c.percent, 20));
        EXPECT_EQ(row.outputText->geometry(), QRect(6 + c.name + c.indicator + c.percent, 2, c.output, 20));

        // A wider window later gives the extra width to the name, indicator
        // and output columns only.
        canvas.widget.resize(c.windowWidth - 28 + 30, 24);
        // The canvas grows by 30 to W + 2; QTRY_COMPARE waits because the relayout arrives through
        // events. The extra 30 go only to the name, indicator and output: at 640 those three then
        // add up to 156 + 251 + 154 + 30 = 591, while the percent column stays 39.
        QTRY_COMPARE(row.rowCanvas->width(), c.windowWidth + 2);
        EXPECT_GE(row.sourceText->width(), c.name);
        EXPECT_GE(row.progressIndicator->width(), c.indicator);
        EXPECT_GE(row.outputText->width(), c.output);
        EXPECT_EQ(row.sourceText->width() + row.progressIndicator->width() + row.outputText->width(),
                  c.name + c.indicator + c.output + 30);
        EXPECT_EQ(row.percentText->width(), c.percent);
    }
}

TEST(ProgressRow, ANewRowShowsItsFrameAndKeepsItsTextsForTheWorker)
{
    Canvas canvas;
    ProgressRow first(&canvas.widget, 800, canvas.bridge);
    ProgressRow second(&canvas.widget, 800, canvas.bridge);
    canvas.widget.resize(800, 100);
    canvas.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas.widget));

    // Every row has its own canvas of id 1, stacked without a gap.
    EXPECT_EQ(first.rowCanvas->objectName(), "1");
    // The id "1" is shared by every row, so it does not tell rows apart.
    EXPECT_EQ(second.rowCanvas->objectName(), "1");
    EXPECT_EQ(second.rowCanvas->y(), 24);
    for (QWidget* edge : {first.rightEdge, first.topEdge, first.leftEdge, first.bottomEdge})
        EXPECT_TRUE(edge->isVisible());
    EXPECT_EQ(first.topEdge->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(first.bottomEdge->palette().color(QPalette::Window), QColor(131, 131, 131));
    for (QWidget* control : {static_cast<QWidget*>(first.sourceText), static_cast<QWidget*>(first.progressIndicator),
                             static_cast<QWidget*>(first.percentText), static_cast<QWidget*>(first.outputText)})
        EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
    // Until showTextsAndIndicator the four controls stay hidden, though the percent already reads
    // "0%" and the arm is at tick 0.
    EXPECT_EQ(first.percentText->text(), "0%");
    EXPECT_EQ(first.progressIndicator->armTick(), 0u);
    EXPECT_FALSE(first.sourceTextVisible());
    EXPECT_EQ(first.messageOwner(), &canvas.widget);

    // Showing the texts of one row leaves the other hidden: the state is per row.
    first.showTextsAndIndicator();
    EXPECT_TRUE(first.sourceTextVisible());
    EXPECT_TRUE(first.sourceText->isVisible());
    EXPECT_TRUE(first.progressIndicator->isVisible());
    EXPECT_FALSE(second.sourceText->isVisible());

    // The ribbon from home to the arm is painted blue.
    first.showPercent(50);
    // At 50% the strip's centre must be blue and a point 3 pixels past its right end must not,
    // which shows the blue stops at the arm.
    QImage image = first.progressIndicator->grab().toImage();
    const QRect strip = first.progressIndicator->ribbonStrip();
    EXPECT_GT(strip.width(), 0);
    EXPECT_EQ(QColor(image.pixel(strip.center())), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(strip.right() + 3, strip.center().y())), QColor(Qt::blue));
}

TEST(ProgressRow, PercentOnlyMovesForwardAndStaysWithinAHundred)
{
    Canvas canvas;
    ProgressRow row(&canvas.widget, 800, canvas.bridge);
    // The jobs put each computed value through the display rule and show
    // only what it lets through.
    PercentDisplay display;
    // A value offered to the display, the text the row must show afterwards, and the arm tick it
    // must show.
    struct Step {
        unsigned value;
        const char* shown;
        unsigned arm;
    };
    // Traced: 7 is shown, 7 again changes nothing, 6 is lower and leaves 7%, 100 is shown, and 101
    // and 4294967295 both stay at 100%.
    for (const Step step : {Step{0, "0%", 0}, Step{7, "7%", 7}, Step{7, "7%", 7}, Step{6, "7%", 7},
                            Step{100, "100%", 100}, Step{101, "100%", 100}, Step{4294967295u, "100%", 100}}) {
        SCOPED_TRACE(step.value);
        // The row is told only when the display lets a value through, and then with
        // display.percent, not the raw step value.
        if (display.update(step.value))
            row.showPercent(display.percent);
        EXPECT_EQ(row.percentText->text().toStdString(), step.shown);
        EXPECT_EQ(row.progressIndicator->armTick(), step.arm);
    }
}

TEST(ProgressRow, NamesAreFittedToTheirColumnsOrShownInFull)
{
    Canvas canvas;
    ProgressRow row(&canvas.widget, 640, canvas.bridge);
    // Far longer than the 156-pixel name column of a 640-wide window.
    const std::string longPath = "/home/user/some/rather/long/directory/names/that/go/on/and/on/file.uue";
    row.setSourceText(longPath, PathFit::fitted);
    row.setOutputText(longPath, PathFit::fitted);
    const QString source = row.sourceText->text();
    EXPECT_TRUE(source.contains("...")) << source.toStdString();
    EXPECT_TRUE(source.endsWith("/file.uue")) << source.toStdString();
    // The fitted text must fit in the column less 4 pixels, with the width of one '.' allowed as
    // slack: at 640, within 152 pixels plus one dot.
    EXPECT_LE(QFontMetrics(row.sourceText->font()).horizontalAdvance(source),
              row.nameColumnWidth() - 4 + QFontMetrics(row.sourceText->font()).horizontalAdvance("."));
    // PathFit::full leaves the path unchanged however wide the column is.
    row.setOutputText(longPath, PathFit::full);
    EXPECT_EQ(row.outputText->text().toStdString(), longPath);
}

TEST(ProgressRow, AWorkersChangesArriveInTheOrderMade)
{
    Canvas canvas;
    ProgressRow row(&canvas.widget, 1024, canvas.bridge);
    bool visibleAtOnce = false;
    // The thread writes to visibleAtOnce by reference; the join before any check means it is read
    // only after the worker is done.
    std::thread worker([&] {
        row.showProgressSetCanvas();
        row.moveArmTo(0);
        row.setSourceText("/in/source.bin", PathFit::full);
        row.showTextsAndIndicator();
        // The worker learns at once that the texts are shown, before the
        // user-interface thread has done it.
        visibleAtOnce = row.sourceTextVisible();
        // A hundred percent and output changes are queued in order; only the last of each must be
        // seen at the end.
        for (unsigned percent = 1; percent <= 100; ++percent) {
            row.showPercent(percent);
            row.setOutputText("/out/part" + std::to_string(percent), PathFit::full);
        }
    });
    worker.join();
    EXPECT_TRUE(visibleAtOnce);
    // Nothing reached the widgets from the worker itself.
    EXPECT_EQ(row.percentText->text(), "0%");
    // isVisibleTo the row canvas checks the label's own hidden state, independent of whether the
    // canvas widget is shown yet.
    EXPECT_FALSE(row.sourceText->isVisibleTo(row.rowCanvas));
    // QTRY_COMPARE processes events until the queued calls have run; reading "100%", arm 100 and
    // "/out/part100" shows that the last calls were applied last.
    QTRY_COMPARE(row.percentText->text(), QString("100%"));
    EXPECT_EQ(row.progressIndicator->armTick(), 100u);
    EXPECT_EQ(row.outputText->text(), "/out/part100");
    EXPECT_EQ(row.sourceText->text(), "/in/source.bin");
    EXPECT_TRUE(row.sourceText->isVisibleTo(row.rowCanvas));
    // The worker's first act showed the hidden progress area.
    EXPECT_TRUE(canvas.widget.isVisible());
}

} // namespace
